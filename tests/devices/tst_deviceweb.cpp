// The device's pages: which URL each slot hands to the browser, and the VNC
// viewer fall-backs. Opened URLs are caught by a URL handler and viewers are
// stub scripts on a search path of the test's own, so nothing real starts.
#include "common/netnsguard.h"
#include "devicetestbed.h"

#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using PageCall = std::function<void(DeviceDiscovery &)>;
// Registering the callable type lets QTest::addColumn and QFETCH carry each row's call to the
// manager as test data.
Q_DECLARE_METATYPE(PageCall)

namespace {

// The handler matches this text exactly, both to record it and to hand the browser over at that
// moment.
const QString NoViewerWarning
    = QStringLiteral("Failed to start VNC viewer. Please install a VNC client.");

// What happened, in order: "open <url>" and the warnings of interest.
QStringList *g_events = nullptr;
// Set only by viewerFallbacks: while it is null the warning installs no URL handler, so no URL
// opens in the browser.
QObject *g_lateBrowser = nullptr;
// Kept from initTestCase so recordingHandler can forward to it and cleanupTestCase can put it
// back.
QtMessageHandler g_previousHandler = nullptr;

// Only warnings whose text is the viewer warning, or starts with one of the two refusal prefixes,
// are recorded, as "warn " plus the message; other messages pass through unrecorded.
void recordingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_events && type == QtWarningMsg
        && (message == NoViewerWarning || message.startsWith(QLatin1String("Invalid device index"))
            || message.startsWith(QLatin1String("Not opening pages")))) {
        *g_events << QStringLiteral("warn ") + message;
        // The browser was missing until now: whatever is opened next is caught.
        if (message == NoViewerWarning && g_lateBrowser)
            QDesktopServices::setUrlHandler(QStringLiteral("http"), g_lateBrowser, "open");
    }
    // Every message, recorded or not, still reaches the handler that was installed before, so test
    // output is unchanged.
    g_previousHandler(type, context, message);
}

} // namespace

// Installed as the handler for http URLs, so each URL the manager opens reaches open() by slot
// name instead of a real browser; g_events must be set when it is called.
class Browser : public QObject
{
    Q_OBJECT

public slots:
    void open(const QUrl &url) { *g_events << QStringLiteral("open ") + url.toString(); }
};

class tst_DeviceWeb : public QObject
{
    Q_OBJECT

private slots:
    // The stub directory must exist before any case writes viewers into it, and the original PATH
    // is saved so cleanup can restore it.
    void initTestCase()
    {
        QVERIFY(m_bin.isValid());
        m_path = qgetenv("PATH");
        g_previousHandler = qInstallMessageHandler(recordingHandler);
    }
    void init()
    {
        // Each case starts with no recorded events.
        m_events.clear();
        g_events = &m_events;
        // Only the stubs a case writes can be found.
        qputenv("PATH", QFile::encodeName(m_bin.path()));
    }
    void cleanup()
    {
        // Removing the handler leaves the next case with no browser unless it installs one.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        g_lateBrowser = nullptr;
        g_events = nullptr;
        qputenv("PATH", m_path);
        // Every viewer name is removed, installed or not, so startedViewers in the next case finds
        // only that case's own argument files.
        for (const QString &viewer : viewers()) {
            QFile::remove(m_bin.filePath(viewer));
            QFile::remove(argsFile(viewer));
        }
    }
    void cleanupTestCase()
    {
        qInstallMessageHandler(g_previousHandler);
        qputenv("PATH", m_path);
    }

    void pages_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<PageCall>("call");
        QTest::addColumn<QStringList>("events");

        const QString lo = QStringLiteral("127.0.0.2");
        QTest::newRow("web interface")
            << lo << PageCall([](DeviceDiscovery &m) { m.openVexaroWebUI(0); })
            << QStringList {"open http://127.0.0.2:8624"};
        QTest::newRow("dashboard")
            << lo << PageCall([](DeviceDiscovery &m) { m.openCustomPort(0, 3000); })
            << QStringList {"open http://127.0.0.2:3000"};
        QTest::newRow("another port")
            << lo << PageCall([](DeviceDiscovery &m) { m.openCustomPort(0, 8080); })
            << QStringList {"open http://127.0.0.2:8080"};
        QTest::newRow("VNC page") << lo << PageCall([](DeviceDiscovery &m) { m.openVNCViewer(0); })
                                  << QStringList {"open http://127.0.0.2:6080"};
        // Only row 0 exists, so indices 1 and -1 each give one warning and nothing is opened.
        QTest::newRow("row out of range")
            << lo << PageCall([](DeviceDiscovery &m) {
                   m.openVexaroWebUI(1);
                   m.openCustomPort(-1, 3000);
                   m.openVNCViewer(1);
               })
            << QStringList {"warn Invalid device index: 1", "warn Invalid device index: -1",
                            "warn Invalid device index: 1"};
        // An address carrying a port, a path and extra words is refused before any page opens or
        // any viewer starts.
        QTest::newRow("address that is no IPv4")
            << "127.0.0.2:22/x -c evil" << PageCall([](DeviceDiscovery &m) { m.openVNCViewer(0); })
            << QStringList {"warn Not opening pages of an address that is not dotted-decimal IPv4: "
                            "\"127.0.0.2:22/x -c evil\""};
    }

    void pages()
    {
        QFETCH(QString, address);
        QFETCH(PageCall, call);
        QFETCH(QStringList, events);

        // All four stubs are present, so the row shows that a page call starts no viewer even
        // where each one could be found.
        writeViewers(viewers());
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_browser, "open");
        DeviceDiscovery manager;
        VexaroDevice device;
        device.setIpAddress(address);
        DeviceDiscoveryProbe::addRow(manager, device);
        // None of these calls may change the status text.
        QSignalSpy status(&manager, &DeviceDiscovery::statusTextChanged);

        call(manager);
        QCOMPARE(m_events, events);
        QCOMPARE(status.count(), 0);
        QVERIFY(DeviceDiscoveryProbe::replies(manager).isEmpty());
        QVERIFY(startedViewers().isEmpty());
    }

    void viewerFallbacks_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("started");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("events");

        const QStringList all = viewers();
        // With every stub installed, the first name in viewers() order is the one started, and it
        // gets "host:port".
        QTest::newRow("all viewers: the first")
            << all << "vncviewer" << QStringList {"127.0.0.2:6080"} << QStringList();
        QTest::newRow("tightvncviewer only") << QStringList {"tightvncviewer"} << "tightvncviewer"
                                             << QStringList {"127.0.0.2:6080"} << QStringList();
        // krdc is given an http URL, while remmina is given "-c" and a vnc URL.
        QTest::newRow("krdc only") << QStringList {"krdc"} << "krdc"
                                   << QStringList {"http://127.0.0.2:6080"} << QStringList();
        QTest::newRow("remmina only")
            << QStringList {"remmina"} << "remmina" << QStringList {"-c", "vnc://127.0.0.2:6080"}
            << QStringList();
        // With no viewer, the warning comes first; the handler then installs the browser, which
        // catches the vnc.html page.
        QTest::newRow("no viewer")
            << QStringList() << QString() << QStringList()
            << QStringList {"warn " + NoViewerWarning, "open http://127.0.0.2:6080/vnc.html"};
    }

    void viewerFallbacks()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, started);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, events);

        // No browser: opening a URL fails, until the warning says none was
        // found either.
        writeViewers(installed);
        // No http handler is set at this point, so the browser exists only after the warning.
        g_lateBrowser = &m_browser;
        DeviceDiscovery manager;
        VexaroDevice device;
        device.setIpAddress(QStringLiteral("127.0.0.2"));
        DeviceDiscoveryProbe::addRow(manager, device);

        manager.openVNCViewer(0);
        QCOMPARE(m_events, events);
        if (started.isEmpty()) {
            QVERIFY(startedViewers().isEmpty());
            return;
        }
        // The stub runs as a separate process, so its argument file can appear only after
        // openVNCViewer returns; the comparisons retry until it does.
        QTRY_COMPARE(startedViewers(), QStringList {started});
        QTRY_COMPARE(startedArguments(started), arguments);
    }

private:
    // This order is the order the fallback test expects viewers to be tried in.
    static QStringList viewers() { return {"vncviewer", "tightvncviewer", "krdc", "remmina"}; }

    QString argsFile(const QString &viewer) const { return m_bin.filePath(viewer + ".args"); }

    // Each stub writes its arguments, one a line, to "<name>.args" and ends.
    void writeViewers(const QStringList &names)
    {
        for (const QString &name : names) {
            QFile stub(m_bin.filePath(name));
            QVERIFY(stub.open(QIODevice::WriteOnly));
            const QString target = argsFile(name);
            // printf writes each argument on its own line to a .tmp file that mv then renames, so
            // an .args file is complete whenever it exists.
            stub.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp'\n"
                                      "/bin/mv '%1.tmp' '%1'\n")
                           .arg(target)
                           .toUtf8());
            stub.close();
            // Owner-execute permission lets the stub be found and run through PATH.
            QVERIFY(stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
    }

    // The viewers that have started and written their arguments.
    QStringList startedViewers() const
    {
        // A started viewer writes its file at once; give it a moment.
        QTest::qWait(200);
        QStringList started;
        for (const QString &viewer : viewers()) {
            if (QFile::exists(argsFile(viewer)))
                started << viewer;
        }
        return started;
    }

    QStringList startedArguments(const QString &viewer) const
    {
        QFile file(argsFile(viewer));
        // A missing file gives an empty list, which QTRY_COMPARE keeps retrying.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        lines.removeAll(QString());
        return lines;
    }

    // Holds the stubs for the whole run and serves as the only PATH entry while a case runs.
    QTemporaryDir m_bin;
    Browser m_browser;
    QByteArray m_path;
    QStringList m_events;
};

VEXARO_NETNS_TEST_MAIN(tst_DeviceWeb)
#include "tst_deviceweb.moc"
