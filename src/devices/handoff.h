#pragma once

// The one way a result made on a worker thread comes back to the thread of
// the object that asked for it. Every reading of a device's answer, the
// device manager's and the pages', comes back through it.
//
// Debian 12's Qt 6.4 runs a continuation attached with then() and a context
// object twice when the future finishes while it is being attached: the
// second run starts a promise already moved from, and the program dies. A
// QFutureWatcher connected before its future is set reports a finished
// future once, whenever it finished, so that is the only hand-off used.

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define VEXARO_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VEXARO_THREAD_SANITIZER 1
#endif
#endif
#ifdef VEXARO_THREAD_SANITIZER
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

// Tests only: run on the asking thread between the start of a work and the
// attachment of its watcher, the gap in which a hand-off that attached late
// would lose or repeat its result. Set before the hand-offs it is to see, and
// unset in the program.
inline std::function<void()> &handOffGap()
{
    static std::function<void()> gap;
    return gap;
}

// Runs `work` on `pool` and calls `done` with its result on `receiver`'s
// thread, exactly once; never once `receiver` is gone. The watcher returned
// is a child of `receiver`: deleting it drops the result, and a `work` not
// started by then is not started at all.
template<typename Work, typename Done>
QFutureWatcher<std::invoke_result_t<std::decay_t<Work>>> *
handOff(QThreadPool *pool, QObject *receiver, Work &&work, Done &&done)
{
    using Result = std::invoke_result_t<std::decay_t<Work>>;
    auto *watcher = new QFutureWatcher<Result>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver,
                     [watcher, done = std::forward<Done>(done)]() mutable {
                         watcher->deleteLater();
                         const QFuture<Result> future = watcher->future();
                         // A work cancelled before it started has no result.
                         if (future.isCanceled() || future.resultCount() == 0)
                             return;
                         done(future.result());
                     });
#ifdef VEXARO_THREAD_SANITIZER
    // The pool takes the task under a lock of Qt's that ThreadSanitizer does
    // not see (Debian's Qt is not built for it): the task's making on this
    // thread is left unwatched, so its run on the pool's is not taken for a
    // race with it. What the work does there is watched.
    __tsan_ignore_thread_begin();
#endif
    const QFuture<Result> future = QtConcurrent::run(pool, std::forward<Work>(work));
#ifdef VEXARO_THREAD_SANITIZER
    __tsan_ignore_thread_end();
#endif
    if (const std::function<void()> &gap = handOffGap())
        gap();
    watcher->setFuture(future);
    return watcher;
}

// Drops a hand-off's result; its work is not started if it has not been.
template<typename Result> void dropHandOff(QFutureWatcher<Result> *watcher)
{
    if (!watcher)
        return;
    watcher->disconnect();
    watcher->future().cancel();
    watcher->deleteLater();
}
