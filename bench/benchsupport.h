#pragma once

// Small helpers the Qt Quick benchmarks share.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <functional>

namespace Bench {

// The process's resident memory in KiB, or -1.
inline qint64 residentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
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

} // namespace Bench
