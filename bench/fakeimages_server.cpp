// Serves `count` image files of `size` bytes each on port 3000 of a loopback
// address, all from one shared buffer, so the server's memory and copying
// stay small beside the client's. Prints "ready" once it listens.
#include "common/netnsguard.h"
#include "fakeimages.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRandomGenerator>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (!NetnsGuard::check())
        return 1;
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"address", "Loopback address to listen on.", "address", "127.0.0.2"});
    parser.addOption({"count", "Number of files.", "count", "50"});
    parser.addOption({"size", "Bytes per file.", "size", "8388608"});
    parser.process(app);

    const int count = parser.value("count").toInt();
    const qsizetype size = parser.value("size").toLongLong();
    // Random bytes, so nothing on the way can shortcut a compressible body.
    QByteArray body(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32 *>(body.data()), size / 4);

    FakeImages images(parser.value("address"));
    for (int i = 0; i < count; ++i)
        images.addFile(QStringLiteral("/images/img-%1.fits").arg(i), body);
    if (!images.start()) {
        std::fprintf(stderr, "cannot listen on %s:3000\n", qPrintable(parser.value("address")));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
