#pragma once

// Small helpers the Qt Quick benchmarks share.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <QString>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace Bench {

// One figure, as a "key value" line on standard output.
inline void report(const char *key, const QString &value)
{
    std::printf("%s %s\n", key, qPrintable(value));
    std::fflush(stdout);
}

// Nanoseconds as milliseconds with one decimal.
inline QString ms(qint64 ns)
{
    return QString::number(ns / 1e6, 'f', 1);
}

// A memory figure of the process in KiB ("VmRSS:", "VmHWM:" ...), or -1.
inline qint64 statusKib(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts the process's peak resident memory (VmHWM) afresh from its
// resident memory now; false where the kernel cannot.
inline bool resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// The process's resident memory in KiB, or -1.
inline qint64 residentKib()
{
    return statusKib("VmRSS:");
}

// Runs `then` once `ready` holds, checked every `intervalMs`, or once
// `timeoutMs` have passed.
inline void whenReady(std::function<bool()> ready, std::function<void()> then, int timeoutMs,
                      int intervalMs = 100)
{
    auto *timer = new QTimer(qApp);
    auto *clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, qApp, [=] {
        if (!ready() && clock->elapsed() < timeoutMs)
            return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        then();
    });
    timer->start(intervalMs);
}

// The CPU time the calling thread has used, in milliseconds.
inline double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The longest gap between the calling thread's turns at a 1 ms timer: how
// long its event loop was held.
class Heartbeat : public QObject
{
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longest = qMax(m_longest, m_clock.nsecsElapsed());
            m_clock.restart();
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    qint64 stop()
    {
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

// The median of the values (the upper one of an even count), 0 for none.
inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace Bench
