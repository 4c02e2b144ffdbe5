// The request frame of the device manager against fake devices: what goes on
// the wire, how answers are read and worded, the abort timers, the pending
// count, reply deletion, strict addresses and what stopping a scan stops.
#include "common/netnsguard.h"
#include "common/waits.h"
#include "core/timing.h"
#include "devicetestbed.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

// Registers DeviceRequest as a meta type so QTest can use it as the type of a data column, as
// requestShapes_data and unlistedRequestsAreNotSent_data do.
Q_DECLARE_METATYPE(DeviceRequest)

namespace {

// Waits for a reply sent with answeredByOwnHandler to end by itself.
bool finishes(QNetworkReply *reply)
{
    // The spy is set up before the check, so no finish is missed: a reply that has already ended
    // is caught by isFinished() and one still to end by the spy. The result is false only if ten
    // seconds pass with no finished signal.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    return reply->isFinished() || finished.wait(10000);
}

// Builds a handler whose JSON body is exactly size bytes long. The 25-byte head and the 2-byte
// tail leave size - 27 bytes of padding, so 3 * 1024 * 1024 gives 3145701 'x' bytes and 300000
// gives 299973.
FakeDevice::Handler jsonOfSize(int size)
{
    // The size is captured by value, so the handler stays valid after this function returns, as
    // the fake device needs.
    return [size](const RecordedRequest &) {
        QByteArray body = R"({"hostname":"big","pad":")";
        body += QByteArray(size - body.size() - 2, 'x');
        body += "\"}";
        return FakeReply {200, body, "application/json"};
    };
}

// Abort intervals far longer than any wait of a test: a request that ends
// within the wait was ended by what the test did, never by its deadline.
constexpr double LongIntervals = 100.0;

} // namespace

// Each test starts its own fake devices and its own DeviceDiscovery. It drives the manager through
// DeviceDiscoveryProbe or its public slots, then checks what the fake recorded and what the
// manager reports.
class tst_DeviceRequests : public QObject
{
    Q_OBJECT

private slots:
    // Every interval is shrunk by TestScale for the whole run. Tests that switch to LongIntervals
    // set TestScale again before they end, and cleanupTestCase restores the real scale of 1.0.
    void initTestCase() { Timing::setScale(TestScale); }
    void cleanupTestCase() { Timing::setScale(1.0); }

    // Each row pairs a request with what the fake device must record for it: the method, the port,
    // whether the User-Agent is ours, the Content-Type, the accept header and the body.
    void requestShapes_data()
    {
        using H = DeviceRequest::Headers;
        QTest::addColumn<DeviceRequest>("request");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("ourUserAgent");
        QTest::addColumn<QByteArray>("contentType"); // null: none
        QTest::addColumn<QByteArray>("accept"); // null: not ours
        QTest::addColumn<QByteArray>("body");

        const QJsonObject json {{QStringLiteral("operation"), QStringLiteral("restart")},
                                {QStringLiteral("service"), QStringLiteral("halvane")}};
        // JSON bodies go on the wire in Indented form, so the expected body is serialized the same
        // way to compare byte for byte.
        const QByteArray indented = QJsonDocument(json).toJson(QJsonDocument::Indented);
        const QByteArray appJson("application/json");

        // The management port is 8624. Only onPort(WebPort) moves a request to 3000, as in the
        // reset row below.
        QTest::newRow("standard GET")
            << DeviceRequest::get(QStringLiteral("/api/info/model"), QStringLiteral("model"), 10000)
            << QByteArray("GET") << 8624 << true << QByteArray() << QByteArray() << QByteArray();
        // A POST without a JSON body still carries an application/json Content-Type, and its
        // recorded body is empty.
        QTest::newRow("standard POST, empty body")
            << DeviceRequest::post(QStringLiteral("/api/system/reboot"), QStringLiteral("reboot"),
                                   15000)
            << QByteArray("POST") << 8624 << true << appJson << QByteArray() << QByteArray("");
        QTest::newRow("standard POST, JSON body")
            << DeviceRequest::post(QStringLiteral("/api/service"),
                                   QStringLiteral("halvane_reset_phase1"), json, 15000)
            << QByteArray("POST") << 8624 << true << appJson << QByteArray() << indented;
        QTest::newRow("standard PUT, JSON body")
            << DeviceRequest::put(QStringLiteral("/api/flatpak/default"),
                                  QStringLiteral("update_release_type"), json, 10000)
            << QByteArray("PUT") << 8624 << true << appJson << QByteArray() << indented;
        // A GET that still declares application/json, sent to the web port.
        QTest::newRow("GET with empty body on the web port")
            << DeviceRequest::getWithEmptyBody(QStringLiteral("/reset"),
                                               QStringLiteral("halvane_reset_phase0"), 15000)
                   .onPort(DeviceRequest::WebPort)
            << QByteArray("GET") << 3000 << true << appJson << QByteArray() << QByteArray();
        // The UpdateFamily headers drop our User-Agent but keep the JSON Content-Type.
        QTest::newRow("update family GET")
            << DeviceRequest::get(QStringLiteral("/api/software/upgradable?force_check=true"),
                                  QStringLiteral("software_upgradable_check"), 30000)
                   .withHeaders(H::UpdateFamily)
            << QByteArray("GET") << 8624 << false << appJson << QByteArray() << QByteArray();
        // With H::None neither our User-Agent nor a Content-Type is sent.
        QTest::newRow("no headers")
            << DeviceRequest::get(QStringLiteral("/api/software/delta/status"),
                                  QStringLiteral("delta_status"), 10000)
                   .withHeaders(H::None)
            << QByteArray("GET") << 8624 << false << QByteArray() << QByteArray() << QByteArray();
        // Rollback is the only header set in these rows that adds an accept header of
        // application/json.
        QTest::newRow("rollback") << DeviceRequest::post(
                                         QStringLiteral("/api/software/delta/rollback"),
                                         QStringLiteral("rollback_apply"), json, 30000)
                                         .withHeaders(H::Rollback)
                                  << QByteArray("POST") << 8624 << true << appJson << appJson
                                  << indented;
        // NoContentType keeps our User-Agent but leaves out the Content-Type, though this is a
        // POST.
        QTest::newRow("hotspot switch: a POST without Content-Type")
            << DeviceRequest::post(QStringLiteral("/api/system/hotspot_interface/wlan1"),
                                   QStringLiteral("update_hotspot_interface"), 10000)
                   .withHeaders(H::NoContentType)
            << QByteArray("POST") << 8624 << true << QByteArray() << QByteArray() << QByteArray("");
    }

    void requestShapes()
    {
        QFETCH(DeviceRequest, request);
        QFETCH(QByteArray, method);
        QFETCH(int, port);
        QFETCH(bool, ourUserAgent);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, accept);
        QFETCH(QByteArray, body);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        DeviceDiscovery manager;
        // A non-null reply means the request table accepted the request.
        // unlistedRequestsAreNotSent covers the null case.
        QVERIFY(DeviceDiscoveryProbe::send(manager, fake->address(), request));
        // A chain's first request may be followed by the next: only the
        // first is looked at.
        QTRY_VERIFY(!fake->requests().isEmpty());

        const RecordedRequest recorded = fake->requests().at(0);
        QCOMPARE(recorded.method, method);
        QCOMPARE(int(recorded.port), port);
        const QString pathAndQuery
            = recorded.path + (recorded.query.isEmpty() ? QString() : '?' + recorded.query);
        QCOMPARE(pathAndQuery, request.path);
        // Comparing to the bool checks both ways: rows marked true need exactly our agent string,
        // and rows marked false need any other agent or none.
        QCOMPARE(recorded.header("User-Agent") == "Vexaro-Discovery/1.0", ourUserAgent);
        // A null column means the header must be absent, not just empty.
        if (contentType.isNull())
            QVERIFY(!recorded.hasHeader("Content-Type"));
        else
            QCOMPARE(recorded.header("Content-Type"), contentType);
        // A null accept column is not checked at all. The Rollback row is the only one that sets
        // it.
        if (!accept.isNull())
            QCOMPARE(recorded.header("accept"), accept);
        QCOMPARE(recorded.body, body);

        // The whole head, in its order: nothing of a cookie, no compression
        // asked for, and the connection ends with the answer.
        QList<QByteArray> expected {"Host"};
        if (ourUserAgent)
            expected << "User-Agent";
        if (!contentType.isNull())
            expected << "Content-Type";
        if (!accept.isNull())
            expected << "accept";
        // Content-Length is expected whenever the request's body kind is not None, even when that
        // body has no bytes.
        if (request.body != DeviceRequest::Body::None)
            expected << "Content-Length";
        expected << "Connection";
        QList<QByteArray> names;
        for (const auto &[name, value] : recorded.headers)
            names << name;
        QCOMPARE(names, expected);
        // Host carries the port too, for example the fake's address followed by ":3000" for the
        // web-port row.
        QCOMPARE(recorded.header("Host"),
                 fake->address().toLatin1() + ':' + QByteArray::number(port));
        QCOMPARE(recorded.header("Connection"), QByteArray("close"));
        // The test ends only after the manager has no reply left, so none is still open when
        // manager and fake are destroyed.
        QTRY_VERIFY(allRepliesDone(manager));
    }

    // A request goes out only as its entry of the request table gives it.
    void unlistedRequestsAreNotSent_data()
    {
        // Each row differs from the listed GET of /api/info/model, tagged "model", in exactly one
        // respect.
        QTest::addColumn<DeviceRequest>("request");

        const QString model = QStringLiteral("/api/info/model");
        QTest::newRow("no entry") << DeviceRequest::get(model, QStringLiteral("no_such_tag"),
                                                        10000);
        QTest::newRow("another path") << DeviceRequest::get(QStringLiteral("/api/info/version"),
                                                            QStringLiteral("model"), 10000);
        QTest::newRow("another method")
            << DeviceRequest::post(model, QStringLiteral("model"), 10000);
        QTest::newRow("another port") << DeviceRequest::get(model, QStringLiteral("model"), 10000)
                                             .onPort(DeviceRequest::WebPort);
        // The hostname path ends in a slash with nothing after it, so the value the path should
        // carry is missing.
        QTest::newRow("no value for the path's value") << DeviceRequest::post(
            QStringLiteral("/api/info/hostname/"), QStringLiteral("update_hostname"), 10000);
    }

    void unlistedRequestsAreNotSent()
    {
        QFETCH(DeviceRequest, request);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        DeviceDiscovery manager;
        // The expected warning is registered before the call that emits it. QTest also fails the
        // test if the warning never comes.
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(
                QStringLiteral("^Refusing a device request that the request table does not list")));
        // A refused request yields no reply and leaves the pending count at zero.
        QCOMPARE(DeviceDiscoveryProbe::send(manager, fake->address(), request), nullptr);
        QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 0);
        // A listed request behind it reaches the device alone.
        QVERIFY(DeviceDiscoveryProbe::send(
            manager, fake->address(),
            DeviceRequest::get(QStringLiteral("/api/info/model"), QStringLiteral("model"), 10000)));
        QTRY_VERIFY(allRepliesDone(manager));
        QCOMPARE(fake->requests().size(), 1);
        QCOMPARE(fake->requests().at(0).path, QStringLiteral("/api/info/model"));
    }

    void labelsAndExtras()
    {
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        // Refused, so the rename's branch sends nothing further.
        fake->setRoute(FakeDevice::ManagementPort, "POST",
                       QStringLiteral("/api/info/hostname/new name"), [](const RecordedRequest &) {
                           return FakeReply::json(QJsonObject {{QStringLiteral("result"), false}});
                       });
        DeviceDiscovery manager;
        QNetworkReply *reply = DeviceDiscoveryProbe::send(
            manager, QStringLiteral("127.0.0.002"),
            DeviceRequest::post(QStringLiteral("/api/info/hostname/new%20name"),
                                QStringLiteral("update_hostname"), 10000)
                .withExtra("newHostname", QStringLiteral("new name"))
                .withExtra("deviceIndex", 3));
        QVERIFY(reply);
        // A counted request carries two labels: the plain address and the request's tag.
        QCOMPARE(DeviceDiscoveryProbe::labels(manager, reply),
                 QStringList({QStringLiteral("127.0.0.2"), QStringLiteral("update_hostname")}));
        // Each withExtra value becomes a dynamic property of the reply, keeping its type;
        // deviceIndex reads back as the int 3.
        QCOMPARE(reply->property("newHostname").toString(), QStringLiteral("new name"));
        QCOMPARE(reply->property("deviceIndex").toInt(), 3);
        QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 1);
        QTRY_COMPARE(fake->requests().size(), 1);
        // rawPath keeps the percent-encoding as sent, so %20 goes on the wire and is not turned
        // into a space.
        QCOMPARE(fake->requests().at(0).rawPath, QByteArray("/api/info/hostname/new%20name"));

        // A request with its own handler carries no labels and is left to it.
        QNetworkReply *own = DeviceDiscoveryProbe::send(
            manager, fake->address(),
            DeviceRequest::get(QStringLiteral("/api/software/upgrade"),
                               QStringLiteral("software_upgrade"), DeviceRequest::NoAbort)
                .withHeaders(DeviceRequest::Headers::UpdateFamily)
                .uncounted()
                .answeredByOwnHandler());
        QVERIFY(DeviceDiscoveryProbe::labels(manager, own).isEmpty());
        // The count falls to zero once the labelled rename has been answered, since the uncounted
        // request never added to it.
        QTRY_COMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 0);
        QTRY_VERIFY(own->isFinished());
        // The manager deleted the rename's reply but keeps the own-handler reply on its list. The
        // test deletes that one itself.
        QCOMPARE(DeviceDiscoveryProbe::replies(manager), QList<QNetworkReply *> {own});
        delete own;
    }

    void answerOutcomes_data()
    {
        // fault is a Fault::Kind, or -1 for none. faultValue is that fault's parameter. routeSize
        // > 0 swaps in a padded hostname route of that many bytes.
        QTest::addColumn<int>("fault"); // -1: none
        QTest::addColumn<int>("faultValue");
        QTest::addColumn<int>("routeSize"); // 0: the normal route
        QTest::addColumn<int>("abortMs");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("httpStatus");

        const int none = DeviceRequest::NoAbort;
        // The default hostname route answers with a JSON object.
        QTest::newRow("object") << -1 << 0 << 0 << none << int(DeviceAnswer::Answer) << 200;
        // 3 MiB is still read as an answer, while 5 MiB is Unreadable. The limit
        // DeviceAnswer::MaxBodySize lies between the two.
        QTest::newRow("3 MiB object")
            << -1 << 0 << 3 * 1024 * 1024 << none << int(DeviceAnswer::Answer) << 200;
        QTest::newRow("5 MiB object")
            << -1 << 0 << 5 * 1024 * 1024 << none << int(DeviceAnswer::Unreadable) << 200;
        QTest::newRow("non-JSON") << int(Fault::NonJson) << 0 << 0 << none
                                  << int(DeviceAnswer::Unreadable) << 200;
        // HugeBody sends 6 MiB, above the limit, so it is Unreadable rather than a network error.
        QTest::newRow("huge body") << int(Fault::HugeBody) << 6 * 1024 * 1024 << 0 << none
                                   << int(DeviceAnswer::Unreadable) << 200;
        // With no announced length and no end, the body still ends as Unreadable and not as a
        // hang.
        QTest::newRow("endless body, no length")
            << int(Fault::EndlessBody) << 0 << 0 << none << int(DeviceAnswer::Unreadable) << 200;
        // A 500 counts as a network error but keeps its status code. A close without any answer
        // has status 0.
        QTest::newRow("HTTP 500") << int(Fault::HttpStatus) << 500 << 0 << none
                                  << int(DeviceAnswer::NetworkError) << 500;
        QTest::newRow("closed without answer") << int(Fault::CloseWithoutAnswer) << 0 << 0 << none
                                               << int(DeviceAnswer::NetworkError) << 0;
        // This row is the only one with an abort deadline. It has to end through that deadline, so
        // the status is 0.
        QTest::newRow("never answers, aborted")
            << int(Fault::NeverAnswer) << 0 << 0 << 10000 << int(DeviceAnswer::NetworkError) << 0;
        // A body cut short and a clean close: what did arrive may be whole
        // JSON; only the announced length tells.
        QTest::newRow("body cut short")
            << int(Fault::ShortBody) << 100 << 0 << none << int(DeviceAnswer::NetworkError) << 200;
        // The same cut-short fault on a 3 MiB route still counts as a network error and not as
        // Unreadable.
        QTest::newRow("3 MiB body cut short") << int(Fault::ShortBody) << 100 << 3 * 1024 * 1024
                                              << none << int(DeviceAnswer::NetworkError) << 200;
        QTest::newRow("300 KB body, half of it missing")
            << int(Fault::ShortBody) << 300000 << 300000 << none << int(DeviceAnswer::NetworkError)
            << 200;
    }

    void answerOutcomes()
    {
        QFETCH(int, fault);
        QFETCH(int, faultValue);
        QFETCH(int, routeSize);
        QFETCH(int, abortMs);
        QFETCH(int, outcome);
        QFETCH(int, httpStatus);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        // The path "*" applies the fault to every request the fake gets.
        if (fault >= 0)
            fake->setFault(QStringLiteral("*"), {Fault::Kind(fault), faultValue});
        // The padded route replaces the normal hostname answer on the management port.
        if (routeSize > 0)
            fake->setRoute(FakeDevice::ManagementPort, "GET", QStringLiteral("/api/info/hostname"),
                           jsonOfSize(routeSize));
        DeviceDiscovery manager;
        QNetworkReply *reply
            = DeviceDiscoveryProbe::send(manager, fake->address(),
                                         DeviceRequest::get(QStringLiteral("/api/info/hostname"),
                                                            QStringLiteral("hostname"), abortMs)
                                             .answeredByOwnHandler());
        // The request has its own handler, so nothing in the manager reads or deletes it. The test
        // waits, reads it itself, and deletes it once it has read it.
        QVERIFY(finishes(reply));
        const DeviceAnswer answer = readDeviceAnswer(reply);
        delete reply;
        QCOMPARE(int(answer.outcome), outcome);
        QCOMPARE(answer.httpStatus, httpStatus);
        QVERIFY(!answer.errorText.isEmpty());
        // Only a real answer must yield an object with a non-empty hostname.
        if (outcome == DeviceAnswer::Answer)
            QCOMPARE(answer.object().value(QStringLiteral("hostname")).toString().isEmpty(), false);
        // Even when the body is too large, what is kept never goes past MaxBodySize.
        if (outcome == DeviceAnswer::Unreadable)
            QVERIFY(answer.body.size <= DeviceAnswer::MaxBodySize);
        // The message counts whole seconds of the requested deadline: 10000 ms gives "within 10
        // s", the figure given to the request.
        if (fault == Fault::NeverAnswer)
            QCOMPARE(answer.errorText,
                     QStringLiteral("The device did not answer within %1 s").arg(abortMs / 1000));
    }

    void actionWording_data()
    {
        // fault is a Fault::Kind set on the action's path, or -1, in which case the route answers
        // with body.
        QTest::addColumn<int>("fault"); // -1: none
        QTest::addColumn<QByteArray>("body"); // answer of the route when no fault
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("messageStart");
        QTest::addColumn<QString>("messageEnd");

        const QString phrase
            = QStringLiteral("Failed to deactivate direct ethernet for 127.0.0.2: ");
        // The HttpStatus fault is set with 503 in actionWording, so the message ends with "(HTTP
        // 503)".
        QTest::newRow("HTTP error")
            << int(Fault::HttpStatus) << QByteArray() << int(ActionAnswer::NetworkError)
            << phrase + "Network error - " << QStringLiteral(" (HTTP 503)");
        QTest::newRow("closed") << int(Fault::CloseWithoutAnswer) << QByteArray()
                                << int(ActionAnswer::NetworkError) << phrase + "Network error - "
                                << QString();
        QTest::newRow("not JSON") << int(Fault::NonJson) << QByteArray()
                                  << int(ActionAnswer::InvalidJson)
                                  << phrase + "Invalid JSON response - " << QString();
        // "[true]" parses as JSON but is not an object. It counts as InvalidJson, with
        // QJsonParseError's "no error occurred" as the detail.
        QTest::newRow("array") << -1 << QByteArray("[true]") << int(ActionAnswer::InvalidJson)
                               << phrase + "Invalid JSON response - no error occurred" << QString();
        // An object counts as an answer even with result=false. The refusal is worded only by
        // refusal(), tested at the end of actionWording.
        QTest::newRow("object") << -1 << QByteArray(R"({"result":false})")
                                << int(ActionAnswer::Object) << QString() << QString();
    }

    void actionWording()
    {
        QFETCH(int, fault);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, messageStart);
        QFETCH(QString, messageEnd);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        const QString path = QStringLiteral("/api/system/deactivate_direct_ethernet");
        // 503 matters only for the HttpStatus row. The route is still set for the other faults,
        // and there the fault comes first.
        if (fault >= 0)
            fake->setFault(path, {Fault::Kind(fault), 503});
        fake->setRoute(FakeDevice::ManagementPort, "POST", path, [body](const RecordedRequest &) {
            return FakeReply {200, body, "application/json"};
        });
        DeviceDiscovery manager;
        QNetworkReply *reply = DeviceDiscoveryProbe::send(
            manager, fake->address(),
            DeviceRequest::post(path, QStringLiteral("deactivate_direct_ethernet"), 10000)
                .answeredByOwnHandler());
        QVERIFY(finishes(reply));
        // The first string is the failure phrase that opens each message. The other two are log
        // prefixes for the status and the raw data, each written at DebugLine with the levels that
        // follow.
        const ActionBranch branch {"Failed to deactivate direct ethernet",
                                   "Deactivate direct ethernet response - HTTP status:",
                                   "Raw deactivate direct ethernet response data:",
                                   DebugLine,
                                   DebugLine,
                                   DebugLine};
        // Each failure writes one line, without the HTTP status the message
        // may carry.
        const QRegularExpression logLine(QRegularExpression::escape('"' + phrase()) + "[^(]*$");
        // Only failures log while the answer is read. An Object answer logs only when refusal() is
        // called.
        if (kind != ActionAnswer::Object)
            QTest::ignoreMessage(QtDebugMsg, logLine);
        const ActionAnswer action = readActionAnswer(reply, fake->address(), branch);
        delete reply;

        QCOMPARE(int(action.kind), kind);
        // failed() is true for every kind except Object.
        QCOMPARE(action.failed(), kind != ActionAnswer::Object);
        QVERIFY2(action.message.startsWith(messageStart), qPrintable(action.message));
        QVERIFY2(action.message.endsWith(messageEnd), qPrintable(action.message));
        if (messageEnd.isEmpty())
            QVERIFY(!action.message.contains(QStringLiteral("(HTTP")));
        // refusal() writes its own debug line, so that line is registered before the call.
        if (kind == ActionAnswer::Object) {
            QTest::ignoreMessage(QtDebugMsg, logLine);
            // A result=false object is worded as the phrase followed by "Server returned
            // result=false".
            QCOMPARE(action.refusal(), phrase() + "Server returned result=false");
        }
    }

    void pendingCountNeverDropsBelowZero()
    {
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        DeviceDiscovery manager;
        // Each status query adds one to the count, so two give 2.
        manager.queryDeviceStatus(fake->address());
        manager.queryDeviceStatus(fake->address());
        QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 2);
        // As after a scan start: the counter is reset while answers are due.
        DeviceDiscoveryProbe::setPendingRequests(manager, 0);
        QTRY_VERIFY(allRepliesDone(manager));
        QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 0);
    }

    void everyReplyIsDeleted()
    {
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        // The shutdown never gets an answer, so only its abort deadline ends it. The version
        // request gets a 404.
        fake->setFault(QStringLiteral("/api/system/shutdown"), {Fault::NeverAnswer, 0});
        fake->setFault(QStringLiteral("/api/info/version"), {Fault::HttpStatus, 404});
        DeviceDiscovery manager;
        // QPointer becomes null when its reply is deleted. That is how the test sees the manager
        // delete each of the five replies.
        QList<QPointer<QNetworkReply>> sent;
        const auto send = [&](const DeviceRequest &request) {
            sent << DeviceDiscoveryProbe::send(manager, fake->address(), request);
        };
        // A verification answer, a status answer, an action's answer, an
        // error answer and an aborted one.
        send(DeviceRequest::get(QStringLiteral("/api/info/model"), QStringLiteral("model"), 10000));
        send(DeviceRequest::get(QStringLiteral("/api/info/hostname"),
                                QStringLiteral("status_check"), 5000));
        send(DeviceRequest::post(QStringLiteral("/api/system/reboot"), QStringLiteral("reboot"),
                                 15000));
        send(DeviceRequest::get(QStringLiteral("/api/info/version"), QStringLiteral("version"),
                                10000));
        send(DeviceRequest::post(QStringLiteral("/api/system/shutdown"), QStringLiteral("shutdown"),
                                 15000));
        QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 5);
        for (const auto &reply : sent)
            QVERIFY(reply);
        // BoundMs covers the longest deadline here, the scaled 15000 ms of the shutdown that gets
        // no answer.
        QTRY_VERIFY_WITH_TIMEOUT(allRepliesDone(manager), Waits::BoundMs);
        for (const auto &reply : sent)
            QVERIFY(reply.isNull());
        // All five counted requests have ended, so the count is back at zero.
        QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 0);
    }

    // Stopping a scan stops the scan's own requests, on the wire too, and
    // leaves a device operation running to its result signal.
    void stopDiscoveryStopsOnlyTheScan_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        // message holds %1 for the device address and is filled in with arg() after the operation.
        QTest::addColumn<QString>("message"); // %1 the address

        QTest::newRow("reboot") << QStringLiteral("reboot") << QStringLiteral("/api/system/reboot")
                                << QStringLiteral("Device %1 reboot initiated successfully. The "
                                                  "device will be unavailable for a few minutes.");
        QTest::newRow("rename") << QStringLiteral("rename")
                                << QStringLiteral("/api/info/hostname/renamed")
                                << QStringLiteral(
                                       "Hostname successfully updated to 'renamed' for device %1");
    }

    void stopDiscoveryStopsOnlyTheScan()
    {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        QFETCH(QString, message);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        // The scan's five requests hang; later ones are answered. The
        // operation answers after a while.
        fake->setFault(QStringLiteral("/api/info/hostname"), {Fault::NeverAnswer, 0}, 2);
        fake->setFault(QStringLiteral("/api/info/version"), {Fault::NeverAnswer, 0}, 1);
        fake->setFault(QStringLiteral("/api/info/model"), {Fault::NeverAnswer, 0}, 1);
        fake->setFault(QStringLiteral("/api/info/machine-id"), {Fault::NeverAnswer, 0}, 1);
        // Delay holds the operation's answer back for 300 ms, so the stop comes while it is still
        // pending.
        fake->setFault(path, {Fault::Delay, 300});
        // Only the stop may end the scan's requests.
        Timing::setScale(LongIntervals);
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        DeviceDiscoveryProbe::setScanning(manager, false);
        QSignalSpy rebooted(&manager, &DeviceDiscovery::rebootCompleted);
        QSignalSpy renamed(&manager, &DeviceDiscovery::hostnameUpdated);
        // result refers to the spy of whichever operation this row runs.
        QSignalSpy &result = operation == QLatin1String("reboot") ? rebooted : renamed;
        manager.refreshAllDevices();
        manager.queryDeviceStatus(fake->address());
        if (operation == QLatin1String("reboot"))
            manager.reboot(0);
        else
            manager.updateDeviceHostname(0, QStringLiteral("renamed"));
        Timing::setScale(TestScale);
        // Six requests: the five of the scan and the operation's one.
        QTRY_COMPARE(fake->requests().size(), 6);
        // The operation's request is counted along with the five of the scan.
        QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 6);
        QCOMPARE(fake->openConnections(), 6);

        QSignalSpy scanning(&manager, &DeviceDiscovery::isScanningChanged);
        manager.stopDiscovery();
        QCOMPARE(manager.isScanning(), false);
        // The stop emits isScanningChanged exactly once.
        QCOMPARE(scanning.count(), 1);
        QCOMPARE(manager.statusText(), QStringLiteral("Discovery stopped"));
        // The count is zero right after the stop, though the operation's request is still out.
        QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 0);
        QCOMPARE(result.count(), 0);
        // The device sees the scan's five connections close.
        QTRY_COMPARE_WITH_TIMEOUT(fake->closedConnections(), 5, Waits::BoundMs);

        // The operation reaches its branch with the device's answer and its
        // result signal, as it would have without the stop.
        QTRY_COMPARE_WITH_TIMEOUT(result.count(), 1, Waits::BoundMs);
        const QString expected = message.arg(fake->address());
        // The result signal carries the address, true for success and the filled-in message. The
        // same message becomes the status text.
        QCOMPARE(result.at(0), (QVariantList {fake->address(), true, expected}));
        QCOMPARE(manager.statusText(), expected);
        // A rename also updates the listed row's hostname.
        if (operation == QLatin1String("rename"))
            QTRY_COMPARE(
                manager.data(manager.index(0, 0), DeviceDiscovery::HostnameRole).toString(),
                QStringLiteral("renamed"));
        QTRY_VERIFY(allRepliesDone(manager));
        QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 0);
    }

    // Stopped scans leave nothing behind on the wire: a device that hung
    // through two stops is listed as soon as it answers again.
    void stopAndRestartOnTheWire()
    {
        // The silent device does not answer, so the requests of each scan stay open until a stop
        // ends them.
        auto fake = startSilentDevice();
        QVERIFY(fake);
        // Only the stops may end the scans' requests.
        Timing::setScale(LongIntervals);
        DeviceDiscovery manager;
        // Discovery is started only after the manager reports its mDNS side ready.
        QVERIFY(QTest::qWaitFor([&] { return DeviceDiscoveryProbe::mdnsReady(manager); }, 5000));

        manager.startDiscovery();
        manager.addManualDevice(fake->address());
        // Adding a device by hand opens four connections.
        QTRY_COMPARE(fake->openConnections(), 4);
        // A restart stops the running scan first.
        manager.startDiscovery();
        // Four closed after the restart, with none left open: the restart ended the first scan's
        // connections on the wire.
        QTRY_COMPARE_WITH_TIMEOUT(fake->closedConnections(), 4, Waits::BoundMs);
        QCOMPARE(fake->openConnections(), 0);

        manager.addManualDevice(fake->address());
        QTRY_COMPARE(fake->openConnections(), 4);
        manager.stopDiscovery();
        // The count of closed connections adds up over the test: four from the restart and four
        // from this stop make eight.
        QTRY_COMPARE_WITH_TIMEOUT(fake->closedConnections(), 8, Waits::BoundMs);
        QCOMPARE(fake->openConnections(), 0);
        QTRY_VERIFY(allRepliesDone(manager));
        Timing::setScale(TestScale);

        // Once the faults are cleared, the same address is added on the first try, so the two
        // stopped scans left nothing that blocks or duplicates it.
        fake->clearFaults();
        QSignalSpy added(&manager, &DeviceDiscovery::deviceAdded);
        manager.addManualDevice(fake->address());
        QVERIFY(added.wait(5000));
        QCOMPARE(manager.deviceCount(), 1);
    }

    void strictAddresses_data()
    {
        QTest::addColumn<QString>("input");
        // A null sentTo marks input that must be refused. Otherwise it is the plain form that must
        // be used.
        QTest::addColumn<QString>("sentTo"); // null: refused

        QTest::newRow("plain") << QStringLiteral("127.0.0.10") << QStringLiteral("127.0.0.10");
        // Read as octal, this would be 127.0.0.8.
        QTest::newRow("leading zeros are decimal")
            << QStringLiteral("127.000.000.010") << QStringLiteral("127.0.0.10");
        // Each spelling here fails the strict dotted-decimal form: an octet out of range, too few
        // or too many parts, surrounding spaces, an empty part, hex, a sign, short forms, a bare
        // integer, a name, IPv6, a non-ASCII digit, and a null string.
        const QStringList refused {
            QStringLiteral("127.0.0.256"),     QStringLiteral("127.0.0"),
            QStringLiteral("127.0.0.10.1"),    QStringLiteral("127.0.0.10 "),
            QStringLiteral(" 127.0.0.10"),     QStringLiteral("127.0..10"),
            QStringLiteral("0x7f.0.0.10"),     QStringLiteral("127.0.0.+10"),
            QStringLiteral("127.1"),           QStringLiteral("2130706442"),
            QStringLiteral("localhost"),       QStringLiteral("::1"),
            QStringLiteral("127.0.0.1\u0661"), QString(),
        };
        // The input is quoted in the row name so that rows differing only in spaces, and the null
        // string, still get distinct names.
        for (const QString &input : refused)
            QTest::newRow(qPrintable("refused: \"" + input + '"')) << input << QString();
    }

    void strictAddresses()
    {
        QFETCH(QString, input);
        QFETCH(QString, sentTo);

        // A second fake sits at the octal reading of 127.000.000.010. A request that reached it
        // would show that the leading zeros were read as octal.
        FakeDevice decimal(QStringLiteral("127.0.0.10"));
        FakeDevice octal(QStringLiteral("127.0.0.8"));
        decimal.state = defaultDeviceState(9);
        QVERIFY(decimal.start());
        QVERIFY(octal.start());
        DeviceDiscovery manager;
        const QString statusBefore = manager.statusText();

        // For refused input, the add and the status query each log the warning, and neither
        // changes the status text, counts a request or creates a reply.
        if (sentTo.isNull()) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not dotted-decimal IPv4"));
            manager.addManualDevice(input);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not dotted-decimal IPv4"));
            manager.queryDeviceStatus(input);
            QCOMPARE(manager.statusText(), statusBefore);
            QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 0);
            QVERIFY(DeviceDiscoveryProbe::replies(manager).isEmpty());
            return;
        }

        QSignalSpy added(&manager, &DeviceDiscovery::deviceAdded);
        manager.addManualDevice(input);
        // The status text already shows the plain form when the call returns, before any answer.
        QCOMPARE(manager.statusText(), QStringLiteral("Adding device %1...").arg(sentTo));
        QVERIFY(added.wait(5000));
        QCOMPARE(added.at(0).at(0).toString(), sentTo);
        QCOMPARE(manager.data(manager.index(0, 0), DeviceDiscovery::IpAddressRole).toString(),
                 sentTo);
        manager.queryDeviceStatus(input);
        // Both the add and the status query ask /api/info/hostname at the decimal device, hence 2.
        // The octal device gets nothing.
        QTRY_COMPARE(decimal.requestsTo(QStringLiteral("/api/info/hostname")).size(), 2);
        QCOMPARE(octal.requests().size(), 0);

        // The same address in another spelling is the listed device.
        manager.addManualDevice(input);
        QCOMPARE(manager.statusText(), QStringLiteral("Device %1 already exists").arg(sentTo));
    }

    // A row whose address the frame would refuse: every operation says so
    // through its own result signal, at once, and sends nothing.
    void operationsReportARefusedAddress_data()
    {
        QTest::addColumn<QByteArray>("operation");
        QTest::addColumn<QString>("argument"); // "", "text" or "bool"
        QTest::addColumn<QByteArray>("signal");
        // The message is argument 2 of most result signals. checkForSoftwareUpdates carries it at
        // 3.
        QTest::addColumn<int>("messageAt"); // argument of the signal holding the message

        const auto row = [](const char *operation, const char *argument, const char *signal,
                            int messageAt = 2) {
            QTest::newRow(operation) << QByteArray(operation) << QString::fromLatin1(argument)
                                     << QByteArray(signal) << messageAt;
        };
        row("reboot", "", "rebootCompleted");
        row("shutdown", "", "shutdownCompleted");
        row("networkReset", "", "networkResetCompleted");
        row("factoryReset", "", "factoryResetCompleted");
        row("resetHalvane", "", "halvaneResetCompleted");
        row("updateDeviceHostname", "text", "hostnameUpdated");
        row("updateHotspotInterface", "bool", "hotspotInterfaceUpdated");
        row("activateDirectEthernet", "", "ethernetActivationCompleted");
        row("deactivateDirectEthernet", "", "ethernetDeactivationCompleted");
        row("updatePicturesDirectory", "text", "picturesDirectoryUpdated");
        row("updateReleaseType", "text", "releaseTypeUpdated");
        row("startRemoteSupport", "", "remoteSupportStarted");
        row("stopRemoteSupport", "", "remoteSupportStopped");
        row("applyRollback", "text", "rollbackApplyCompleted");
        row("checkForSoftwareUpdates", "", "softwareUpdateCheckCompleted", 3);
        row("startSoftwareUpdate", "", "softwareUpdateStarted");
        row("applyDeltaUpdate", "text", "deltaUpdateStarted");
    }

    void operationsReportARefusedAddress()
    {
        QFETCH(QByteArray, operation);
        QFETCH(QString, argument);
        QFETCH(QByteArray, signal);
        QFETCH(int, messageAt);

        // Each address is paired with the refusal the manager must report for it: a name that is
        // not IPv4, or a null string.
        const QList<QPair<QString, QString>> addresses {
            {QStringLiteral("vexaro.local"),
             QStringLiteral("Device IP address is not a valid IPv4 address")},
            {QString(), QStringLiteral("Device IP address is empty")},
        };
        for (const auto &[address, refusal] : addresses) {
            DeviceDiscovery manager;
            VexaroDevice device;
            device.setIpAddress(address);
            DeviceDiscoveryProbe::addRow(manager, device);
            const QString statusBefore = manager.statusText();
            const QMetaObject *meta = manager.metaObject();
            QMetaMethod resultSignal;
            // Only the manager's own methods are searched, from methodOffset() on. The signal is
            // found by its name alone, and if two overloads share it, the later one is kept.
            for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
                if (meta->method(i).methodType() == QMetaMethod::Signal
                    && meta->method(i).name() == signal)
                    resultSignal = meta->method(i);
            }
            QSignalSpy result(&manager, resultSignal);

            const char *name = operation.constData();
            const QString text = QStringLiteral("newvalue");
            // Operations are called by name with the row index 0. Those that take a value get the
            // text "newvalue" or true.
            const bool invoked = argument == QLatin1String("text")
                ? QMetaObject::invokeMethod(&manager, name, Q_ARG(int, 0), Q_ARG(QString, text))
                : argument == QLatin1String("bool")
                ? QMetaObject::invokeMethod(&manager, name, Q_ARG(int, 0), Q_ARG(bool, true))
                : QMetaObject::invokeMethod(&manager, name, Q_ARG(int, 0));
            QVERIFY(invoked);
            // The result comes during the call, without any wait, with the address, false and the
            // refusal text.
            QCOMPARE(result.count(), 1);
            QCOMPARE(result.at(0).at(0).toString(), address);
            QCOMPARE(result.at(0).at(1).toBool(), false);
            QCOMPARE(result.at(0).at(messageAt).toString(), refusal);
            QCOMPARE(manager.statusText(), statusBefore);
            // A refused address creates no reply at all.
            QVERIFY(DeviceDiscoveryProbe::replies(manager).isEmpty());
        }
    }

    // The abort deadlines of all requests share one timer: each request is
    // still aborted at its own time, in the order the deadlines fall, and a
    // request that has finished and gone never ends another.
    void abortDeadlinesAreEachRequestsOwn()
    {
        auto silent = startFakeDevice(1);
        auto answering = startFakeDevice(2);
        QVERIFY(silent && answering);
        silent->setFault(QStringLiteral("*"), {Fault::NeverAnswer, 0});
        DeviceDiscovery manager;
        struct Sent
        {
            // intervalMs is the deadline as scaled at send time, and endedAfterMs stays -1 until
            // the reply's finished signal.
            QNetworkReply *reply = nullptr;
            int intervalMs = 0;
            QElapsedTimer clock;
            qint64 endedAfterMs = -1;
        };
        // Each entry is kept in a unique_ptr, so the raw pointers held by the finished slots stay
        // valid as the vector grows.
        std::vector<std::unique_ptr<Sent>> sent;
        QList<int> endOrder;
        const auto send = [&](const QString &address, int abortMs) {
            auto request = std::make_unique<Sent>();
            // Timing::scaled gives the actual deadline. The check at the end shows that 40000
            // becomes 4000, so 10000, 20000 and 30000 fall at 1, 2 and 3 s.
            request->intervalMs = Timing::scaled(abortMs);
            request->clock.start();
            request->reply = DeviceDiscoveryProbe::send(
                manager, address,
                DeviceRequest::get(QStringLiteral("/api/info/hostname"), QStringLiteral("hostname"),
                                   abortMs)
                    .uncounted()
                    .answeredByOwnHandler());
            Sent *raw = request.get();
            const int index = int(sent.size());
            // The slot records when the reply ended and its send index, so the order of the aborts
            // can be checked.
            connect(raw->reply, &QNetworkReply::finished, this, [raw, index, &endOrder] {
                raw->endedAfterMs = raw->clock.elapsed();
                endOrder << index;
            });
            sent.push_back(std::move(request));
            return raw;
        };

        // Armed out of the order in which they fall, a second apart at the
        // test's scale.
        send(silent->address(), 30000);
        // Sent as indexes 0, 1 and 2 with deadlines at 3, 1 and 2 s, so they must end in the order
        // 1, 2, 0.
        send(silent->address(), 10000);
        send(silent->address(), 20000);
        // Answered well before its deadline and deleted; the next request may
        // take its place in memory, and falls after the deadline this one
        // leaves behind.
        Sent *quick = send(answering->address(), 35000);
        QTRY_VERIFY_WITH_TIMEOUT(quick->endedAfterMs >= 0, Waits::BoundMs);
        QCOMPARE(quick->reply->error(), QNetworkReply::NoError);
        delete quick->reply;
        // Index 4 has its deadline at 4 s, after the 3.5 s left behind by the deleted request.
        Sent *later = send(silent->address(), 40000);

        QTRY_COMPARE_WITH_TIMEOUT(endOrder.size(), 5, Waits::BoundMs);
        // The answered request (index 3) ended first by its answer, so it is taken out before the
        // aborts are compared.
        endOrder.removeOne(3);
        QCOMPARE(endOrder, QList<int>({1, 2, 0, 4}));
        for (const auto &request : sent) {
            if (request.get() == quick)
                continue;
            // Every other request was canceled, none of them earlier than its own scaled deadline.
            QCOMPARE(request->reply->error(), QNetworkReply::OperationCanceledError);
            QVERIFY2(request->endedAfterMs >= request->intervalMs,
                     qPrintable(QStringLiteral("aborted after %1 ms, armed for %2 ms")
                                    .arg(request->endedAfterMs)
                                    .arg(request->intervalMs)));
            delete request->reply;
        }
        // The last deadline works out to 4000 ms, which is the scale behind the 1, 2 and 3 s
        // above.
        QCOMPARE(later->intervalMs, 4000);
    }

    void shippedIntervals()
    {
        auto fake = startSilentDevice();
        QVERIFY(fake);
        DeviceDiscovery manager;
        // These checks read the timers' intervals as the manager set them: 30 s for discovery, 10
        // s for mDNS and status.
        QCOMPARE(DeviceDiscoveryProbe::discoveryTimer(manager)->interval(), 30000);
        QCOMPARE(DeviceDiscoveryProbe::mdnsTimer(manager)->interval(), 10000);
        QCOMPARE(DeviceDiscoveryProbe::statusTimer(manager)->interval(), 10000);

        manager.addManualDevice(fake->address());
        // A manual add arms four requests at 10000 ms each, and the stop ends them before the next
        // check.
        QCOMPARE(runningAbortIntervals(manager), QList<int>({10000, 10000, 10000, 10000}));
        manager.stopDiscovery();
        manager.queryDeviceStatus(fake->address());
        // A status query arms a single request of 5000 ms.
        QCOMPARE(runningAbortIntervals(manager), QList<int>({5000}));
        manager.stopDiscovery();

        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        manager.refreshDevice(0);
        // Refreshing a listed device gives it its own 15000 ms timer, looked up by its address.
        QCOMPARE(DeviceDiscoveryProbe::refreshTimer(manager, fake->address())->interval(), 15000);
        manager.stopDiscovery();
        Timing::setScale(TestScale);
    }

private:
    // Holds the same text as the local phrase in actionWording_data. actionWording uses it to
    // build the log pattern and the expected refusal.
    static QString phrase()
    {
        return QStringLiteral("Failed to deactivate direct ethernet for 127.0.0.2: ");
    }
};

VEXARO_NETNS_TEST_MAIN(tst_DeviceRequests)
#include "tst_devicerequests.moc"
