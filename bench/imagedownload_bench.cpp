// Downloads `count` files through the real ImageDownloader and prints the
// run's figures on one line: the wall time, the pauses between files as
// measured, the peak resident memory before and after the run.
#include "common/netnsguard.h"
#include "download/imagedownloader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QUrl>

#include <sys/resource.h>

#include <cstdio>

namespace {

// The peak resident set so far, which getrusage gives in kibibytes on Linux; it never falls, so
// the figure after the run is at least the figure before it.
long peakRssKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char *argv[])
{
    if (!NetnsGuard::check())
        return 1;
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"base-url", "URL the file names are appended to.", "url",
                      "http://127.0.0.2:3000/images/"});
    parser.addOption({"count", "Number of files.", "count", "50"});
    parser.addOption({"dir", "Folder to download into.", "dir"});
    parser.process(app);

    // A count that is not a number reads as 0 and gives an empty item list.
    const int count = parser.value("count").toInt();
    QVariantList items;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("img-%1.fits").arg(i);
        items.append(QVariantMap {
            {"metadata", QVariantMap {{"uuid", QString::number(i)}, {"filename", name}}},
            {"raw", parser.value("base-url") + name}});
    }

    // Silence the downloader's per-file lines: the figures are the output.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        // Only debug lines are dropped; warnings and errors still reach stderr, leaving stdout to
        // the one line of figures.
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });

    ImageDownloader downloader;
    downloader.setDeviceAddress(QUrl(parser.value("base-url")).host());
    QElapsedTimer clock;
    // -1 means no file has ended since the last progress report, so no pause is open.
    qint64 fileEnded = -1;
    qint64 pauses = 0;
    const auto endOfFile = [&] {
        fileEnded = clock.nsecsElapsed();
    };
    QObject::connect(&downloader, &ImageDownloader::downloadedImagesChanged, endOfFile);
    QObject::connect(&downloader, &ImageDownloader::fileDownloadFailed, endOfFile);
    // The first progress after a file ended closes the pause; resetting to -1 keeps later reports
    // of the same file from adding to it.
    QObject::connect(&downloader, &ImageDownloader::downloadProgress, [&] {
        if (fileEnded >= 0)
            pauses += clock.nsecsElapsed() - fileEnded;
        fileEnded = -1;
    });
    bool success = false;
    int saved = 0;
    qint64 wall = 0;
    QObject::connect(&downloader, &ImageDownloader::downloadCompleted,
                     [&](bool ok, int successCount, int, const QString &) {
                         wall = clock.nsecsElapsed();
                         // A gap after the last file, before completion, counts as a pause too.
                         if (fileEnded >= 0)
                             pauses += wall - fileEnded;
                         success = ok;
                         saved = successCount;
                         QCoreApplication::quit();
                     });

    const long rssBefore = peakRssKb();
    clock.start();
    downloader.startDownload(parser.value("dir"), items);
    app.exec();

    std::printf("files=%d saved=%d success=%d wall_ms=%.1f pauses_ms=%.1f "
                "peak_rss_before_kb=%ld peak_rss_kb=%ld\n",
                count, saved, int(success), wall / 1e6, pauses / 1e6, rssBefore, peakRssKb());
    // A run the downloader reports as failed exits with 1.
    return success ? 0 : 1;
}
