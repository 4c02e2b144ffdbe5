// Start-up and the log line, checked on the real program's standard error.
#include "common/netnsguard.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <sys/resource.h>

class tst_Startup : public QObject
{
    Q_OBJECT

private:
    struct Run
    {
        int exitCode = 0;
        QProcess::ExitStatus exitStatus = QProcess::NormalExit;
        QString out;
        QStringList errLines;
    };

    static Run runProbe(const QString &program, const QByteArray &action,
                        const QByteArray &url = QByteArray(), const QStringList &args = {},
                        const QString &loggingRules = QString())
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PROBE_ACTION"), QString::fromLatin1(action));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!url.isEmpty())
            env.insert(QStringLiteral("PROBE_URL"), QString::fromLatin1(url));
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        if (!loggingRules.isEmpty())
            env.insert(QStringLiteral("QT_LOGGING_RULES"), loggingRules);
        process.setProcessEnvironment(env);
        process.start(program, args);
        Run run;
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            run.exitCode = -1000;
            return run;
        }
        run.exitCode = process.exitCode();
        run.exitStatus = process.exitStatus();
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.errLines = QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'));
        if (!run.errLines.isEmpty() && run.errLines.constLast().isEmpty())
            run.errLines.removeLast(); // the text ends with a line break
        return run;
    }

    static const QRegularExpression &lineFormat()
    {
        static const QRegularExpression re(QStringLiteral(
            R"(^\[\d\d:\d\d:\d\d\.\d{3}\] (DEBUG|INFO|WARNING|CRITICAL|FATAL): .* \(.*:\d+, .*\)$)"));
        return re;
    }

    static const QString fallbackLine()
    {
        return QStringLiteral("Failed to load from resource, trying module import...");
    }

private slots:
    void everyLineHasTheFormat()
    {
        const Run run = runProbe(QStringLiteral(PROBE_WITH_MODULE_PATH), "log");
        QCOMPARE(run.exitCode, 0);
        QVERIFY(!run.errLines.isEmpty());
        for (const QString &line : run.errLines)
            QVERIFY2(lineFormat().match(line).hasMatch(), qPrintable(line));
        QVERIFY(run.errLines.filter(QStringLiteral("WARNING: %1 stays %2 (")).size() == 1);
        QVERIFY(run.errLines.filter(QStringLiteral("INFO: an info line (")).size() == 1);
    }

    void fatalLineIsCompleteBeforeTheEnd()
    {
        const Run run = runProbe(QStringLiteral(PROBE_WITH_MODULE_PATH), "fatal");
        QVERIFY(run.exitStatus == QProcess::CrashExit || run.exitCode != 0);
        QVERIFY(!run.errLines.isEmpty());
        const QString last = run.errLines.constLast();
        QVERIFY2(lineFormat().match(last).hasMatch(), qPrintable(last));
        QVERIFY(last.contains(QStringLiteral("FATAL: fatal line with %1 at the end (")));
    }

    void verboseSwitchTurnsOnDiagnosticLines_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("loggingRules");
        QTest::addColumn<bool>("verbose");
        QTest::newRow("none") << QStringList() << QString() << false;
        QTest::newRow("--verbose")
            << QStringList {QStringLiteral("--verbose")} << QString() << true;
        QTest::newRow("-v after others")
            << QStringList {QStringLiteral("-x"), QStringLiteral("-v")} << QString() << true;
        QTest::newRow("-V") << QStringList {QStringLiteral("-V")} << QString() << false;
        // A developer's logging rules reach the verbose lines too, and win.
        QTest::newRow("rule, no switch")
            << QStringList() << QStringLiteral("vexaro.devices.verbose=true") << true;
        QTest::newRow("rule against the switch")
            << QStringList {QStringLiteral("--verbose")}
            << QStringLiteral("vexaro.devices.verbose.debug=false") << false;
    }

    void verboseSwitchTurnsOnDiagnosticLines()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, loggingRules);
        QFETCH(bool, verbose);
        const Run run
            = runProbe(QStringLiteral(PROBE_WITH_MODULE_PATH), "windows", {}, args, loggingRules);
        QCOMPARE(run.exitCode, 0);
        // A verbose line of the device manager, written once the multicast
        // DNS engine has been handed over.
        const bool hasVerboseLine
            = !run.errLines.filter(QStringLiteral("mDNS initialized asynchronously")).isEmpty();
        QCOMPARE(hasVerboseLine, verbose);
    }

    void loadPaths_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<bool>("fallbackLogged");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");

        QTest::newRow("resource document") << QStringLiteral(PROBE_WITH_MODULE_PATH) << QByteArray()
                                           << false << 0 << QStringLiteral("windows shown: 1\n");
        QTest::newRow("module fall-back")
            << QStringLiteral(PROBE_WITH_MODULE_PATH) << QByteArray("qrc:/nowhere/Main.qml") << true
            << 0 << QStringLiteral("windows shown: 1\n");
        // Exit code -1 reaches the parent as 255.
        QTest::newRow("both fail")
            << QStringLiteral(PROBE_NO_MODULE_PATH) << QByteArray("qrc:/nowhere/Main.qml") << true
            << 255 << QString();
    }

    void loadPaths()
    {
        QFETCH(QString, program);
        QFETCH(QByteArray, url);
        QFETCH(bool, fallbackLogged);
        QFETCH(int, exitCode);
        QFETCH(QString, out);

        const Run run = runProbe(program, "windows", url);
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.out, out);
        QCOMPARE(!run.errLines.filter(fallbackLine()).isEmpty(), fallbackLogged);
    }

    // A /23 subnet scan holds about 2,040 connections at once: the program
    // starts with the soft limit of descriptors raised to the hard one.
    void descriptorLimitRaisedToTheHardLimit()
    {
        rlimit saved {};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
        if (saved.rlim_max <= 256)
            QSKIP("the hard limit leaves nothing to raise");
        rlimit low = saved;
        low.rlim_cur = 256; // what the program inherits
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &low), 0);
        const Run run = runProbe(QStringLiteral(PROBE_WITH_MODULE_PATH), "limits");
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &saved), 0);

        QCOMPARE(run.exitCode, 0);
        const QString hard = QString::number(saved.rlim_max);
        QCOMPARE(run.out, QStringLiteral("descriptors: %1 of %1\n").arg(hard));
    }
};

VEXARO_NETNS_TEST_MAIN(tst_Startup)
#include "tst_startup.moc"
