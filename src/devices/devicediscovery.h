#pragma once

#include "devicerequest.h"
#include "progresswatch.h"
#include "vexarodevice.h"

#include <QAbstractListModel>
#include <QFuture>
#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <utility>

class DeviceHttpClient;
class QNetworkReply;
class QTimer;
class qMDNS;
struct DeviceRequest;
struct RequestEntry;

// The device manager: the device list model, the discovery engine, the
// online-status poller and the client of every device operation. One object,
// split by family over several .cpp files named after the family.
class DeviceDiscovery : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(int deviceCount READ deviceCount NOTIFY deviceCountChanged)
    Q_PROPERTY(bool hasWifiDongle READ hasWifiDongle NOTIFY wifiDongleStatusChanged)
    Q_PROPERTY(bool useInternalWifi READ useInternalWifi WRITE setUseInternalWifi NOTIFY
                   hotspotInterfaceChanged)

public:
    enum Roles {
        IpAddressRole = Qt::UserRole + 1,
        HostnameRole,
        VersionRole,
        ModelRole,
        IsOnlineRole,
        IsLocalRole,
        StatusTextRole,
        SecondaryIpsRole,
        // How many more addresses the device listed than the row holds.
        SecondaryIpsLeftOutRole,
    };
    Q_ENUM(Roles)

    explicit DeviceDiscovery(QObject *parent = nullptr);
    ~DeviceDiscovery() override;

    // The lines only the verbose switch writes: the log category
    // "vexaro.devices.verbose" (core/loggingcategories.h).
    static void setVerbose(bool verbose);
    static bool isVerbose();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool isScanning() const { return m_isScanning; }
    QString statusText() const { return m_statusText; }
    int deviceCount() const { return static_cast<int>(m_devices.size()); }
    bool hasWifiDongle() const { return m_hasWifiDongle; }
    bool useInternalWifi() const { return m_useInternalWifi; }
    void setUseInternalWifi(bool useInternalWifi);

    Q_INVOKABLE void applyDeltaUpdate(int deviceIndex, const QString &targetVersion);
    Q_INVOKABLE void checkDeltaProgress(int deviceIndex);
    Q_INVOKABLE void checkDeltaStatus(int deviceIndex);

signals:
    void isScanningChanged();
    void statusTextChanged();
    void deviceCountChanged();
    void deviceAdded(const QString &ipAddress);
    void deviceRemoved(const QString &ipAddress);
    void hostnameUpdated(const QString &ipAddress, bool success, const QString &message);
    void wifiDongleStatusChanged();
    void hotspotInterfaceChanged();
    void hotspotInterfaceReceived(const QString &ipAddress, bool useInternalWifi);
    void hotspotInterfaceUpdated(const QString &ipAddress, bool success, const QString &message);
    void networkInterfacesReceived(const QString &ipAddress, const QVariantMap &interfaces);
    void softwareUpdateCheckCompleted(const QString &ipAddress, bool success, bool isUpgradable,
                                      const QString &message, bool hasDelta,
                                      const QVariantMap &deltaMetadata);
    void deviceBackOnline(const QString &ipAddress);
    void rollbackApplyCompleted(const QString &ipAddress, bool success, const QString &message);
    void softwareUpdateStarted(const QString &ipAddress, bool success, const QString &message);
    void softwareUpdateProgressReceived(const QString &ipAddress, double progress);
    void softwareUpdateTimedOut(const QString &ipAddress);
    // A full update has ended without completing: a progress answer said it
    // failed, or its device went quiet, or its progress did not move, for
    // ProgressWatch::StallMinutes.
    void softwareUpdateFailed(const QString &ipAddress, const QString &message);
    // `leftOut`: mounts of removable media the device listed beyond those
    // read.
    void externalStorageReceived(const QString &ipAddress, const QStringList &devices,
                                 int leftOut = 0);
    void picturesDirectoryReceived(const QString &ipAddress, const QString &directory);
    void picturesDirectoryUpdated(const QString &ipAddress, bool success, const QString &message);
    void releaseTypeReceived(const QString &ipAddress, const QString &releaseType,
                             const QString &stableVersion = QString(),
                             const QString &betaVersion = QString());
    void releaseTypeUpdated(const QString &ipAddress, bool success, const QString &message);
    void flatpakProgressReceived(const QString &ipAddress, int progress, const QString &status,
                                 const QString &message);
    void flatpakInstallCompleted(const QString &ipAddress, bool success, const QString &message);
    void networkResetCompleted(const QString &ipAddress, bool success, const QString &message);
    void halvaneResetCompleted(const QString &ipAddress, bool success, const QString &message);
    void halvaneRegenerationProgressReceived(const QString &ipAddress, int progress,
                                             const QString &message, bool inProgress);
    void rebootCompleted(const QString &ipAddress, bool success, const QString &message);
    void shutdownCompleted(const QString &ipAddress, bool success, const QString &message);
    void factoryResetCompleted(const QString &ipAddress, bool success, const QString &message);
    void ethernetActivationCompleted(const QString &ipAddress, bool success,
                                     const QString &message);
    void ethernetDeactivationCompleted(const QString &ipAddress, bool success,
                                       const QString &message);
    void remoteSupportStatusReceived(const QString &ipAddress, bool isActive,
                                     const QString &rustdeskId);
    void remoteSupportStarted(const QString &ipAddress, bool success, const QString &message,
                              const QString &rustdeskId);
    void remoteSupportStopped(const QString &ipAddress, bool success, const QString &message);
    void deltaUpdateCheckCompleted(const QString &ipAddress, bool available,
                                   const QVariantMap &metadata);
    void deltaUpdateStarted(const QString &ipAddress, bool success, const QString &message);
    void deltaUpdateProgressReceived(const QString &ipAddress, int progress,
                                     const QString &message);
    void deltaStatusReceived(const QString &ipAddress, bool pendingReboot, const QString &state);
    // A delta update that a progress answer said failed, or whose progress
    // did not move, or could not be read, for ProgressWatch::StallMinutes;
    // its polls should end.
    void deltaUpdateFailed(const QString &ipAddress, const QString &message);

public slots:
    void startDiscovery();
    void stopDiscovery();
    void queryExternalStorage(int deviceIndex);
    void addManualDevice(const QString &ipAddress);
    void removeDevice(int index);
    void refreshDevice(int index);
    void refreshAllDevices();
    void updateDeviceHostname(int index, const QString &newHostname);
    void applyRollback(int deviceIndex, const QString &targetVersion);
    void queryPicturesDirectory(int deviceIndex);
    void updatePicturesDirectory(int deviceIndex, const QString &newDirectory);
    void queryReleaseType(int deviceIndex);
    void updateReleaseType(int deviceIndex, const QString &releaseType);
    void checkFlatpakProgress(int deviceIndex);
    void cancelFlatpakOperation(int deviceIndex);
    void resetHalvane(int deviceIndex);
    void checkHalvaneRegenerationProgress(int deviceIndex);
    void queryHotspotInterface(int deviceIndex);
    void updateHotspotInterface(int deviceIndex, bool useInternalWifi);
    void queryNetworkInterfaces(int deviceIndex);
    void networkReset(int deviceIndex);
    void startPeriodicStatusUpdates();
    void stopPeriodicStatusUpdates();
    void onPeriodicStatusUpdate();
    void queryDeviceStatus(const QString &ipAdress);
    void openVexaroWebUI(int deviceIndex);
    void openCustomPort(int deviceIndex, int port);
    void openVNCViewer(int deviceIndex);
    void reboot(int deviceIndex);
    void shutdown(int deviceIndex);
    void factoryReset(int deviceIndex);
    void checkForSoftwareUpdates(int deviceIndex);
    void startSoftwareUpdate(int deviceIndex);
    void checkSoftwareUpdateProgress(int deviceIndex);
    void activateDirectEthernet(int deviceIndex);
    void deactivateDirectEthernet(int deviceIndex);
    void queryRemoteSupportStatus(int deviceIndex);
    void queryRemoteSupport(int deviceIndex);
    void startRemoteSupport(int deviceIndex);
    void stopRemoteSupport(int deviceIndex);

private slots:
    void onNetworkReplyFinished();
    void onDiscoveryTimeout();
    void onMdnsHostFound(const QHostInfo &hostInfo);
    void onMdnsTimeout();
    void onMdnsServiceFound(const QString &serviceType, const QString &serviceName,
                            const QString &host, const QHostAddress &address, quint16 port,
                            const QMap<QString, QString> &txtRecords);

private:
    struct RefreshState
    {
        QTimer *timer = nullptr;
        int hostnameState = 0; // 0 waiting, 1 received valid, -1 failed
        int versionState = 0;
        int modelState = 0;
    };

    // An address the user added by hand, until its outcome is on the status
    // line: which of the four identity answers of this addition arrived (one
    // bit each, in the order they are sent), and whether one of them came
    // from a device that did not answer in time.
    struct ManualAddition
    {
        int answered = 0;
        bool timedOut = false;
    };

    // Which of the four identity values of an address under verification
    // have arrived valid.
    struct VerificationFlags
    {
        bool machineId = false;
        bool model = false;
        bool version = false;
        bool hostname = false;

        bool all() const { return machineId && model && version && hostname; }
    };

    // What the dispatcher reads back from a request it answers: the address
    // and the tag, and whether stopping the scan ends the request. Held
    // here rather than on the reply, where each would cost a property.
    struct ReplyLabels
    {
        QString ipAddress;
        QString tag;
        const RequestEntry *entry = nullptr;
        bool scanRequest = false;
        bool counted = true;
        // A reading's place in the order requests were sent in; 0 for an
        // operation's request, whose answer always reaches its branch.
        quint64 serial = 0;
    };

    // The readings of one address and tag whose answers have not reached
    // their branch yet, and the latest one whose answer did. Answers are
    // read on worker threads and end in any order; a reading older than one
    // already handed over is dropped, so the model and the pages end on what
    // the device said last.
    struct AnswerOrder
    {
        int open = 0;
        quint64 delivered = 0;
    };

    // What the interfaces branch takes of an answer: its shape and its
    // entries.
    struct InterfacesAnswer
    {
        DeviceAnswer answer;
        QVariantList entries;
        // The entries the device listed, those not read included.
        qsizetype listed = 0;
        enum Shape { Neither, BareList, Listed, Refused } shape = Neither;
    };

    // What an update check's answer says.
    struct UpdateCheck
    {
        bool success = false;
        bool isUpgradable = false;
        QString message;
        bool hasDelta = false;
        QVariantMap description;
    };

    // The signature every operation result (address, success, message) shares.
    using ActionResultSignal = void (DeviceDiscovery::*)(const QString &, bool, const QString &);

    friend class tst_DeviceListModel;
    friend struct DeviceDiscoveryProbe;

    // Stops a timer of the manager's and lets it go; false when there was
    // none. Monitors, progress polls and refreshes end through here.
    static bool endTimer(QTimer *timer);
    // Ends a full update's monitor and its watch; false when none ran.
    bool endSoftwareUpdateMonitor(const QString &ipAddress);
    // Report a full or a delta update that ended as a failure; the delta
    // update's watch ends with it.
    void failSoftwareUpdate(const QString &ipAddress, const QString &message);
    void failDeltaUpdate(const QString &ipAddress, const QString &message);

    void setIsScanning(bool isScanning);
    void setStatusText(const QString &statusText);
    void finishMdnsInitialization(qMDNS *mdns);

    // Request frame (devicediscovery_requests.cpp).
    static QString deviceApiUrl(const QString &ipAddress, const QString &path);
    QNetworkReply *sendDeviceRequest(const QString &ipAddress, const DeviceRequest &request);
    // The address of a request to a canonical IPv4 address, or an empty URL
    // when the path makes none.
    QUrl requestUrl(const QString &address, const DeviceRequest &request);
    void abortScanRequests();
    // Starts reading the oldest answer of `ipAddress` still to be read,
    // unless one of its answers is being read already.
    void readNextAnswer(const QString &ipAddress);
    // Hands every answer of `ipAddress` whose reading has ended, and which
    // arrived after no answer of it still being read, to deliverAnswer().
    void deliverReadAnswers(const QString &ipAddress);
    // Hands a read answer to its request's branch, unless a scan stop ended
    // the request meanwhile or a later request's answer is there already;
    // with no answer, only ends the request, unread.
    void deliverAnswer(QNetworkReply *reply, const DeviceAnswer *answer);
    // Closes a request's place in its answer order; true when its answer is
    // the latest of its address and tag so far.
    bool closeAnswerOrder(const ReplyLabels &labels, bool answered);
    // The address of the row an operation names, or an empty string after the
    // operation's result signal has reported the row as unusable: an empty
    // address with "Invalid device index", or the row's address with its
    // addressRefusal().
    QString operationAddress(int deviceIndex, ActionResultSignal resultSignal);
    // The address of the row a query names, or an empty string after a
    // warning: `invalidIndexWarning` followed by the index, or that the
    // address is empty. Queries report no result for such rows.
    QString queryAddress(int deviceIndex, const char *invalidIndexWarning) const;
    // Emits the result and shows it on the status line, its device named
    // (setOutcomeStatus()).
    void reportActionResult(ActionResultSignal resultSignal, const QString &ipAddress, bool success,
                            const QString &message);
    // The status line after an operation of `ipAddress`, which may end while
    // the window shows another device or none, and which the status line
    // shares with every other device: the outcome's words, with the device
    // named unless they name it already.
    void setOutcomeStatus(const QString &ipAddress, const QString &message);

    // Verification and list changes (devicediscovery_verification.cpp).
    void verifyDevice(const QString &ipAddress);
    void addOrUpdateDevice(const VexaroDevice &device);
    void checkRefreshCompletion(const QString &ipAddress);
    void onRefreshTimedOut(const QString &ipAddress);
    void endManualAddition(const QString &ipAddress, bool accepted, bool newRow);

    // Discovery phases (devicediscovery_discovery.cpp).
    void startMdnsDiscovery();
    void checkMdnsPhaseCompletion();
    void scheduleMdnsPhaseCheck(int delayMs);
    void startNetworkScan();
    // Why an address reported by multicast DNS cannot become a candidate of
    // this scan (no device can have it, or the scan has all the candidates
    // it takes), or a null string when it can.
    QString mdnsCandidateRefusal(const QHostAddress &address) const;

    // The first row listed under an address, or -1 (devicediscovery_model.cpp).
    int rowOfAddress(const QString &ipAddress) const;

    // Software and delta updates (devicediscovery_updates.cpp).
    static UpdateCheck readUpdateCheck(const DeviceAnswer &answer);
    void sendSoftwareProgressRequest(const QString &ipAddress);
    void onSoftwareUpdateStartReply(QNetworkReply *reply, const QString &ipAddress);
    void onSoftwareProgressReply(QNetworkReply *reply, const QString &ipAddress);

    // Power and resets (devicediscovery_power.cpp): sends one of the four
    // commands and returns the address it went to, or an empty text when
    // nothing was sent.
    QString sendPowerCommand(int deviceIndex, ActionResultSignal resultSignal, const QString &path,
                             const QString &tag, int abortMs, const QString &statusText,
                             const char *verboseLine);
    // Marks the first row listed under the address online or offline, and
    // tells the views.
    void markRowOnline(const QString &ipAddress, bool online);

    // Remote support (devicediscovery_remote.cpp): ends a start chain with
    // its failure.
    void failRemoteSupportStart(const QString &ipAddress, const QString &failure);

    // Network interfaces (devicediscovery_network.cpp).
    static InterfacesAnswer readInterfacesAnswer(const DeviceAnswer &answer);
    void applyNetworkInterfaces(const QString &ipAddress, const InterfacesAnswer &read);

    // Release channel (devicediscovery_release.cpp): ends an installation's
    // poll and its watch, and reports an installation that failed.
    void endChannelInstall(const QString &ipAddress);
    void failChannelInstall(const QString &ipAddress, const QString &message);

    // Web-service reset (devicediscovery_halvane.cpp).
    void triggerImageRegeneration(const QString &ipAddress);
    // Regeneration polls from now on end when the regeneration stalls.
    void watchRegeneration(const QString &ipAddress);
    void scheduleRegenerationPoll(const QString &ipAddress, int delayMs);

    // One branch per request tag, in the dispatcher's order; each lives in its
    // family's file. The dispatcher hands the reply to deleteLater after the
    // branch returns, so a branch never deletes it and never keeps it.
    void handleSoftwareUpgradableCheckReply(QNetworkReply *reply, const QString &ipAddress);
    void handleDeltaApplyReply(QNetworkReply *reply, const QString &ipAddress);
    void handleUpdateHotspotInterfaceReply(QNetworkReply *reply, const QString &ipAddress);
    void handleGetHotspotInterfaceReply(QNetworkReply *reply, const QString &ipAddress);
    void handleRollbackApplyReply(QNetworkReply *reply, const QString &ipAddress);
    void handleStatusCheckReply(QNetworkReply *reply, const QString &ipAddress);
    void handleDeltaProgressReply(QNetworkReply *reply, const QString &ipAddress);
    void handleDeltaStatusReply(QNetworkReply *reply, const QString &ipAddress);
    void handleGetExternalStorageReply(QNetworkReply *reply, const QString &ipAddress);
    void handleGetNetworkInterfacesReply(QNetworkReply *reply, const QString &ipAddress);
    void handleFactoryResetReply(QNetworkReply *reply, const QString &ipAddress);
    void handleHalvaneResetPhase0Reply(QNetworkReply *reply, const QString &ipAddress);
    void handleHalvaneResetPhase1Reply(QNetworkReply *reply, const QString &ipAddress);
    void handleHalvaneResetPhase2Reply(QNetworkReply *reply, const QString &ipAddress);
    void handleHalvaneRegenerationProgressReply(QNetworkReply *reply, const QString &ipAddress);
    void handleNetworkResetReply(QNetworkReply *reply, const QString &ipAddress);
    void handleRebootReply(QNetworkReply *reply, const QString &ipAddress);
    void handleShutdownReply(QNetworkReply *reply, const QString &ipAddress);
    void handleGetPicturesDirectoryReply(QNetworkReply *reply, const QString &ipAddress);
    void handleUpdatePicturesDirectoryReply(QNetworkReply *reply, const QString &ipAddress);
    void handleCheckBeforeReleaseUpdateReply(QNetworkReply *reply, const QString &ipAddress);
    void handleInstallFlatpakAppReply(QNetworkReply *reply, const QString &ipAddress);
    void handleFlatpakProgressReply(QNetworkReply *reply, const QString &ipAddress);
    void handleGetReleaseTypeReply(QNetworkReply *reply, const QString &ipAddress);
    void handleUpdateReleaseTypeReply(QNetworkReply *reply, const QString &ipAddress);
    void handleUpdateHostnameReply(QNetworkReply *reply, const QString &ipAddress);
    void handleActivateDirectEthernetReply(QNetworkReply *reply, const QString &ipAddress);
    void handleRemoteSupportStatusReply(QNetworkReply *reply, const QString &ipAddress);
    void handleRemoteSupportGetIdReply(QNetworkReply *reply, const QString &ipAddress);
    void handleRemoteSupportFetchIdReply(QNetworkReply *reply, const QString &ipAddress);
    void handleRemoteSupportEnableReply(QNetworkReply *reply, const QString &ipAddress);
    void handleRemoteSupportStartReply(QNetworkReply *reply, const QString &ipAddress);
    void handleRemoteSupportSetPasswordReply(QNetworkReply *reply, const QString &ipAddress);
    void handleRemoteSupportStopReply(QNetworkReply *reply, const QString &ipAddress);
    void handleRemoteSupportDisableReply(QNetworkReply *reply, const QString &ipAddress);
    void handleDeactivateDirectEthernetReply(QNetworkReply *reply, const QString &ipAddress);
    // Every other tag: "hostname", "version", "model", "machine_id".
    void handleVerificationReply(QNetworkReply *reply, const QString &ipAddress,
                                 const QString &tag);

    QMap<QString, RefreshState> m_refreshStates;
    QMap<QString, ManualAddition> m_manualAdditions;
    bool m_hasWifiDongle = false;
    bool m_useInternalWifi = true;
    // Sends every device request (see devicehttpclient.h for why it is not
    // Qt's network manager); the replies are its children.
    DeviceHttpClient *m_networkManager = nullptr;
    // The labels of every dispatched request until its answer reaches its
    // branch or a scan stop ends it.
    QHash<const QNetworkReply *, ReplyLabels> m_replyLabels;
    QHash<QPair<QString, QString>, AnswerOrder> m_answerOrder;
    // A dispatched request's answer from its arrival until its branch has
    // it: the body still to be read, then the answer read.
    struct ArrivingAnswer
    {
        QNetworkReply *reply = nullptr;
        quint64 id = 0;
        QByteArray body;
        DeviceAnswer answer;
        bool read = false;
        // A scan stop ended its request: it is not read, and only ends.
        bool ended = false;
    };
    // Each address's answers in the order they arrived, read one at a time:
    // a device whose answers are slow to read holds up its own answers
    // only, never another device's, and an answer reaches its branch after
    // every earlier answer of its device, as when each was read at once (a
    // branch may rely on what an earlier one did).
    struct DeviceReadings
    {
        std::deque<ArrivingAnswer> answers;
        // The answer on the reader's threads, if any.
        quint64 reading = 0;
    };
    QHash<QString, DeviceReadings> m_readings;
    quint64 m_lastArrival = 0;
    // A test's hold on the readings of an address, run on the reader's
    // thread before each is read; unset in the program.
    std::function<void(const QString &ipAddress)> m_beforeReading;
    quint64 m_requestSerial = 0;
    // Request addresses by port and path, parsed once with a stand-in host.
    QHash<QPair<quint16, QString>, QUrl> m_urlTemplates;
    QTimer *m_discoveryTimer = nullptr;
    QTimer *m_mdnsTimer = nullptr;
    QTimer *m_statusTimer = nullptr;
    qMDNS *m_mdns = nullptr;
    bool m_isScanning = false;
    bool m_mdnsPhase = false;
    QString m_statusText;
    QList<VexaroDevice> m_devices;
    QMap<QString, VexaroDevice> m_pendingDevices;
    QMap<QString, VerificationFlags> m_verificationFlags;
    QMap<QString, qint64> m_lastStatusCheck;
    QStringList m_mdnsFoundIps;
    int pendingRequests = 0;
    int mdnsDeviceCount = 0;
    QMap<QString, QTimer *> m_softwareUpdateTimers;
    // The running progress request of each address, one map per kind. These
    // requests have no abort timer: a device that hangs must not collect a
    // new one with every poll.
    QMap<QString, QPointer<QNetworkReply>> m_softwareProgressReplies;
    QMap<QString, QPointer<QNetworkReply>> m_deltaProgressReplies;
    // The long operations of each address that follow a progress, from their
    // start to their end.
    ProgressWatch *m_progressWatch = nullptr;
    bool m_noDevicesAtStart = true;
    QMap<QString, QTimer *> m_flatpakProgressTimers;
    QMap<QString, QPair<QString, QString>> m_pendingReleaseChanges;
    bool m_mdnsInitialized = false;
    bool m_mdnsStartPending = false;
    QFuture<void> m_mdnsInitFuture;
    // Counts the scans started; a phase check scheduled by one scan does
    // nothing in a later one.
    quint64 m_scanSerial = 0;
    // The broadcast addresses of the local subnets, read at each scan start.
    QList<QHostAddress> m_localBroadcasts;
};
