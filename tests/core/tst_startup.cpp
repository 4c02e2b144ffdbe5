// Start-up, the log line and quitting, checked on the real program from
// outside: its standard error, its output, its exit.
#include "common/netnsguard.h"
#include "common/waits.h"
#include "devices/devicehttptransport.h"
#include "devices/picturedecoder.h"
#include "download/imagedownloader.h"
#include "fakedevice.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

namespace {

// An image of the fake device whose pictures are as costly to decode as the
// bounds allow: seconds each at 8192 by 8192, through their scans.
QJsonObject costly(const QString &uuid)
{
    // Each entry follows the same shape: a metadata object with the uuid, the declared size, and
    // scan counts that stop one below PictureDecoder::MaxScans.
    return QJsonObject {
        {QStringLiteral("metadata"), QJsonObject {{QStringLiteral("uuid"), uuid}}},
        {QStringLiteral("declares"), QJsonArray {8192, 8192}},
        {QStringLiteral("scans"), QJsonArray {1, PictureDecoder::MaxScans - 1}},
    };
}

} // namespace

class tst_Startup : public QObject
{
    Q_OBJECT

private:
    // The outcome of one probe run. An exitCode of -1000 means the run was killed after 30 s; no
    // row expects that value, so the comparisons fail.
    struct Run
    {
        int exitCode = 0;
        QProcess::ExitStatus exitStatus = QProcess::NormalExit;
        QString out;
        QStringList errLines;
    };

    // Starts the probe with the action and optional arguments, waits up to 30 s, and reads
    // standard output and error only after it exits. Without a url, PROBE_URL stays unset and the
    // probe loads mainWindowUrl().
    static Run runProbe(const QString &program, const QByteArray &action,
                        const QByteArray &url = QByteArray(), const QStringList &args = {},
                        const QString &loggingRules = QString())
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PROBE_ACTION"), QString::fromLatin1(action));
        // The offscreen platform lets the windows be created without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!url.isEmpty())
            env.insert(QStringLiteral("PROBE_URL"), QString::fromLatin1(url));
        // An inherited QT_LOGGING_RULES would change which lines appear, so it is dropped and set
        // only when the row asks for rules.
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        if (!loggingRules.isEmpty())
            env.insert(QStringLiteral("QT_LOGGING_RULES"), loggingRules);
        process.setProcessEnvironment(env);
        process.start(program, args);
        Run run;
        // On a timeout the process is killed and then reaped; out and errLines stay empty in the
        // returned run.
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

    // Static, so it is compiled once. It matches "[hh:mm:ss.mmm] LEVEL: message (file:line,
    // function)"; an empty context such as "(:0, )" matches too.
    static const QRegularExpression &lineFormat()
    {
        static const QRegularExpression re(QStringLiteral(
            R"(^\[\d\d:\d\d:\d\d\.\d{3}\] (DEBUG|INFO|WARNING|CRITICAL|FATAL): .* \(.*:\d+, .*\)$)"));
        return re;
    }

    // The line start-up writes when the document cannot be loaded from the resource and it turns
    // to the module instead.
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
        // Every line on standard error must match, including lines Qt itself writes, not only the
        // probe's own.
        for (const QString &line : run.errLines)
            QVERIFY2(lineFormat().match(line).hasMatch(), qPrintable(line));
        // Exactly one match proves the placeholders stayed literal and the line was not written
        // twice.
        QVERIFY(run.errLines.filter(QStringLiteral("WARNING: %1 stays %2 (")).size() == 1);
        QVERIFY(run.errLines.filter(QStringLiteral("INFO: an info line (")).size() == 1);
    }

    void fatalLineIsCompleteBeforeTheEnd()
    {
        const Run run = runProbe(QStringLiteral(PROBE_WITH_MODULE_PATH), "fatal");
        // qFatal ends the program abnormally, so either a crash or a nonzero exit is accepted.
        QVERIFY(run.exitStatus == QProcess::CrashExit || run.exitCode != 0);
        QVERIFY(!run.errLines.isEmpty());
        // The last line must be complete and fully formatted, so the handler has to write the
        // whole fatal line before the program ends.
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
        // The windows action keeps the event loop running for 500 ms before quitting, and the
        // engine handover happens in that loop.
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
        // The qrc URL points to nothing, so the resource load fails; the module path still loads
        // the window, and the fallback line is logged.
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
        // Every row expects a normal exit, even when both loads fail: start-up returns an exit
        // code rather than crashing.
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.out, out);
        QCOMPARE(!run.errLines.filter(fallbackLine()).isEmpty(), fallbackLogged);
    }

    // The window closed while pictures decode, and a picture's fetch, a page
    // request and a download hang: the program exits before a hung request
    // could have ended by its own time-out. It stayed for minutes, the
    // engine's teardown waiting for the decodes.
    void quitsWhilePicturesDecode()
    {
        FakeDevice device(QStringLiteral("127.0.0.2"));
        QVERIFY(device.start());
        QJsonArray images;
        // The five images the probe shows (t1 to t4 and f1) are all costly. "stalled" and "hung"
        // are not listed; they exist only as faults below.
        for (const char *uuid : {"t1", "t2", "t3", "t4", "f1"})
            images.append(costly(QString::fromLatin1(uuid)));
        device.setValue(QStringLiteral("images"), images);
        // NeverAnswer keeps each of these three requests open: a thumbnail fetch, a page request
        // and a download.
        device.setFault(QStringLiteral("/images/stalled/thumbnail"), {Fault::NeverAnswer, 0});
        device.setFault(QStringLiteral("/api/info/disk-utilization"), {Fault::NeverAnswer, 0});
        device.setFault(QStringLiteral("/images/hung/raw"), {Fault::NeverAnswer, 0});
        QTemporaryDir downloads;
        QVERIFY(downloads.isValid());
        const QStringList hung {QStringLiteral("/images/stalled/thumbnail"),
                                QStringLiteral("/api/info/disk-utilization"),
                                QStringLiteral("/images/hung/raw")};
        // The window closes once this file exists: once the device holds
        // every hung request.
        const QString closeWhen = downloads.filePath(QStringLiteral("close"));

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PROBE_ACTION"), QStringLiteral("decoding"));
        env.insert(QStringLiteral("PROBE_DOWNLOADS"), downloads.path());
        env.insert(QStringLiteral("PROBE_CLOSE_WHEN"), closeWhen);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        QElapsedTimer sinceClosing;
        qint64 exitedAfterMs = -1;
        QByteArray out;
        // Output can arrive in pieces, so it builds up in out. The timer starts only on the first
        // "closing" line.
        connect(&process, &QProcess::readyReadStandardOutput, this, [&] {
            out += process.readAllStandardOutput();
            if (out.contains("closing\n") && !sinceClosing.isValid())
                sinceClosing.start();
        });
        // Records how long after "closing" the process ended, or -1 if it ended without closing.
        connect(&process, &QProcess::finished, this,
                [&] { exitedAfterMs = sinceClosing.isValid() ? sinceClosing.elapsed() : -1; });
        process.start(QStringLiteral(PROBE_WITH_MODULE_PATH));
        // The fake device answers from this event loop, so the waits spin it.
        const auto allHung = [&] {
            for (const QString &path : hung) {
                if (device.requestsTo(path).isEmpty())
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(allHung() || process.state() == QProcess::NotRunning,
                                 Waits::BoundMs);
        // Creating this file lets the probe's 10 ms poll close the window, once at least three
        // decodes are under way.
        QFile closeFile(closeWhen);
        QVERIFY(closeFile.open(QIODevice::WriteOnly));
        closeFile.close();
        QTRY_VERIFY_WITH_TIMEOUT(sinceClosing.isValid() || process.state() == QProcess::NotRunning,
                                 Waits::BoundMs);
        // If "closing" never appeared, the last 2000 characters of standard error explain why.
        QVERIFY2(sinceClosing.isValid(), process.readAllStandardError().right(2000).constData());
        QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 120000);
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        // A hung request ends after this long without a byte.
        const int hungRequestEndsMs = qMin(DeviceHttpTransport::StallMs, ImageDownloader::StallMs);
        QVERIFY2(
            exitedAfterMs >= 0 && exitedAfterMs < hungRequestEndsMs,
            qPrintable(QStringLiteral("exited %1 ms after its window closed").arg(exitedAfterMs)));
        // Exactly one request per path shows that none was retried while the program shut down.
        for (const QString &path : hung)
            QVERIFY2(device.requestsTo(path).size() == 1, qPrintable(path));
    }

    // A /23 subnet scan holds about 2,040 connections at once: the program
    // starts with the soft limit of descriptors raised to the hard one.
    void descriptorLimitRaisedToTheHardLimit()
    {
        rlimit saved {};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
        // A hard limit of 256 or less leaves the probe nothing to raise, so the test skips.
        if (saved.rlim_max <= 256)
            QSKIP("the hard limit leaves nothing to raise");
        rlimit low = saved;
        low.rlim_cur = 256; // what the program inherits
        // The soft limit is lowered in this process, and the probe inherits it when it starts.
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &low), 0);
        const Run run = runProbe(QStringLiteral(PROBE_WITH_MODULE_PATH), "limits");
        // The saved limits are restored before any result is checked, so a failing comparison
        // cannot leave this process at 256.
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &saved), 0);

        QCOMPARE(run.exitCode, 0);
        const QString hard = QString::number(saved.rlim_max);
        // With a hard limit of 1048576, for example, the expected output is "descriptors: 1048576
        // of 1048576\n".
        QCOMPARE(run.out, QStringLiteral("descriptors: %1 of %1\n").arg(hard));
    }
};

// The main function refuses to run unless the network namespace is isolated and routes multicast,
// because these runs start the real program, which sends traffic.
VEXARO_NETNS_TEST_MAIN(tst_Startup)
#include "tst_startup.moc"
