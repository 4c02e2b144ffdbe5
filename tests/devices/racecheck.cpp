// A deliberate data race in this program's own code, inside a work run on a
// thread pool through the hand-off: two works write one counter without a
// lock. The ThreadSanitizer run (scripts/tsan.sh) expects a report from it,
// which shows that its suppressions hide only what Qt's own frames do. It is
// no test of the suite: outside that run it only exits.
#include "devices/handoff.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThreadPool>

namespace {

int unguarded = 0;

// Not inlined, so the report names it.
[[gnu::noinline]] void bump()
{
    for (int i = 0; i < 1000; ++i)
        unguarded = unguarded + 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    QObject receiver;
    // Both works start before either runs its loop.
    QSemaphore ready;
    QSemaphore go;
    int done = 0;
    for (int i = 0; i < 2; ++i) {
        handOff(
            &pool, &receiver,
            [&] {
                ready.release();
                go.acquire();
                bump();
                return 0;
            },
            [&](int) {
                if (++done == 2)
                    app.quit();
            });
    }
    ready.acquire(2);
    go.release(2);
    return app.exec();
}
