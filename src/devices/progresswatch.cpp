#include "progresswatch.h"

#include "core/timing.h"

#include <cmath>

ProgressWatch::ProgressWatch(QObject *parent)
    : QObject(parent)
{
    m_sweep.setObjectName(QStringLiteral("progressWatchSweep"));
    connect(&m_sweep, &QTimer::timeout, this, &ProgressWatch::sweep);
}

void ProgressWatch::start(Operation operation, const QString &address, Ending ending)
{
    Run &run = m_runs[{operation, address}];
    run.highest = -1;
    run.movedAt.start();
    run.answeredAt.start();
    run.ending = std::move(ending);
    armSweep();
}

bool ProgressWatch::isWatching(Operation operation, const QString &address) const
{
    return m_runs.contains({operation, address});
}

bool ProgressWatch::stop(Operation operation, const QString &address)
{
    const bool watched = m_runs.remove({operation, address}) > 0;
    if (m_runs.isEmpty())
        m_sweep.stop();
    return watched;
}

bool ProgressWatch::record(Operation operation, const QString &address, bool readable,
                           double progress)
{
    const Key key {operation, address};
    const auto found = m_runs.find(key);
    if (found == m_runs.end())
        return false;
    if (readable) {
        found->answeredAt.restart();
        // Whole percents: a figure that creeps by fractions of one is no
        // progress a user sees.
        const double whole = std::floor(progress);
        if (whole > found->highest) {
            found->highest = whole;
            found->movedAt.restart();
        }
    }
    return !endIfStalled(key);
}

QString ProgressWatch::stallReason(const Run &run)
{
    const qint64 bound = Timing::scaled(StallMs);
    if (run.answeredAt.elapsed() >= bound)
        return QStringLiteral("the device has not answered for %1 minutes").arg(StallMinutes);
    if (run.movedAt.elapsed() >= bound)
        return QStringLiteral("its progress has not moved for %1 minutes").arg(StallMinutes);
    return QString();
}

bool ProgressWatch::endIfStalled(const Key &key)
{
    const auto found = m_runs.constFind(key);
    if (found == m_runs.constEnd())
        return false;
    const QString reason = stallReason(*found);
    if (reason.isNull())
        return false;
    // Let go first: the ending may start the operation again.
    const Ending ending = found->ending;
    stop(static_cast<Operation>(key.first), key.second);
    ending(reason);
    return true;
}

void ProgressWatch::sweep()
{
    // An ending may start or stop other runs.
    const QList<Key> keys = m_runs.keys();
    for (const Key &key : keys)
        endIfStalled(key);
    if (!m_runs.isEmpty())
        armSweep();
}

void ProgressWatch::armSweep()
{
    // Read again each time, so a run follows a scale a test sets after its
    // start.
    m_sweep.setInterval(Timing::scaled(SweepMs));
    if (!m_sweep.isActive())
        m_sweep.start();
}
