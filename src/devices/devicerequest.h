#pragma once

// The request frame of the device manager: what a device request is made of,
// how an answer is read, and how the action branches word a failure. Sending
// and dispatching live in devicediscovery_requests.cpp, together with the code
// behind everything declared here.
//
// How a family adds an operation:
//  0. Give the request its entry in the request table, named "manager." and
//     its tag (requesttable_manager.cpp): its method, port and path, and the
//     bounds its answer is read within. A request without one is not sent.
//  1. In its slot, describe the request and send it:
//         sendDeviceRequest(ip, DeviceRequest::post(QStringLiteral("/api/system/reboot"),
//                                                   QStringLiteral("reboot"), 15000));
//     Values put into the path are percent-encoded first (QUrl::toPercentEncoding).
//     Deviations from the standard request are chained: .onPort(3000),
//     .withExtra("newHostname", name), .withHeaders(DeviceRequest::Headers::Rollback),
//     .uncounted(), .answeredByOwnHandler(), .asScanRequest() for the
//     requests a scan stop ends, an abort warning, or DeviceRequest::NoAbort
//     as the interval. An operation checks its row's address with
//     addressRefusal() first and reports a refusal through its result signal.
//  2. Implement the branch that the dispatcher already names for the tag
//     (DeviceDiscovery::handle...Reply, declared in devicediscovery.h) in the
//     family's file.
//     Read the answer once with readDeviceAnswer() (or, for an action,
//     readActionAnswer() with the branch's ActionBranch record) and never call
//     readAll() or error() on the reply directly: the dispatcher has read the
//     answer on a worker thread, within the entry's bounds, and the branch
//     gets only what they keep.
//     The dispatcher deletes the reply after the branch returns.
//  3. Report an (address, success, message) outcome that also sets the status
//     text through reportActionResult(&DeviceDiscovery::rebootCompleted, ...).

#include <QByteArray>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QLoggingCategory>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class QNetworkReply;

// The canonical text of a dotted-decimal IPv4 address ("a.b.c.d", each part
// one or more decimal digits up to 255), or a null string for anything else.
// Parts with leading zeros are read as decimal: "192.168.001.010" gives
// "192.168.1.10". URL parsers read such parts as octal, which would send the
// request to another machine; every address taken from outside passes here.
QString normalizedDeviceAddress(const QString &text);

// Why nothing can be sent to this address of a device row: "Device IP address
// is empty", "Device IP address is not a valid IPv4 address" (the frame
// refuses anything but dotted-decimal IPv4), or a null string when it can.
// An operation reports the refusal through its own result signal.
QString addressRefusal(const QString &ipAddress);

// The address form of every device request: "http://<address>:<port><path>".
QString deviceUrl(const QString &ipAddress, quint16 port, const QString &path);

// Device text as a log line carries it: a device's answer, a name or a path
// it gave, never more than MaxLoggedDeviceText characters of it, with the
// size of the whole when it was cut. A device can then neither fill the log
// nor hide a line in it.
constexpr int MaxLoggedDeviceText = 200;
QString loggedDeviceText(const QString &text);
QByteArray loggedDeviceText(const QByteArray &bytes);

// The longest identity value (host name, version, model, machine id) a
// device may report, in UTF-8 bytes. Without a bound, one device's megabytes
// of host name were held, laid out and logged again on every poll.
constexpr int MaxDeviceValueBytes = 255;

// An identity value a device reports is usable unless it is empty, "Unknown"
// or "N/A", or longer than MaxDeviceValueBytes.
bool isValidDeviceValue(const QString &value);

// True when the value is refused for its length; then it also writes the
// one short line that says so (never the value itself), naming what the
// value was (`what`, "hostname") and the device.
bool refuseOverlongDeviceValue(const QString &value, const char *what, const QString &ipAddress);

// A progress figure a device reports, as a percentage: a value that is no
// number counts as 0, and one outside 0..100 is brought inside, so a faulty
// device can neither drive a progress bar past its ends nor overflow an int.
double progressPercent(const QJsonValue &value);

struct DeviceRequest
{
    static constexpr quint16 ManagementPort = 8624;
    static constexpr quint16 WebPort = 3000;
    static constexpr int NoAbort = 0;

    enum class Method { Get, Post, Put };

    enum class Body {
        None, // a plain GET
        Empty, // sent with a zero-length body argument (a GET too, when asked for)
        Json, // one JSON object, indented
    };

    // Every device request follows redirects only within its own host and
    // port (the client's rule); the kinds differ in their headers alone.
    enum class Headers {
        // Raw "User-Agent", and raw "Content-Type: application/json" whenever
        // the request is sent with a body argument.
        Standard,
        // Software-update family: "Content-Type" through setHeader only (on
        // GETs too); no User-Agent.
        UpdateFamily,
        // No header at all.
        None,
        // Raw "User-Agent", "Content-Type" through setHeader and a raw
        // "accept: application/json".
        Rollback,
        // Standard, but without "Content-Type" although a body is sent.
        NoContentType,
    };

    // `abortMs` is the shipped abort interval (scaled in tests), or NoAbort.
    static DeviceRequest get(const QString &path, const QString &tag, int abortMs);
    // A GET sent through the body-taking call with an empty body.
    static DeviceRequest getWithEmptyBody(const QString &path, const QString &tag, int abortMs);
    static DeviceRequest post(const QString &path, const QString &tag, int abortMs);
    static DeviceRequest post(const QString &path, const QString &tag, const QJsonObject &json,
                              int abortMs);
    static DeviceRequest put(const QString &path, const QString &tag, const QJsonObject &json,
                             int abortMs);

    DeviceRequest &onPort(quint16 newPort);
    DeviceRequest &withHeaders(Headers newHeaders);
    // A further reply property that the branch reads back.
    DeviceRequest &withExtra(const QByteArray &name, const QVariant &value);
    // Logged at warning level when the abort timer stops a running request.
    DeviceRequest &withAbortWarning(const QString &warning);
    // A request without an abort interval may still need an end for the
    // whole answer (shipped ms, scaled by the client): a device that drips
    // its answer never trips the stall bound.
    DeviceRequest &withDeadline(int newDeadlineMs);
    // Not counted in the pending requests.
    DeviceRequest &uncounted();
    // A scan request (verification, status checks): stopping the scan
    // aborts it. Requests of device operations run on to their result. Only
    // a dispatched request can be one.
    DeviceRequest &asScanRequest();
    // Carries no labels and does not reach the dispatcher; the caller
    // connects the reply's finished signal to its own handler, which must
    // hand the reply to deleteLater, and reads it with readDeviceAnswer() on
    // its own thread. Only the tests read answers so.
    DeviceRequest &answeredByOwnHandler();

    Method method = Method::Get;
    quint16 port = ManagementPort;
    QString path; // begins with "/"; a query is part of it
    Body body = Body::None;
    QJsonObject json;
    QString tag;
    QList<QPair<QByteArray, QVariant>> extras;
    int abortMs = NoAbort;
    QString abortWarning;
    int deadlineMs = 0; // 0: none
    Headers headers = Headers::Standard;
    bool counted = true;
    bool isScanRequest = false;
    bool dispatched = true;
};

// What a log line may quote of an answer's body: its first characters and
// the size of the whole. The body itself goes where it is read.
struct BodyExcerpt
{
    QByteArray bytes; // UTF-8, from the body's first character that is not blank
    qint64 size = 0; // the whole body, in bytes

    bool isEmpty() const { return size == 0; }
};

QByteArray loggedDeviceText(const BodyExcerpt &body);

// A finished reply read once, in the three outcomes the branches know. An
// answer's document holds what its request's entry of the request table
// (requesttable_manager.cpp) keeps of it, never more.
struct DeviceAnswer
{
    // Answers larger than this are not read: they count as unreadable.
    static constexpr qint64 MaxBodySize = 4 * 1024 * 1024;
    // Some devices answer a word or two as plain text (a remote-support id,
    // "active"); a longer text is cut here.
    static constexpr int MaxPlainText = 255;

    enum Outcome {
        NetworkError, // connection failure, HTTP error status, time-out, abort
        Unreadable, // not JSON, or larger than MaxBodySize
        Answer, // a JSON document (object or array)
    };

    Outcome outcome = NetworkError;
    // The reply's error text for a network error, otherwise the JSON parser's
    // error text ("no error occurred" for an answer) or the size refusal.
    QString errorText;
    int httpStatus = 0; // 0 when no status arrived
    BodyExcerpt body; // read only when there was no network error
    QJsonDocument document;
    // Each list or object of the document that was cut, by its JSON pointer
    // ("/payload"): how many items the device sent (AnswerRead::cuts).
    QVariantMap cuts;
    // An answer that is no JSON, as text: its blank ends trimmed, at most
    // MaxPlainText characters, "…" marking a cut.
    QString plainText;
    bool tooLarge = false; // refused for its size: the body was never read
    bool timedOut = false; // a network error because the device did not answer in time
    // The whole request had left for the device before a network error: the
    // device may have acted on it.
    bool requestSent = false;

    bool isObject() const { return outcome == Answer && document.isObject(); }
    // The device answered without error and sent nothing at all.
    bool isEmptyBody() const { return outcome != NetworkError && !tooLarge && body.isEmpty(); }
    // The answer's object; empty for anything else.
    QJsonObject object() const { return isObject() ? document.object() : QJsonObject(); }
    // "result" read as a bool, false when missing or not a bool.
    bool result() const;
    // The device said no: an object whose "result" or "success" is false,
    // and which does not say yes in the other ("result" or "success" true,
    // or a "success" text). Such an answer never counts as done.
    bool refused() const;
    // The device's own words for a refusal, its "message", or "Server
    // returned result=false" when it gave none.
    QString refusalReason() const;
    // The same for a progress answer, whose words may sit in its
    // "payload": its "message" first.
    QString progressRefusalReason() const;
    // How many items the device sent in the list or object at `pointer`, of
    // which the document keeps `kept`.
    qsizetype sent(const QString &pointer, qsizetype kept) const;
};

Q_DECLARE_METATYPE(DeviceAnswer)

// The answer of a reply. A dispatched request's branch gets what the
// dispatcher read, on a worker thread. A reply answered by its own handler
// (the tests') is read here and now, within the same bounds.
DeviceAnswer readDeviceAnswer(QNetworkReply *reply);

// A log stream of the category at the given level, for lines whose level the
// branch chooses.
QDebug deviceLog(const QLoggingCategory &category, QtMsgType type);

// A log line whose level a branch chooses, and whether only the verbose
// switch writes it.
struct LogLine
{
    QtMsgType type = QtDebugMsg;
    bool verboseOnly = false;
};

constexpr LogLine DebugLine {QtDebugMsg, false};
constexpr LogLine VerboseDebugLine {QtDebugMsg, true};
constexpr LogLine CriticalLine {QtCriticalMsg, false};

// What sets one action branch apart from the others: its failure phrase, the
// verbose lines that show its answer, and the log line of each way it fails.
// The branches share the rest: the order of those lines, and the wording
//   network error:  "<phrase> for <address>: Network error - <error>", with
//                   " (HTTP <status>)" appended when a status arrived (the
//                   log line goes without it);
//   not an object:  "<phrase> for <address>: Invalid JSON response - <parser
//                   error>", logged with "Raw data:" and the body;
//   refusal:        "<phrase> for <address>: Server returned result=false".
struct ActionBranch
{
    const char *failurePhrase; // "Failed to deactivate direct ethernet"
    const char *statusLine; // verbose, with the HTTP status: "... response - HTTP status:"
    const char *rawLine; // verbose, with the body, unless a network error: "Raw ... data:"
    LogLine networkError;
    LogLine invalidJson;
    LogLine refused;
    // Verbose, with the reply's error code, right after the status line.
    const char *errorLine = nullptr;
    // A device that answers nothing at all has done what was asked.
    bool emptyBodySucceeds = false;
};

// An action answer read once by readActionAnswer(), its lines logged.
struct ActionAnswer
{
    enum Kind {
        NetworkError,
        InvalidJson,
        EmptyBody, // only for a branch whose empty answer succeeds
        Object,
    };

    Kind kind = NetworkError;
    QString message; // the failure message (NetworkError, InvalidJson)
    DeviceAnswer answer;
    const ActionBranch *branch = nullptr;
    QString ipAddress;

    bool failed() const { return kind == NetworkError || kind == InvalidJson; }
    QJsonObject object() const { return answer.object(); }
    // The refusal message of the branch, logged at its level.
    QString refusal() const;
};

ActionAnswer readActionAnswer(QNetworkReply *reply, const QString &ipAddress,
                              const ActionBranch &branch);
