#pragma once

// What the window benchmarks measure of a window's frames: each frame is
// stamped when it is shown, and the window can be kept drawing frame after
// frame, as it would for a user who moves the pointer over it all the time.
// Every forced frame needs a turn of the GUI thread, so a gap between two
// frames is a time the window did not answer.

#include "benchsupport.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <time.h>

namespace Bench {

// Wall clock in ns since the epoch, the clock the run scripts stamp a
// process start with (date +%s%N).
inline qint64 epochNs()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// CPU time of the whole process, in ms.
inline double processCpuMs()
{
    timespec cpu {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    return cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6;
}

// The plainest Qt Quick window of the program's size, a Window with one Text:
// the baseline the program's window is measured against.
inline QQuickWindow *loadPlainWindow(QQmlApplicationEngine &engine)
{
    engine.loadData(QByteArrayLiteral("import QtQuick\n"
                                      "Window { width: 1200; height: 800; visible: true; "
                                      "title: \"Plain\"\n"
                                      "    Text { text: \"Vexaro Tools\" } }\n"));
    return qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
}

class FrameClock
{
public:
    // Stamps every frame `window` shows from now on; with `forced` it also
    // asks for the next frame as soon as one is shown.
    FrameClock(QQuickWindow *window, bool forced)
        : m_window(window)
    {
        setForced(forced);
        // frameSwapped comes from the render thread, right after the swap.
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [this] {
                {
                    const std::lock_guard<std::mutex> lock(m_mutex);
                    if (m_frames.isEmpty())
                        m_firstFrameCpuMs = processCpuMs();
                    m_frames.append(epochNs());
                }
                if (m_forced)
                    QMetaObject::invokeMethod(m_window, "update", Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    }

    void setForced(bool forced)
    {
        m_forced = forced;
        if (forced)
            QMetaObject::invokeMethod(m_window, "update", Qt::QueuedConnection);
    }

    // The frames shown so far, in ns since the epoch.
    QList<qint64> frames() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }

    // The process's CPU time (ms) up to its first frame, or 0 before it.
    double firstFrameCpuMs() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_firstFrameCpuMs;
    }

    // The longest time between two frames (ms) of those that were shown in
    // [fromNs, toNs], the gap up to the first of them included.
    static double longestGapMs(const QList<qint64> &frames, qint64 fromNs, qint64 toNs)
    {
        double longest = 0;
        for (qsizetype i = 1; i < frames.size(); ++i) {
            if (frames.at(i) < fromNs || frames.at(i - 1) > toNs)
                continue;
            longest = std::max(longest, (frames.at(i) - frames.at(i - 1)) / 1e6);
        }
        return longest;
    }

    static int framesIn(const QList<qint64> &frames, qint64 fromNs, qint64 toNs)
    {
        return int(std::count_if(frames.cbegin(), frames.cend(),
                                 [=](qint64 frame) { return frame >= fromNs && frame <= toNs; }));
    }

    // The first frame after which no gap between frames exceeds `gapMs` for
    // `quietMs`, or -1 while the frames do not yet show one.
    static qint64 interactiveFrom(const QList<qint64> &frames, double gapMs = 50,
                                  double quietMs = 2000)
    {
        qsizetype candidate = 0;
        for (qsizetype i = 1; i < frames.size(); ++i) {
            if ((frames.at(i) - frames.at(i - 1)) / 1e6 > gapMs)
                candidate = i;
            else if ((frames.at(i) - frames.at(candidate)) / 1e6 >= quietMs)
                return frames.at(candidate);
        }
        return -1;
    }

private:
    QQuickWindow *m_window;
    std::atomic<bool> m_forced {false};
    mutable std::mutex m_mutex;
    QList<qint64> m_frames;
    double m_firstFrameCpuMs = 0;
};

} // namespace Bench
