// The request frame: every device request is described by a DeviceRequest,
// sent by sendDeviceRequest and answered through onNetworkReplyFinished, which
// picks the branch by the request's tag. See devicerequest.h for how a family
// adds a request and a branch.
#include "devicediscovery.h"
#include "devicehttpclient.h"
#include "devicerequest.h"
#include "handoff.h"
#include "requesttable.h"

#include "core/loggingcategories.h"

#include <QDebug>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLatin1String>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>

namespace {

const QByteArray UserAgent = QByteArrayLiteral("Vexaro-Discovery/1.0");
// Where the dispatcher leaves the answer it read for a reply's branch.
constexpr char ReadAnswerProperty[] = "deviceAnswer";
// The entry of a request answered by its own handler, by its name.
constexpr char EntryProperty[] = "deviceRequestEntry";

// The device manager's entries of the request table, by their requests' tag:
// looked up for every request a scan sends.
const RequestEntry *managerEntry(const QString &tag)
{
    // Built once, on the first call: each entry named "manager.X" is filed under X, so
    // "manager.reboot" is found by the tag "reboot". The map holds pointers to the table's own
    // entries, not copies.
    static const QHash<QString, const RequestEntry *> byTag = [] {
        static const QString prefix = QStringLiteral("manager.");
        QHash<QString, const RequestEntry *> table;
        for (const RequestEntry &entry : managerRequestEntries()) {
            if (entry.name.startsWith(prefix))
                table.insert(entry.name.mid(prefix.size()), &entry);
        }
        return table;
    }();
    // An unknown tag yields nullptr, which sendDeviceRequest refuses before anything is sent.
    return byTag.value(tag);
}

// A finished reply's answer as it came: the outcome, with the body still to
// be read when it is an answer.
struct ArrivedAnswer
{
    // The outcome, status and error details; readArrivedAnswer later fills in the parsed document
    // or plain text.
    DeviceAnswer answer;
    // Raw bytes, filled only when the outcome is Answer; empty for an oversized or failed reply.
    QByteArray body;
};

// Sorts a finished reply into one of three outcomes, checked in this order: oversized, then
// network error, then a readable answer. An HTTP 404 is reported by the reply as an error, so it
// becomes NetworkError with httpStatus 404. No parsing happens here, so this stays cheap on the
// thread that owns the reply.
ArrivedAnswer takeAnswer(QNetworkReply *reply)
{
    ArrivedAnswer arrived;
    DeviceAnswer &answer = arrived.answer;
    // Read first so that every outcome keeps the status; it is 0 when no HTTP status arrived, for
    // example on a refused connection.
    answer.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The client ends an answer past its cap, so an endless or huge answer
    // cannot grow memory without bound.
    if (DeviceHttpClient::isTooLarge(reply)
        || reply->bytesAvailable() > DeviceAnswer::MaxBodySize) {
        answer.outcome = DeviceAnswer::Unreadable;
        answer.tooLarge = true;
        answer.errorText
            = QStringLiteral("response larger than %1 bytes").arg(DeviceAnswer::MaxBodySize);
        return arrived;
    }
    if (reply->error() != QNetworkReply::NoError) {
        answer.outcome = DeviceAnswer::NetworkError;
        answer.errorText = reply->errorString();
        // Both flags come from the client's own bookkeeping, so a branch can tell a timeout apart
        // from other failures, and a failure before the request went out from one after.
        answer.timedOut = DeviceHttpClient::isTimedOut(reply);
        answer.requestSent = DeviceHttpClient::isRequestSent(reply);
        return arrived;
    }
    // Only this path reads the body, so a failed or oversized reply never has its bytes copied.
    arrived.body = reply->readAll();
    answer.outcome = DeviceAnswer::Answer;
    return arrived;
}

// Reads an arrived answer's body within its entry's bounds; the body, and
// whatever the entry does not keep, go here, on the thread that reads.
DeviceAnswer readArrivedAnswer(ArrivedAnswer arrived, const RequestEntry &entry)
{
    // The arrived answer is taken by value, so its body is released at the end of this call, on
    // the reading thread rather than the caller's.
    DeviceAnswer answer = std::move(arrived.answer);
    if (answer.outcome != DeviceAnswer::Answer)
        return answer;
    // The entry's bounds and named keys decide what of the body is kept. What is cut is recorded
    // in read.cuts, so DeviceAnswer::sent can still report the sizes the device sent.
    const AnswerRead read = readAnswer(arrived.body, entry.bounds, entry.namedKeys);
    answer.outcome
        = read.outcome == AnswerRead::Answer ? DeviceAnswer::Answer : DeviceAnswer::Unreadable;
    answer.errorText = read.errorText;
    // Keeps the excerpt for logging together with the full byte count, so a log line can state the
    // real size.
    answer.body = {read.excerpt.toUtf8(), read.bytes};
    answer.cuts = read.cuts;
    // A JSON array or object becomes the document. Any other body is kept only as trimmed plain
    // text, cut to MaxPlainText.
    if (read.isArray())
        answer.document = QJsonDocument(read.array());
    else if (read.isObject())
        answer.document = QJsonDocument(read.object());
    else
        answer.plainText
            = cutText(QString::fromUtf8(arrived.body).trimmed(), DeviceAnswer::MaxPlainText);
    return answer;
}
const QByteArray JsonContentType = QByteArrayLiteral("application/json");

// Header sets by kind. Standard with a body gives User-Agent and Content-Type. NoContentType gives
// only User-Agent, even with a body. UpdateFamily gives only Content-Type, even without a body.
// Rollback always sends User-Agent, Content-Type and accept. None adds nothing.
void applyHeaders(QNetworkRequest &request, DeviceRequest::Headers headers, bool withBody)
{
    using Headers = DeviceRequest::Headers;
    switch (headers) {
    case Headers::Standard:
    case Headers::NoContentType:
        request.setRawHeader("User-Agent", UserAgent);
        if (withBody && headers == Headers::Standard)
            request.setRawHeader("Content-Type", JsonContentType);
        break;
    case Headers::UpdateFamily:
        request.setHeader(QNetworkRequest::ContentTypeHeader, JsonContentType);
        break;
    case Headers::None:
        break;
    case Headers::Rollback:
        request.setRawHeader("User-Agent", UserAgent);
        request.setHeader(QNetworkRequest::ContentTypeHeader, JsonContentType);
        request.setRawHeader("accept", JsonContentType);
        break;
    }
}

} // namespace

QString normalizedDeviceAddress(const QString &text)
{
    // One pass, and no copy when the text is canonical already: every
    // request of a scan passes here.
    int values[4] = {};
    int parts = 0;
    int digits = 0;
    bool canonical = true;
    for (const QChar c : text) {
        if (c == QLatin1Char('.')) {
            // A dot right after another dot or at the start, or a fourth dot, ends the parse. This
            // also keeps parts at 3 or less, so values[parts] stays inside the array.
            if (digits == 0 || ++parts == 4)
                return QString();
            digits = 0;
            continue;
        }
        if (c.unicode() < '0' || c.unicode() > '9')
            return QString();
        // A leading zero: "010" is read as 10 and written without it.
        if (digits == 1 && values[parts] == 0)
            canonical = false;
        values[parts] = values[parts] * 10 + (c.unicode() - '0');
        // Checked after every digit, so the value can never grow past 255 no matter how many
        // digits follow.
        if (values[parts] > 255)
            return QString();
        ++digits;
    }
    // Catches texts with fewer than four parts and a trailing dot after the fourth part's digits.
    if (parts != 3 || digits == 0)
        return QString();
    if (canonical)
        return text;
    return QStringLiteral("%1.%2.%3.%4")
        .arg(values[0])
        .arg(values[1])
        .arg(values[2])
        .arg(values[3]);
}

// Returns a null QString when the address is usable; callers test isNull, not isEmpty.
QString addressRefusal(const QString &ipAddress)
{
    if (ipAddress.isEmpty())
        return QStringLiteral("Device IP address is empty");
    if (normalizedDeviceAddress(ipAddress).isNull())
        return QStringLiteral("Device IP address is not a valid IPv4 address");
    return QString();
}

QString deviceUrl(const QString &ipAddress, quint16 port, const QString &path)
{
    // Concatenated rather than arg()-chained: a percent-encoded path holds
    // "%2F"-like sequences that a second arg() would replace.
    return QStringLiteral("http://") + ipAddress + QLatin1Char(':') + QString::number(port) + path;
}

QString loggedDeviceText(const QString &text)
{
    // With a bound of M, a longer text keeps its first M characters and gains "... (N
    // characters)", where N is its full length.
    if (text.size() <= MaxLoggedDeviceText)
        return text;
    return text.left(MaxLoggedDeviceText) + QStringLiteral("... (%1 characters)").arg(text.size());
}

QByteArray loggedDeviceText(const QByteArray &bytes)
{
    if (bytes.size() <= MaxLoggedDeviceText)
        return bytes;
    return bytes.left(MaxLoggedDeviceText) + "... (" + QByteArray::number(bytes.size()) + " bytes)";
}

QByteArray loggedDeviceText(const BodyExcerpt &body)
{
    // body.size is the size the device sent, while bytes may already be an excerpt. The suffix is
    // added when either passes the bound, and it always reports the sent size.
    if (body.size <= MaxLoggedDeviceText && body.bytes.size() <= MaxLoggedDeviceText)
        return body.bytes;
    return body.bytes.left(MaxLoggedDeviceText) + "... (" + QByteArray::number(body.size)
        + " bytes)";
}

namespace {

// One UTF-16 unit never takes more than three UTF-8 bytes; a surrogate pair is two units and four
// bytes. So a text with size * 3 within the bound is known to fit without converting it.
bool isOverlongDeviceValue(const QString &value)
{
    // Cheap first: no UTF-8 form of a short text can pass the bound.
    return value.size() * 3 > MaxDeviceValueBytes && value.toUtf8().size() > MaxDeviceValueBytes;
}

} // namespace

bool isValidDeviceValue(const QString &value)
{
    // The two placeholder words are treated like an empty value, so a device that reports them is
    // taken as not having sent a value.
    return !value.isEmpty() && value != QLatin1String("Unknown") && value != QLatin1String("N/A")
        && !isOverlongDeviceValue(value);
}

// Returns true, and logs at debug level, only when the value passes the byte bound; callers then
// drop the value.
bool refuseOverlongDeviceValue(const QString &value, const char *what, const QString &ipAddress)
{
    if (!isOverlongDeviceValue(value))
        return false;
    // The value may be what the answer's reading kept of a longer one: its
    // size says nothing of the device's.
    qCDebug(lcDevices).noquote() << QStringLiteral("Refusing the %1 of %2: more than %3 bytes")
                                        .arg(QLatin1String(what), ipAddress)
                                        .arg(MaxDeviceValueBytes);
    return true;
}

double progressPercent(const QJsonValue &value)
{
    // Only JSON numbers count, clamped to 0..100: 140 gives 100, -5 gives 0, and the string "50"
    // or a missing key gives 0.
    return value.isDouble() ? std::clamp(value.toDouble(), 0.0, 100.0) : 0.0;
}

// Every other factory starts from this one. Fields it does not set, such as port, headers and
// deadline, keep the defaults of the DeviceRequest declaration.
DeviceRequest DeviceRequest::get(const QString &path, const QString &tag, int abortMs)
{
    DeviceRequest request;
    request.method = Method::Get;
    request.path = path;
    request.tag = tag;
    request.abortMs = abortMs;
    return request;
}

// Still a GET, but its body is Empty rather than None, so sendDeviceRequest sends it with a body
// and applyHeaders may add Content-Type.
DeviceRequest DeviceRequest::getWithEmptyBody(const QString &path, const QString &tag, int abortMs)
{
    DeviceRequest request = get(path, tag, abortMs);
    request.body = Body::Empty;
    return request;
}

// A POST with an empty body. Body becomes Empty, not None, so Standard headers still get
// Content-Type.
DeviceRequest DeviceRequest::post(const QString &path, const QString &tag, int abortMs)
{
    DeviceRequest request = get(path, tag, abortMs);
    request.method = Method::Post;
    request.body = Body::Empty;
    return request;
}

// Layered on post(), so the method stays Post and the body switches to Json.
DeviceRequest DeviceRequest::post(const QString &path, const QString &tag, const QJsonObject &json,
                                  int abortMs)
{
    DeviceRequest request = post(path, tag, abortMs);
    request.body = Body::Json;
    request.json = json;
    return request;
}

DeviceRequest DeviceRequest::put(const QString &path, const QString &tag, const QJsonObject &json,
                                 int abortMs)
{
    // Built as a JSON POST and then only the method is changed, so a PUT always carries a JSON
    // body.
    DeviceRequest request = post(path, tag, json, abortMs);
    request.method = Method::Put;
    return request;
}

// The builder setters return *this, so calls chain, for example post(...).onPort(p).uncounted().
DeviceRequest &DeviceRequest::onPort(quint16 newPort)
{
    port = newPort;
    return *this;
}

DeviceRequest &DeviceRequest::withHeaders(Headers newHeaders)
{
    headers = newHeaders;
    return *this;
}

DeviceRequest &DeviceRequest::withExtra(const QByteArray &name, const QVariant &value)
{
    extras.append({name, value});
    return *this;
}

DeviceRequest &DeviceRequest::withAbortWarning(const QString &warning)
{
    abortWarning = warning;
    return *this;
}

DeviceRequest &DeviceRequest::withDeadline(int newDeadlineMs)
{
    deadlineMs = newDeadlineMs;
    return *this;
}

// An uncounted request neither raises pendingRequests when it is sent nor lowers it when it is
// answered.
DeviceRequest &DeviceRequest::uncounted()
{
    counted = false;
    return *this;
}

// Marks the request as one that abortScanRequests ends. It must stay dispatched, as the assertion
// in sendDeviceRequest requires.
DeviceRequest &DeviceRequest::asScanRequest()
{
    isScanRequest = true;
    return *this;
}

DeviceRequest &DeviceRequest::answeredByOwnHandler()
{
    // Without dispatch, no finished handler is connected and no labels are kept. The caller reads
    // the reply with readDeviceAnswer, which uses the entry name stored on the reply.
    dispatched = false;
    return *this;
}

bool DeviceAnswer::result() const
{
    // False when "result" is missing or is not a boolean.
    return object().value(QStringLiteral("result")).toBool(false);
}

bool DeviceAnswer::refused() const
{
    const QJsonObject answer = object();
    const QJsonValue result = answer.value(QStringLiteral("result"));
    const QJsonValue success = answer.value(QStringLiteral("success"));
    // Example: {"result":false} is refused. {"result":false,"success":true} is not refused, and
    // neither is {"result":false,"success":"done"}, because any non-empty success string counts as
    // a yes. {} is not refused either.
    const bool saysNo = result == QJsonValue(false) || success == QJsonValue(false);
    // An answer at odds with itself is read the way its family reads it.
    const bool saysYes = result == QJsonValue(true) || success == QJsonValue(true)
        || !success.toString().isEmpty();
    return saysNo && !saysYes;
}

QString DeviceAnswer::progressRefusalReason() const
{
    const QString reason = object()
                               .value(QStringLiteral("payload"))
                               .toObject()
                               .value(QStringLiteral("message"))
                               .toString();
    // A blank payload message falls back to the top-level message, and then to the fixed text of
    // refusalReason.
    return reason.trimmed().isEmpty() ? refusalReason() : reason;
}

qsizetype DeviceAnswer::sent(const QString &pointer, qsizetype kept) const
{
    const auto found = cuts.constFind(pointer);
    // cuts maps a JSON pointer to the size the device sent for that value. Example: with cuts
    // {"/log": 50000}, sent("/log", 4096) gives 50000, while a value that was not cut gives back
    // kept.
    return found == cuts.constEnd() ? kept : found->toLongLong();
}

QString DeviceAnswer::refusalReason() const
{
    const QString message = object().value(QStringLiteral("message")).toString();
    return message.trimmed().isEmpty() ? QStringLiteral("Server returned result=false") : message;
}

QDebug deviceLog(const QLoggingCategory &category, QtMsgType type)
{
    // Critical and fatal messages, and any other type, all go out as critical, so this stream
    // never ends the program.
    switch (type) {
    case QtDebugMsg:
        return QMessageLogger().debug(category);
    case QtInfoMsg:
        return QMessageLogger().info(category);
    case QtWarningMsg:
        return QMessageLogger().warning(category);
    default:
        return QMessageLogger().critical(category);
    }
}

DeviceAnswer readDeviceAnswer(QNetworkReply *reply)
{
    // A dispatched reply carries the answer already read off-thread; deliverAnswer sets it before
    // the branch runs.
    const QVariant read = reply->property(ReadAnswerProperty);
    if (read.isValid())
        return read.value<DeviceAnswer>();
    // A reply answered by its own handler is read here, on the calling thread, using the entry
    // name that sendDeviceRequest stored on it.
    const RequestEntry *entry = requestEntry(reply->property(EntryProperty).toString());
    Q_ASSERT(entry);
    return readArrivedAnswer(takeAnswer(reply), *entry);
}

namespace {

void writeLogLine(const LogLine &line, const QString &text, const BodyExcerpt *rawBody = nullptr)
{
    // The category is checked before the stream is built, so the body excerpt is never formatted
    // when nothing would be written.
    const QLoggingCategory &category = line.verboseOnly ? lcDevicesVerbose() : lcDevices();
    if (!category.isEnabled(line.type))
        return;
    QDebug stream = deviceLog(category, line.type);
    stream << text;
    if (rawBody)
        stream << "Raw data:" << loggedDeviceText(*rawBody);
}

} // namespace

// Sorts an answer into four kinds, tested in this order: network error, empty body when the branch
// allows one, anything that is not a JSON object, and finally an object. Only the first and third
// kinds get a message and a log line.
ActionAnswer readActionAnswer(QNetworkReply *reply, const QString &ipAddress,
                              const ActionBranch &branch)
{
    ActionAnswer action;
    action.branch = &branch;
    action.ipAddress = ipAddress;
    action.answer = readDeviceAnswer(reply);
    const DeviceAnswer &answer = action.answer;
    const QString phrase = QLatin1String(branch.failurePhrase);

    qCDebug(lcDevicesVerbose) << branch.statusLine << answer.httpStatus;
    if (branch.errorLine)
        qCDebug(lcDevicesVerbose) << branch.errorLine << reply->error();
    if (answer.outcome != DeviceAnswer::NetworkError)
        qCDebug(lcDevicesVerbose) << branch.rawLine << loggedDeviceText(answer.body);

    if (answer.outcome == DeviceAnswer::NetworkError) {
        action.kind = ActionAnswer::NetworkError;
        action.message = QStringLiteral("%1 for %2: Network error - %3")
                             .arg(phrase, ipAddress, answer.errorText);
        writeLogLine(branch.networkError, action.message);
        if (answer.httpStatus != 0)
            action.message += QStringLiteral(" (HTTP %1)").arg(answer.httpStatus);
    } else if (branch.emptyBodySucceeds && answer.isEmptyBody()) {
        action.kind = ActionAnswer::EmptyBody;
    } else if (!answer.isObject()) {
        action.kind = ActionAnswer::InvalidJson;
        action.message = QStringLiteral("%1 for %2: Invalid JSON response - %3")
                             .arg(phrase, ipAddress, answer.errorText);
        writeLogLine(branch.invalidJson, action.message, &answer.body);
    } else {
        action.kind = ActionAnswer::Object;
    }
    return action;
}

// branch is set by readActionAnswer, so this works only on answers built there and only while
// their branch object lives.
QString ActionAnswer::refusal() const
{
    const QString message = QStringLiteral("%1 for %2: Server returned result=false")
                                .arg(QLatin1String(branch->failurePhrase), ipAddress);
    writeLogLine(branch->refused, message);
    return message;
}

QString DeviceDiscovery::deviceApiUrl(const QString &ipAddress, const QString &path)
{
    return deviceUrl(ipAddress, DeviceRequest::ManagementPort, path);
}

QNetworkReply *DeviceDiscovery::sendDeviceRequest(const QString &ipAddress,
                                                  const DeviceRequest &request)
{
    const QString address = normalizedDeviceAddress(ipAddress);
    if (address.isNull()) {
        qCWarning(lcDevices)
            << "Refusing device request to an address that is not dotted-decimal IPv4:"
            << ipAddress;
        return nullptr;
    }
    // An empty URL covers both a path without a leading '/' and a path that does not parse;
    // requestUrl returns an empty URL for each.
    const QUrl url = requestUrl(address, request);
    if (url.isEmpty()) {
        qCWarning(lcDevices) << "Refusing device request with a malformed path:" << request.path;
        return nullptr;
    }

    // Indexed by the Method value, so this array follows the enum's order: Get, Post, Put.
    static const QByteArray verbs[] = {"GET", "POST", "PUT"};
    const QByteArray &verb = verbs[int(request.method)];
    const RequestEntry *entry = managerEntry(request.tag);
    // The tag, verb, port and path must all match one table entry. A request the table does not
    // describe is never sent.
    if (!entry || !entry->matches(verb, request.port, request.path)) {
        qCWarning(lcDevices) << "Refusing a device request that the request table does not list:"
                             << request.tag << verb << request.port << request.path;
        return nullptr;
    }

    QNetworkRequest networkRequest(url);
    const bool withBody = request.body != DeviceRequest::Body::None;
    applyHeaders(networkRequest, request.headers, withBody);
    // Only a Json body is serialized; Empty and None both send no bytes, and withBody alone tells
    // the client whether to send a body.
    const QByteArray payload = request.body == DeviceRequest::Body::Json
        ? QJsonDocument(request.json).toJson(QJsonDocument::Indented)
        : QByteArray();

    DeviceHttpClient::Limits limits;
    limits.maxBodyBytes = DeviceAnswer::MaxBodySize;
    // A redirect is followed only to a verb, port and path that the same entry allows. The lambda
    // holds a pointer to the entry itself.
    limits.mayFollow = [entry](const QByteArray &verb, quint16 port, const QString &path) {
        return entry->matches(verb, port, path);
    };
    limits.deadlineMs = request.deadlineMs;
    // The client's stall bound ends a request that no abort timer ends; one
    // that has its timer needs no second (and a package installation may be
    // silent for longer than the bound).
    if (request.abortMs != DeviceRequest::NoAbort) {
        limits.stallMs = 0;
        limits.abortMs = request.abortMs;
        limits.abortWarning = request.abortWarning;
    }
    // Failed checks above return nullptr before this point, so a refused request is never counted
    // and never labelled.
    QNetworkReply *reply = m_networkManager->send(networkRequest, verb, payload, withBody, limits);

    // Only the dispatcher ends a request's labels, so a scan request is
    // always a dispatched one.
    Q_ASSERT(request.dispatched || !request.isScanRequest);
    if (request.dispatched) {
        // The labels are what onNetworkReplyFinished, abortScanRequests and deliverAnswer look up;
        // a reply without labels is ignored by all three.
        ReplyLabels labels {address, request.tag, entry, request.isScanRequest, request.counted};
        if (entry->answers == RequestEntry::Answers::LatestOnly) {
            // Only LatestOnly entries get a serial; serial 0 means no ordering, which
            // closeAnswerOrder always lets through. open counts this address and tag's requests
            // still in flight.
            labels.serial = ++m_requestSerial;
            ++m_answerOrder[{address, request.tag}].open;
        }
        m_replyLabels.insert(reply, labels);
        // Extras become dynamic properties of the reply, where a branch can read them back when
        // the answer arrives.
        for (const auto &[name, value] : request.extras)
            reply->setProperty(name.constData(), value);
    }
    // Lowered again in deliverAnswer, only for counted labels.
    if (request.counted)
        ++pendingRequests;
    if (request.dispatched)
        connect(reply, &QNetworkReply::finished, this, &DeviceDiscovery::onNetworkReplyFinished);
    else
        reply->setProperty(EntryProperty, entry->name);
    return reply;
}

// Returns an empty URL when the path lacks a leading '/' or does not parse with this host.
// Otherwise it returns a copy of the cached template with the real address as its host.
QUrl DeviceDiscovery::requestUrl(const QString &address, const DeviceRequest &request)
{
    if (!request.path.startsWith(QLatin1Char('/')))
        return QUrl();
    // A canonical IPv4 address is a host name of its own whatever the path
    // behind it, so a path that makes a sound address with one host makes
    // one with every host. Each port and path is parsed once, with a
    // stand-in host, and a request's address then only takes its own.
    // Paths that carry a value (a name, a folder) rarely come twice: a bound
    // keeps them from piling up.
    constexpr qsizetype MaxTemplates = 64;
    const QPair<quint16, QString> key(request.port, request.path);
    auto found = m_urlTemplates.constFind(key);
    if (found == m_urlTemplates.constEnd()) {
        static const QString standIn = QStringLiteral("0.0.0.0");
        QUrl parsed(deviceUrl(standIn, request.port, request.path));
        // A path that makes the parser see another host, or an invalid URL, is cached as an empty
        // URL, so later uses are refused without parsing again.
        if (!parsed.isValid() || parsed.host() != standIn)
            parsed = QUrl();
        // Reaching the bound empties the whole cache rather than removing one entry; the next
        // requests simply parse again.
        if (m_urlTemplates.size() >= MaxTemplates)
            m_urlTemplates.clear();
        found = m_urlTemplates.insert(key, parsed);
    }
    if (found->isEmpty())
        return QUrl();
    QUrl url = *found;
    url.setHost(address);
    return url;
}

// Ends every labelled scan request. Each one loses its labels and its place in the answer order,
// and the ones still running are aborted. A reply that has finished but waits in the reading queue
// is not aborted: readNextAnswer and deliverAnswer find its labels gone and only release it.
void DeviceDiscovery::abortScanRequests()
{
    QList<QNetworkReply *> running;
    for (auto it = m_replyLabels.begin(); it != m_replyLabels.end();) {
        if (!it.value().scanRequest) {
            ++it;
            continue;
        }
        auto *reply = const_cast<QNetworkReply *>(it.key());
        // Closed as unanswered: the open count drops, but delivered does not move.
        closeAnswerOrder(it.value(), false);
        it = m_replyLabels.erase(it);
        // One whose answer is being read ends as that reading does, which
        // finds its labels gone.
        if (reply->isRunning())
            running.append(reply);
    }
    for (QNetworkReply *reply : std::as_const(running)) {
        // Only this object's own connections go: the reply's link to the
        // network layer must stay, or the abort never reaches the socket and
        // the dead request holds its connection to the device.
        QObject::disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

// Returns whether an answer may be delivered. Example: requests with serials 5 and 6 make open 2.
// Serial 6 answers first: 6 > 0, so delivered becomes 6, open becomes 1, and it is delivered. Then
// serial 5 answers: 5 > 6 is false, open becomes 0 and the record is erased, so the answer is
// dropped.
bool DeviceDiscovery::closeAnswerOrder(const ReplyLabels &labels, bool answered)
{
    if (labels.serial == 0)
        return true;
    const auto order = m_answerOrder.find({labels.ipAddress, labels.tag});
    if (order == m_answerOrder.end())
        return true;
    // For an unanswered close the result is worked out but ignored by callers; only the open count
    // matters then.
    const bool latest = labels.serial > order->delivered;
    if (answered && latest)
        order->delivered = labels.serial;
    // An address and tag with nothing on its way is forgotten: serials only
    // grow, so the next request is the latest again.
    if (--order->open <= 0)
        m_answerOrder.erase(order);
    return latest;
}

void DeviceDiscovery::reportActionResult(ActionResultSignal resultSignal, const QString &ipAddress,
                                         bool success, const QString &message)
{
    // The signal is chosen by the caller as a pointer to a member, and the status is set only
    // after listeners have had the signal.
    emit(this->*resultSignal)(ipAddress, success, message);
    setOutcomeStatus(ipAddress, message);
}

void DeviceDiscovery::onNetworkReplyFinished()
{
    // Only labelled, dispatched replies are handled. A reply whose labels a scan stop removed
    // returns here untouched.
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    const auto found = m_replyLabels.constFind(reply);
    if (found == m_replyLabels.constEnd())
        return;
    const ReplyLabels &labels = *found;
    // The body is taken here, where the reply lives; it is parsed, and cut
    // to what its request declares, on a worker thread: a long answer held
    // the window for as long as its parse and its layout took.
    ArrivedAnswer arrived = takeAnswer(reply);
    DeviceReadings &readings = m_readings[labels.ipAddress];
    ArrivingAnswer arriving;
    arriving.reply = reply;
    // Ids rise with each arrival, so the queue's order is the order in which replies finished for
    // this address.
    arriving.id = ++m_lastArrival;
    // A failed or oversized reply has no body to parse, so it is ready at once and never goes to a
    // worker.
    arriving.read = arrived.answer.outcome != DeviceAnswer::Answer;
    arriving.body = std::move(arrived.body);
    arriving.answer = std::move(arrived.answer);
    readings.answers.push_back(std::move(arriving));
    const QString ipAddress = labels.ipAddress;
    // A read is started before delivery, so an answer that is already ready but sits behind unread
    // ones does not hold up the next parse.
    readNextAnswer(ipAddress);
    deliverReadAnswers(ipAddress);
}

// Runs at most one off-thread read per address at a time: reading holds the id being read, and 0
// when none. It starts the oldest answer that is neither read nor ended.
void DeviceDiscovery::readNextAnswer(const QString &ipAddress)
{
    const auto found = m_readings.find(ipAddress);
    if (found == m_readings.end() || found->reading)
        return;
    for (ArrivingAnswer &waiting : found->answers) {
        if (waiting.read || waiting.ended)
            continue;
        const auto labels = m_replyLabels.constFind(waiting.reply);
        if (labels == m_replyLabels.constEnd()) {
            // A scan stop ended it: there is nothing to read it for.
            waiting.ended = true;
            continue;
        }
        const quint64 id = waiting.id;
        found->reading = id;
        ArrivedAnswer arrived {std::move(waiting.answer), std::move(waiting.body)};
        // The first callback runs on the reader pool and gets only copies: the answer, the entry
        // pointer and the address. If m_beforeReading is set, it is called first with the address.
        // The second callback receives the DeviceAnswer and writes it back by id.
        handOff(
            answerReaderPool(), this,
            [arrived = std::move(arrived), entry = labels->entry, ipAddress,
             hold = m_beforeReading]() mutable {
                if (hold)
                    hold(ipAddress);
                return readArrivedAnswer(std::move(arrived), *entry);
            },
            [this, ipAddress, id](const DeviceAnswer &answer) {
                const auto readings = m_readings.find(ipAddress);
                // A result this object no longer waits for is dropped: the address's queue is
                // gone, or another read has taken its place.
                if (readings == m_readings.end() || readings->reading != id)
                    return;
                readings->reading = 0;
                for (ArrivingAnswer &waiting : readings->answers) {
                    if (waiting.id == id) {
                        waiting.answer = answer;
                        waiting.read = true;
                        break;
                    }
                }
                readNextAnswer(ipAddress);
                deliverReadAnswers(ipAddress);
            });
        return;
    }
}

// Delivers answers strictly from the front of the queue. Example: with A read, B still being read
// and C read, only A goes out now; C waits until B's read returns. The address's record is erased
// once its queue is empty and no read is running.
void DeviceDiscovery::deliverReadAnswers(const QString &ipAddress)
{
    for (;;) {
        // Looked up anew each time: a branch may send, end or forget
        // requests of this very address.
        const auto found = m_readings.find(ipAddress);
        if (found == m_readings.end())
            return;
        if (found->answers.empty()) {
            if (!found->reading)
                m_readings.erase(found);
            return;
        }
        ArrivingAnswer &front = found->answers.front();
        if (!front.ended && !front.read)
            return;
        // Moved out and popped before delivery, because the branch may change this queue and
        // invalidate front.
        ArrivingAnswer answer = std::move(front);
        found->answers.pop_front();
        // An ended answer is passed as null, so deliverAnswer only releases it and closes its
        // order.
        deliverAnswer(answer.reply, answer.ended ? nullptr : &answer.answer);
        readNextAnswer(ipAddress);
    }
}

void DeviceDiscovery::deliverAnswer(QNetworkReply *reply, const DeviceAnswer *answer)
{
    // The branch runs before the reply goes, and never keeps it.
    reply->deleteLater();
    const auto found = m_replyLabels.constFind(reply);
    if (found == m_replyLabels.constEnd())
        return;
    // Copied, because the erase on the next line would leave a reference dangling.
    const ReplyLabels labels = *found;
    m_replyLabels.erase(found);
    // The > 0 test keeps the counter from going below zero.
    if (labels.counted && pendingRequests > 0)
        --pendingRequests;
    if (!answer) {
        closeAnswerOrder(labels, false);
        return;
    }
    // For a LatestOnly tag, an answer older than one already delivered is dropped here, before any
    // branch sees it.
    if (!closeAnswerOrder(labels, true)) {
        qCDebug(lcDevicesVerbose) << "Dropping the answer of an earlier" << labels.tag
                                  << "request for" << labels.ipAddress
                                  << "- a later one has answered";
        return;
    }
    // Stored on the reply so that readDeviceAnswer, called by the branch, gets this answer back
    // instead of reading the reply again.
    reply->setProperty(ReadAnswerProperty, QVariant::fromValue(*answer));
    const QString &ipAddress = labels.ipAddress;
    const QString &tag = labels.tag;

    using Handler = void (DeviceDiscovery::*)(QNetworkReply *, const QString &);
    struct Branch
    {
        const char *tag;
        Handler handler;
    };
    // Compared in this order, the first equal tag wins; anything else is a
    // verification answer.
    static const Branch branches[] = {
        {"software_upgradable_check", &DeviceDiscovery::handleSoftwareUpgradableCheckReply},
        {"software_upgrade", &DeviceDiscovery::onSoftwareUpdateStartReply},
        {"software_progress", &DeviceDiscovery::onSoftwareProgressReply},
        {"delta_apply", &DeviceDiscovery::handleDeltaApplyReply},
        {"update_hotspot_interface", &DeviceDiscovery::handleUpdateHotspotInterfaceReply},
        {"get_hotspot_interface", &DeviceDiscovery::handleGetHotspotInterfaceReply},
        {"rollback_apply", &DeviceDiscovery::handleRollbackApplyReply},
        {"status_check", &DeviceDiscovery::handleStatusCheckReply},
        {"delta_progress", &DeviceDiscovery::handleDeltaProgressReply},
        {"delta_status", &DeviceDiscovery::handleDeltaStatusReply},
        {"get_external_storage", &DeviceDiscovery::handleGetExternalStorageReply},
        {"get_network_interfaces", &DeviceDiscovery::handleGetNetworkInterfacesReply},
        {"factory_reset", &DeviceDiscovery::handleFactoryResetReply},
        {"halvane_reset_phase0", &DeviceDiscovery::handleHalvaneResetPhase0Reply},
        {"halvane_reset_phase1", &DeviceDiscovery::handleHalvaneResetPhase1Reply},
        {"halvane_reset_phase2", &DeviceDiscovery::handleHalvaneResetPhase2Reply},
        {"halvane_regeneration_progress", &DeviceDiscovery::handleHalvaneRegenerationProgressReply},
        {"network_reset", &DeviceDiscovery::handleNetworkResetReply},
        {"reboot", &DeviceDiscovery::handleRebootReply},
        {"shutdown", &DeviceDiscovery::handleShutdownReply},
        {"get_pictures_directory", &DeviceDiscovery::handleGetPicturesDirectoryReply},
        {"update_pictures_directory", &DeviceDiscovery::handleUpdatePicturesDirectoryReply},
        {"check_before_release_update", &DeviceDiscovery::handleCheckBeforeReleaseUpdateReply},
        {"install_flatpak_app", &DeviceDiscovery::handleInstallFlatpakAppReply},
        {"flatpak_progress", &DeviceDiscovery::handleFlatpakProgressReply},
        {"get_release_type", &DeviceDiscovery::handleGetReleaseTypeReply},
        {"update_release_type", &DeviceDiscovery::handleUpdateReleaseTypeReply},
        {"update_hostname", &DeviceDiscovery::handleUpdateHostnameReply},
        {"activate_direct_ethernet", &DeviceDiscovery::handleActivateDirectEthernetReply},
        {"remote_support_status", &DeviceDiscovery::handleRemoteSupportStatusReply},
        {"remote_support_get_id", &DeviceDiscovery::handleRemoteSupportGetIdReply},
        {"remote_support_fetch_id", &DeviceDiscovery::handleRemoteSupportFetchIdReply},
        {"remote_support_enable", &DeviceDiscovery::handleRemoteSupportEnableReply},
        {"remote_support_start", &DeviceDiscovery::handleRemoteSupportStartReply},
        {"remote_support_set_password", &DeviceDiscovery::handleRemoteSupportSetPasswordReply},
        {"remote_support_stop", &DeviceDiscovery::handleRemoteSupportStopReply},
        {"remote_support_disable", &DeviceDiscovery::handleRemoteSupportDisableReply},
        {"deactivate_direct_ethernet", &DeviceDiscovery::handleDeactivateDirectEthernetReply},
    };

    // A linear scan in table order; the tag must match exactly.
    for (const Branch &branch : branches) {
        if (tag == QLatin1String(branch.tag)) {
            (this->*branch.handler)(reply, ipAddress);
            return;
        }
    }
    // Any tag not in the table, including an empty one, goes to the verification handler, which
    // also receives the tag.
    handleVerificationReply(reply, ipAddress, tag);
}

// Returns an empty QString on failure, after emitting the result signal with success false: with
// an empty address for a bad index, or with the address and the refusal text for a bad address.
// The address is returned as stored; sendDeviceRequest normalizes it later.
QString DeviceDiscovery::operationAddress(int deviceIndex, ActionResultSignal resultSignal)
{
    if (deviceIndex < 0 || deviceIndex >= m_devices.size()) {
        emit(this->*resultSignal)(QString(), false, QStringLiteral("Invalid device index"));
        return QString();
    }
    const QString ipAddress = m_devices.at(deviceIndex).ipAddress();
    const QString refusal = addressRefusal(ipAddress);
    if (!refusal.isNull()) {
        emit(this->*resultSignal)(ipAddress, false, refusal);
        return QString();
    }
    return ipAddress;
}

// Unlike operationAddress, this only logs and emits nothing. An empty stored address is logged but
// still returned, and the address format is not checked here.
QString DeviceDiscovery::queryAddress(int deviceIndex, const char *invalidIndexWarning) const
{
    if (deviceIndex < 0 || deviceIndex >= m_devices.size()) {
        qCWarning(lcDevices) << invalidIndexWarning << deviceIndex;
        return QString();
    }
    const QString ipAddress = m_devices.at(deviceIndex).ipAddress();
    if (ipAddress.isEmpty())
        qCWarning(lcDevices) << "Device IP address is empty";
    return ipAddress;
}
