// The hand-off of a worker's result to the thread that asked for it, under
// readings of random lengths that finish as the hand-off is being set up.
#include "devices/handoff.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QtTest>

#include <random>
#include <vector>

namespace {

void spin(qint64 nanoseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.nsecsElapsed() < nanoseconds) {
    }
}

} // namespace

class tst_HandOff : public QObject
{
    Q_OBJECT

private slots:
    // Each of many results reaches its receiver once, whichever side is
    // quicker: a continuation that Qt runs twice when the work ends while
    // it is attached dies here.
    void everyResultArrivesOnce()
    {
        constexpr int Total = 200000;
        QThreadPool pool;
        pool.setMaxThreadCount(2);
        QObject receiver;
        std::vector<int> delivered(Total, 0);
        int arrivals = 0;
        bool wrongThread = false;
        std::mt19937 random(20261216);
        int started = 0;
        // In batches, so that results arrive while others are handed off.
        std::function<void()> batch = [&] {
            for (int i = 0; i < 50 && started < Total; ++i, ++started) {
                const qint64 work = random() % 20000;
                const qint64 gap = random() % 20000;
                const int index = started;
                handOff(
                    &pool, &receiver,
                    [work, index] {
                        spin(work);
                        return index;
                    },
                    [&](int result) {
                        wrongThread = wrongThread || QThread::currentThread() != thread();
                        ++delivered[size_t(result)];
                        ++arrivals;
                    });
                spin(gap);
            }
            if (started < Total)
                QTimer::singleShot(0, this, batch);
        };
        QTimer::singleShot(0, this, batch);
        QTRY_VERIFY_WITH_TIMEOUT(arrivals >= Total, 600000);
        pool.waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(arrivals, Total);
        QVERIFY(!wrongThread);
        QCOMPARE(std::count(delivered.begin(), delivered.end(), 1), qsizetype(Total));
    }

    // A receiver gone before the work ends gets nothing, and nothing breaks.
    void receiverGoneGetsNothing()
    {
        QThreadPool pool;
        QSemaphore go;
        bool called = false;
        auto *receiver = new QObject;
        handOff(
            &pool, receiver,
            [&go] {
                go.acquire();
                return 1;
            },
            [&called](int) { called = true; });
        delete receiver;
        go.release();
        pool.waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(!called);
    }

    // A dropped hand-off's work is not started when it has not been, and
    // its result reaches nobody.
    void droppedWorkIsNotStarted()
    {
        QThreadPool pool;
        pool.setMaxThreadCount(1);
        QObject receiver;
        QSemaphore go;
        QAtomicInt ran;
        bool called = false;
        handOff(
            &pool, &receiver,
            [&go] {
                go.acquire();
                return 0;
            },
            [](int) {});
        auto *dropped = handOff(
            &pool, &receiver,
            [&ran] {
                ran.storeRelaxed(1);
                return 2;
            },
            [&called](int) { called = true; });
        dropHandOff(dropped);
        go.release();
        pool.waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(ran.loadRelaxed(), 0);
        QVERIFY(!called);
    }
};

QTEST_GUILESS_MAIN(tst_HandOff)
#include "tst_handoff.moc"
