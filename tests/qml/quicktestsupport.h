#pragma once

// What the QML tests need beside the program's own objects: a device list
// that can change without telling anyone (the real device manager always
// tells), and fake devices the tests start and stop.

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class FakeDevice;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

// A stand-in for the device manager's list side: the same roles, properties
// and slots the main window and the add-device dialog use. Every slot call is
// recorded in `calls` as "name" or "name argument".
class DeviceModelStub : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int deviceCount READ deviceCount NOTIFY deviceCountChanged)
    Q_PROPERTY(bool isScanning READ isScanning WRITE setIsScanning NOTIFY isScanningChanged)
    Q_PROPERTY(QString statusText READ statusText WRITE setStatusText NOTIFY statusTextChanged)
    Q_PROPERTY(QStringList calls READ calls NOTIFY callsChanged)

public:
    explicit DeviceModelStub(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int deviceCount() const { return static_cast<int>(m_rows.size()); }
    bool isScanning() const { return m_isScanning; }
    void setIsScanning(bool isScanning);
    QString statusText() const { return m_statusText; }
    void setStatusText(const QString &statusText);
    QStringList calls() const { return m_calls; }

    // Appends a row from role names to values, as the manager does for a
    // newly verified device; `deviceAdded` follows.
    Q_INVOKABLE void appendDevice(const QVariantMap &fields);
    // Changes one value of a row; with `notify` false no dataChanged is sent.
    Q_INVOKABLE void setField(int row, const QString &roleName, const QVariant &value,
                              bool notify = true);
    Q_INVOKABLE void clearCalls();

public slots:
    void startDiscovery();
    void stopDiscovery();
    void addManualDevice(const QString &ipAddress);
    void refreshDevice(int index);
    void removeDevice(int index);
    void checkForSoftwareUpdates(int deviceIndex);
    // What the settings page asks each time it is shown.
    void queryHotspotInterface(int deviceIndex);
    void queryNetworkInterfaces(int deviceIndex);
    void queryPicturesDirectory(int deviceIndex);
    void queryReleaseType(int deviceIndex);
    void queryRemoteSupport(int deviceIndex);
    void queryExternalStorage(int deviceIndex);

signals:
    void deviceCountChanged();
    void isScanningChanged();
    void statusTextChanged();
    void callsChanged();
    void deviceAdded(const QString &ipAddress);
    void deviceRemoved(const QString &ipAddress);

private:
    void record(const QString &call);

    QList<QVariantMap> m_rows;
    bool m_isScanning = false;
    QString m_statusText;
    QStringList m_calls;
};

// A fake device on one loopback address, for QML: set `address` (and
// `number`, which picks its identity values), then start() and stop() it.
class FakeDeviceHost : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(int number READ number WRITE setNumber NOTIFY numberChanged)

public:
    explicit FakeDeviceHost(QObject *parent = nullptr);
    ~FakeDeviceHost() override;

    QString address() const { return m_address; }
    void setAddress(const QString &address);
    int number() const { return m_number; }
    void setNumber(int number);

    Q_INVOKABLE bool start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE bool isRunning() const;
    // Makes the device anew: its own state and routes back, no faults, no
    // record; it keeps running if it was.
    Q_INVOKABLE bool reset();
    Q_INVOKABLE void setValue(const QString &key, const QVariant &value);
    Q_INVOKABLE QVariant value(const QString &key) const;
    Q_INVOKABLE int requestCount(const QString &path) const;
    Q_INVOKABLE void clearRequests();

    // Every request received so far, oldest first, each as a map: "port",
    // "method", "path" (decoded), "rawPath" (as sent), "query", "headers"
    // (lower-case names to values), "head" (its header lines, "Name: value",
    // in the order they came), "body" (text) and "json" (the body read as
    // JSON, or null).
    Q_INVOKABLE QVariantList requests() const;
    // Answers `method` `path` on `port` with `status` and `body`: a string is
    // sent as it stands, anything else as JSON. Replaces the device's own
    // route until the device is stopped and made again.
    Q_INVOKABLE void setReply(int port, const QString &method, const QString &path, int status,
                              const QVariant &body,
                              const QString &contentType = QStringLiteral("application/json"));
    // Plays a fault for `path` ("*": every path): "delay" (value ms),
    // "never", "close", "status" (value), "refusal" (200 {"result": false}),
    // "nonJson", "huge" (value bytes), "endless", "late" (the answer of the
    // moment, sent value ms later), or
    // a head that never ends: "endlessHeaderLine", "endlessHeaders",
    // "dripHead" (a byte every value ms), or "hold" (the answer of the
    // moment, sent at releaseHeld()); `times` -1 until clearFaults().
    Q_INVOKABLE bool setFault(const QString &path, const QString &kind, int value = 0,
                              int times = -1);
    Q_INVOKABLE void clearFaults();
    Q_INVOKABLE void releaseHeld();
    // Answers `method` `path` on `port` with a redirect (`status`) to
    // `location`, until the device is made again.
    Q_INVOKABLE void setRedirect(int port, const QString &method, const QString &path, int status,
                                 const QString &location);
    // The connections that carried a request: open now, and closed so far.
    Q_INVOKABLE int openConnections() const;
    Q_INVOKABLE int closedConnections() const;

signals:
    void addressChanged();
    void numberChanged();

private:
    FakeDevice *device();

    QString m_address;
    int m_number = 1;
    FakeDevice *m_device = nullptr;
};

// Published to the tests as "testSupport".
class TestSupport : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~TestSupport() override;

    // Scales the device manager's long timers (polling, time-outs).
    Q_INVOKABLE void setTimingScale(double scale);
    // The monotonic clock of the timing seam, which the runner holds still:
    // only the time stamps of the events a test sends make time pass for the
    // window's gate, unless the test moves the clock on or lets it run.
    Q_INVOKABLE void holdClock(bool held);
    Q_INVOKABLE void advanceClock(int milliseconds);

    // Notes the time stamps of the pointer events the application sees, so
    // that a click of its own (mouseClickAt) comes after all of them.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // From startLogCapture() until stopLogCapture(), every log line of the
    // process is also kept, for loggedLines().
    Q_INVOKABLE void startLogCapture();
    Q_INVOKABLE void stopLogCapture();
    Q_INVOKABLE QStringList loggedLines() const;
    // The resident memory and the open sockets of this process (threads
    // and caches started on first use hold other descriptors for good).
    Q_INVOKABLE qint64 residentMemoryKib() const;
    // The most memory resident at one time, since the process started or
    // since resetPeakResidentMemory(): large buffers go back to the system as
    // soon as they are freed, so only the peak shows what a decode took.
    Q_INVOKABLE qint64 peakResidentMemoryKib() const;
    Q_INVOKABLE bool resetPeakResidentMemory();
    Q_INVOKABLE int openSockets() const;
    // Pictures the gallery's picture provider is decoding at this moment,
    // and those it has stopped before their end since it was made, as their
    // pages no longer wanted them.
    Q_INVOKABLE int picturesDecoding() const;
    Q_INVOKABLE int picturesStoppedEarly() const;
    void setEngine(QQmlEngine *engine) { m_engine = engine; }
    // The names of the files in a local folder, sorted; empty when there is
    // no such folder.
    Q_INVOKABLE QStringList filesIn(const QString &folder) const;
    // Every entry of a local folder, files and folders, sorted.
    Q_INVOKABLE QStringList entriesIn(const QString &folder) const;
    // Gives this process an empty home folder ($HOME) and an empty working
    // folder of their own, until restoreFolders(); returns the home folder.
    Q_INVOKABLE QString useOwnFolders();
    Q_INVOKABLE void restoreFolders();
    Q_INVOKABLE QString workingFolder() const;

    // From catchUrls() until releaseUrls(), http, https and file addresses handed to the
    // system browser are only recorded, in order.
    Q_INVOKABLE void catchUrls();
    Q_INVOKABLE void releaseUrls();
    Q_INVOKABLE QStringList openedUrls() const { return m_openedUrls; }

    // The system clipboard as this process sees it.
    Q_INVOKABLE QString clipboardText() const;
    Q_INVOKABLE void setClipboardText(const QString &text);
    // A value of the settings store the program reads (organisation
    // "Vexaro", application "Discovery"); an invalid value removes the key.
    Q_INVOKABLE void setSetting(const QString &key, const QVariant &value);

    // The pages' and the device manager's entries of the request table:
    // {name, method, port, path}.
    Q_INVOKABLE QVariantList pageEntries() const;
    Q_INVOKABLE QVariantList managerEntries() const;
    // The entry's sample answer grown in each place to a 4 MiB list, object
    // or text (tests/common/grownanswers.h): {tag, kind, body}.
    Q_INVOKABLE QVariantList grownAnswers(const QString &entry) const;
    // An image list of `count` images as a device sends it, each image of
    // the size the fake device's own list gives.
    Q_INVOKABLE QString imageListAnswer(int count) const;

    // One turn of a held key's repeat, as the window system sends it while a
    // key is held: a release and a press, both marked as repeats, to the
    // focus window (TestCase's keyPress and keyRelease mark none).
    Q_INVOKABLE void keyRepeat(int key, const QString &text);

    // A click of `button` (the left one by default) at (`x`, `y`) of `item`,
    // as the window system sends it, with time stamps of its own: its press
    // comes `gap` ms after the last press or move this sent, or, with `gap`
    // negative, far from any pointer event before (a click of its own). Two
    // of them `gap` apart are a double click where `gap` is below the
    // platform's interval, as Qt tells one (press, release, press, double
    // click, release), without waiting that long. With `held` the button
    // stays down, for mouseReleaseAt().
    Q_INVOKABLE void mouseClickAt(QQuickItem *item, qreal x, qreal y, int gap, bool held = false,
                                  int button = Qt::LeftButton);
    // Lets the button go at (`x`, `y`) of `item`, `after` ms after the last
    // press.
    Q_INVOKABLE void mouseReleaseAt(QQuickItem *item, qreal x, qreal y, int after = 1);
    // The pointer comes to (`x`, `y`) of `item`, no button down, `gap` ms
    // after the last press or move this sent (negative: far from any pointer
    // event before): the mark a test counts a layer's change from.
    Q_INVOKABLE void mouseMoveAt(QQuickItem *item, qreal x, qreal y, int gap);
    // The item that holds the mouse in the window that shows `item`: the
    // one a press still held went to, or null where it reached nothing.
    Q_INVOKABLE QQuickItem *mouseGrabber(QQuickItem *item) const;

private slots:
    void openUrl(const QUrl &url);

private:
    QStringList m_openedUrls;
    std::unique_ptr<QTemporaryDir> m_ownFolders;
    QByteArray m_home;
    QString m_working;
    QPointer<QQmlEngine> m_engine;
    int stampAfter(int gap);

    // The time stamp of the last press or move this sent, the button it
    // pressed, and the latest stamp of any pointer event seen.
    int m_lastPress = 0;
    Qt::MouseButton m_button = Qt::LeftButton;
    quint64 m_latestSeen = 0;
};

// Published to the tests' scripts as the singleton "Layouts" of VexaroTest.
// Qt Quick places the children of layouts and positioners only when it
// polishes, before the next frame; an event sent while a polish is pending
// lands where the last frame put things. A view makes the rows beyond its
// edge bit by bit between frames, and a row half made lies at the view's top
// over the first, its own areas still empty. These wait until a window has
// no polish pending, whichever of its items moved, and its engine is making
// nothing.
class Layouts : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The window that shows `item`, where Qt Quick Test sends its mouse
    // events.
    Q_INVOKABLE bool settleAround(QQuickItem *item, int timeout) const;
    // The window that key events go to: the focus window, or else the one
    // that shows `test`.
    Q_INVOKABLE bool settleForKeys(QQuickItem *test, int timeout) const;
    // The item drawn on top at the point (`x`, `y`) of `item`, in the
    // window that shows it: the last one painted there that paints anything,
    // as Qt Quick paints (by z, then by order, a clipping item cutting its
    // children), or null. Mouse areas and layouts paint nothing; neither
    // does a rectangle without colour or edge, or a text without text.
    Q_INVOKABLE QQuickItem *drawnAt(QQuickItem *item, qreal x, qreal y) const;

private:
    static bool settle(QQuickWindow *window, QQmlEngine *engine, int timeout);
};
