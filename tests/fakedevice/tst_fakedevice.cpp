// The fake device itself: routes, the request record and each fault, seen
// through a plain QNetworkAccessManager.
#include "common/netnsguard.h"
#include "fakedevice.h"

#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

class tst_FakeDevice : public QObject
{
    Q_OBJECT

private:
    QNetworkAccessManager m_nam;

    QNetworkReply *get(const QString &path)
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.2:8624") + path));
        request.setRawHeader("User-Agent", "probe");
        return m_nam.get(request);
    }

    static bool finish(QNetworkReply *reply, int timeoutMs = 5000)
    {
        // isFinished is checked first because finished may already have been emitted before the
        // spy existed. The result is false if the wait times out.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        return reply->isFinished() || finished.wait(timeoutMs);
    }

private slots:
    void servesInfoAndRecords()
    {
        FakeDevice device(QStringLiteral("127.0.0.2"));
        // The state makes the expected hostname "vexaro-1". The record holds exactly the one
        // request, its method and its headers.
        device.state = defaultDeviceState(1);
        QVERIFY(device.start());
        QNetworkReply *reply = get(QStringLiteral("/api/info/hostname"));
        QVERIFY(finish(reply));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(
            QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("hostname")),
            QJsonValue(QStringLiteral("vexaro-1")));
        QCOMPARE(device.requests().size(), 1);
        QCOMPARE(device.requests().at(0).method, QByteArray("GET"));
        QCOMPARE(device.requests().at(0).header("user-agent"), QByteArray("probe"));
        delete reply;
    }

    void faults_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("bytes"); // -1: not checked

        // value is a delay in ms, a status code or a body size, depending on the fault. bytes is
        // checked only for the huge body, whose full 3000000 bytes must arrive.
        QTest::newRow("delay") << int(Fault::Delay) << 50 << int(QNetworkReply::NoError) << -1;
        QTest::newRow("status 500")
            << int(Fault::HttpStatus) << 500 << int(QNetworkReply::InternalServerError) << -1;
        QTest::newRow("non-JSON") << int(Fault::NonJson) << 0 << int(QNetworkReply::NoError) << -1;
        QTest::newRow("close") << int(Fault::CloseWithoutAnswer) << 0
                               << int(QNetworkReply::RemoteHostClosedError) << -1;
        QTest::newRow("huge") << int(Fault::HugeBody) << 3000000 << int(QNetworkReply::NoError)
                              << 3000000;
    }

    void faults()
    {
        QFETCH(int, kind);
        QFETCH(int, value);
        QFETCH(int, error);
        QFETCH(int, bytes);

        FakeDevice device(QStringLiteral("127.0.0.2"));
        QVERIFY(device.start());
        // Played until cleared: Qt resends a request once when a connection
        // closes without an answer.
        device.setFault(QStringLiteral("/api/info/model"), {Fault::Kind(kind), value});
        QNetworkReply *reply = get(QStringLiteral("/api/info/model"));
        QVERIFY(finish(reply));
        QCOMPARE(int(reply->error()), error);
        if (bytes >= 0)
            QCOMPARE(reply->readAll().size(), bytes);
        delete reply;

        // After clearFaults the same path has to answer normally, which shows that the fault came
        // from setFault and not from the device.
        device.clearFaults();
        reply = get(QStringLiteral("/api/info/model"));
        QVERIFY(finish(reply));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        delete reply;
    }

    void neverAnswerAndEndlessBodyKeepTheReplyOpen_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("never") << int(Fault::NeverAnswer);
        QTest::newRow("endless") << int(Fault::EndlessBody);
    }

    void neverAnswerAndEndlessBodyKeepTheReplyOpen()
    {
        QFETCH(int, kind);
        FakeDevice device(QStringLiteral("127.0.0.2"));
        QVERIFY(device.start());
        // "*" applies the fault to every path.
        device.setFault(QStringLiteral("*"), {Fault::Kind(kind), 0});
        QNetworkReply *reply = get(QStringLiteral("/api/info/model"));
        // Finishing within 300 ms would fail the test. Aborting the reply then yields
        // OperationCanceledError.
        QVERIFY(!finish(reply, 300));
        reply->abort();
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        delete reply;
    }

    // A held request is answered at the release, as the device stands then.
    void heldAnswerWaitsForRelease()
    {
        FakeDevice device(QStringLiteral("127.0.0.2"));
        QVERIFY(device.start());
        device.setFault(QStringLiteral("/api/info/model"), {Fault::Hold, 0});
        QNetworkReply *reply = get(QStringLiteral("/api/info/model"));
        // Waits until the device has recorded the request, so the reply is known to be held rather
        // than still unsent.
        QTRY_COMPARE(device.requests().size(), 1);
        QVERIFY(!reply->isFinished());
        device.setValue(QStringLiteral("model"), QStringLiteral("at release"));
        device.releaseHeld();
        QVERIFY(finish(reply));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("model")),
                 QJsonValue(QStringLiteral("at release")));
        delete reply;
    }

    void stoppedDeviceRefuses()
    {
        FakeDevice device(QStringLiteral("127.0.0.2"));
        QVERIFY(device.start());
        device.stop();
        QNetworkReply *reply = get(QStringLiteral("/api/info/hostname"));
        QVERIFY(finish(reply));
        // With the device stopped, nothing listens, so the connection is refused. The later start
        // checks that the address can be taken again.
        QCOMPARE(reply->error(), QNetworkReply::ConnectionRefusedError);
        delete reply;
        QVERIFY(device.start());
    }

    void faultCountRunsOut()
    {
        FakeDevice device(QStringLiteral("127.0.0.2"));
        QVERIFY(device.start());
        // The third argument 1 plays the fault for a single request. 503 arrives as
        // ServiceUnavailableError, and the second request is answered normally.
        device.setFault(QStringLiteral("*"), {Fault::HttpStatus, 503}, 1);
        QNetworkReply *first = get(QStringLiteral("/api/info/model"));
        QVERIFY(finish(first));
        QCOMPARE(first->error(), QNetworkReply::ServiceUnavailableError);
        QNetworkReply *second = get(QStringLiteral("/api/info/model"));
        QVERIFY(finish(second));
        QCOMPARE(second->error(), QNetworkReply::NoError);
        delete first;
        delete second;
    }
};

VEXARO_NETNS_TEST_MAIN(tst_FakeDevice)
#include "tst_fakedevice.moc"
