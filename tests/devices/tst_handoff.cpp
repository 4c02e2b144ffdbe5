// The hand-off of a worker's result to the thread that asked for it, under
// readings of random lengths that finish as the hand-off is being set up.
#include "devices/handoff.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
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
    void cleanup() { handOffGap() = nullptr; }

    // Each of many results reaches its receiver once, whichever side is
    // quicker: the work ends at random points around the moment the result's
    // way back is attached to it, where a continuation that Qt runs twice
    // dies. Bounded by a count of readings, not by time.
    void everyResultArrivesOnce()
    {
        constexpr int Total = 20000;
        QThreadPool pool;
        pool.setMaxThreadCount(2);
        QObject receiver;
        std::vector<int> delivered(Total, 0);
        int arrivals = 0;
        bool wrongThread = false;
        std::mt19937 random(20261216);
        int started = 0;
        // The last work about to return, by its index.
        std::atomic<int> ending {-1};
        // The way back is attached as the work returns, give or take a few
        // microseconds, or at a random time around it.
        handOffGap() = [&] {
            if (random() % 4 == 0) {
                spin(random() % 20000);
                return;
            }
            QElapsedTimer waited;
            waited.start();
            while (ending.load(std::memory_order_acquire) < started && waited.elapsed() < 100) {
            }
            spin(random() % 1500);
        };
        // In batches, so that results arrive while others are handed off.
        std::function<void()> batch = [&] {
            for (int i = 0; i < 50 && started < Total; ++i, ++started) {
                const qint64 work = random() % 20000;
                const int index = started;
                handOff(
                    &pool, &receiver,
                    [work, index, &ending] {
                        spin(work);
                        ending.store(index, std::memory_order_release);
                        return index;
                    },
                    [&](int result) {
                        wrongThread = wrongThread || QThread::currentThread() != thread();
                        ++delivered[size_t(result)];
                        ++arrivals;
                    });
            }
            if (started < Total)
                QTimer::singleShot(0, this, batch);
        };
        QTimer::singleShot(0, this, batch);
        QTRY_VERIFY_WITH_TIMEOUT(arrivals >= Total, 600000);
        handOffGap() = nullptr;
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
