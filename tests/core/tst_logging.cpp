#include "core/logging.h"
#include "core/startup.h"

#include <QtTest>

class tst_Logging : public QObject
{
    Q_OBJECT

private slots:
    void lineFormat_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("line");
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");

        QTest::newRow("own warning, no context")
            << int(QtWarningMsg) << QByteArray() << 0 << QByteArray()
            << QStringLiteral("Device offline")
            << QStringLiteral("[14:03:07.045] WARNING: Device offline (:0, )\n");
        QTest::newRow("debug with context")
            << int(QtDebugMsg) << QByteArray("a.cpp") << 12 << QByteArray("void f()")
            << QStringLiteral("x")
            << QStringLiteral("[14:03:07.045] DEBUG: x (a.cpp:12, void f())\n");
        QTest::newRow("info") << int(QtInfoMsg) << QByteArray() << 0 << QByteArray()
                              << QStringLiteral("i")
                              << QStringLiteral("[14:03:07.045] INFO: i (:0, )\n");
        QTest::newRow("critical") << int(QtCriticalMsg) << QByteArray() << 0 << QByteArray()
                                  << QStringLiteral("c")
                                  << QStringLiteral("[14:03:07.045] CRITICAL: c (:0, )\n");
        QTest::newRow("placeholders stay")
            << int(QtWarningMsg) << QByteArray("%1.cpp") << 3 << QByteArray("%5")
            << QStringLiteral("%1 and %2")
            << QStringLiteral("[14:03:07.045] WARNING: %1 and %2 (%1.cpp:3, %5)\n");
    }

    void lineFormat()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, file);
        QFETCH(int, line);
        QFETCH(QByteArray, function);
        QFETCH(QString, message);
        QFETCH(QString, expected);

        const QMessageLogContext context(file.isEmpty() ? nullptr : file.constData(), line,
                                         function.isEmpty() ? nullptr : function.constData(),
                                         nullptr);
        QCOMPARE(formatLogLine(QtMsgType(type), QStringLiteral("14:03:07.045"), context, message),
                 expected);
    }

    void verboseSwitch_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("verbose");

        QTest::newRow("none") << QStringList() << false;
        QTest::newRow("--verbose") << QStringList {QStringLiteral("--verbose")} << true;
        QTest::newRow("-v") << QStringList {QStringLiteral("-v")} << true;
        QTest::newRow("-v last") << QStringList {QStringLiteral("a"), QStringLiteral("b"),
                                                 QStringLiteral("-v")}
                                 << true;
        QTest::newRow("--verbose middle")
            << QStringList {QStringLiteral("a"), QStringLiteral("--verbose"), QStringLiteral("b")}
            << true;
        QTest::newRow("-V") << QStringList {QStringLiteral("-V")} << false;
        QTest::newRow("--Verbose") << QStringList {QStringLiteral("--Verbose")} << false;
        QTest::newRow("--verbose=1") << QStringList {QStringLiteral("--verbose=1")} << false;
        QTest::newRow("---verbose") << QStringList {QStringLiteral("---verbose")} << false;
        QTest::newRow("-verbose") << QStringList {QStringLiteral("-verbose")} << false;
        QTest::newRow("--v") << QStringList {QStringLiteral("--v")} << false;
        QTest::newRow("-vv") << QStringList {QStringLiteral("-vv")} << false;
    }

    void verboseSwitch()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, verbose);

        // The program name itself is never the switch.
        QList<QByteArray> storage {QByteArray("-v")};
        for (const QString &arg : args)
            storage.append(arg.toUtf8());
        QList<char *> argv;
        for (QByteArray &arg : storage)
            argv.append(arg.data());
        QCOMPARE(hasVerboseSwitch(int(argv.size()), argv.data()), verbose);
    }
};

QTEST_GUILESS_MAIN(tst_Logging)
#include "tst_logging.moc"
