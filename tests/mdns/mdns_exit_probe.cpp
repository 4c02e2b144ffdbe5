// Started by tst_mdnsengine: obtains the engine from a pool thread the way the
// device manager does, then ends the process early, to show that neither the
// hand-over nor the exit can hang or touch a socket too late; or asks for the
// engine again once the application has gone.
#include "common/netnsguard.h"
#include "mdns/qmdns.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QTimer>
#include <QUdpSocket>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (!NetnsGuard::check())
        return 1;
    if (argc > 1 && qstrcmp(argv[1], "asked after") == 0) {
        {
            QCoreApplication app(argc, argv);
            qMDNS::getInstance()->setObjectName(QStringLiteral("first"));
        }
        // The first engine went with the application; whoever asks now gets
        // a live one that serves nothing.
        qMDNS *engine = qMDNS::getInstance();
        engine->setHostName(QStringLiteral("after"));
        std::printf("engine \"%s\" %s\n", qPrintable(engine->objectName()),
                    qPrintable(engine->hostName()));
        for (QUdpSocket *socket : engine->findChildren<QUdpSocket *>())
            std::printf("socket %s\n",
                        socket->state() == QAbstractSocket::BoundState ? "bound" : "unbound");
        std::printf("same engine again: %s\n", qMDNS::getInstance() == engine ? "yes" : "no");
        return 0;
    }

    QCoreApplication app(argc, argv);
    const QString mode = app.arguments().value(1);

    if (mode == QLatin1String("immediate")) {
        // The application goes while the task may still be creating the engine.
        const QFuture<void> task = QtConcurrent::run([] { qMDNS::getInstance(); });
        Q_UNUSED(task)
        return 0;
    }

    // "served": wait for the hand-over, let the event loop bind the sockets,
    // then quit and report when the engine went.
    QFutureWatcher<qMDNS *> watcher;
    QObject::connect(&watcher, &QFutureWatcher<qMDNS *>::finished, &app, [&] {
        qMDNS *engine = watcher.result();
        QObject::connect(engine, &QObject::destroyed, [] {
            std::printf("engine destroyed with the application %s\n",
                        QCoreApplication::instance() ? "alive" : "gone");
            std::fflush(stdout);
        });
        QTimer::singleShot(50, &app, [engine] {
            const auto sockets = engine->findChildren<QUdpSocket *>();
            for (QUdpSocket *socket : sockets)
                std::printf("socket %s\n",
                            socket->state() == QAbstractSocket::BoundState ? "bound" : "unbound");
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    });
    watcher.setFuture(QtConcurrent::run([] { return qMDNS::getInstance(); }));
    return app.exec();
}
