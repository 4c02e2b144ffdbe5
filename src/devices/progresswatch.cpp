#include "progresswatch.h"

#include "core/timing.h"

void ProgressWatch::start()
{
    m_progress = -1;
    m_movedAt.start();
    m_answeredAt.start();
}

QString ProgressWatch::record(bool readable, double progress)
{
    if (!isRunning())
        start();
    if (readable) {
        m_answeredAt.restart();
        if (progress != m_progress) {
            m_progress = progress;
            m_movedAt.restart();
        }
    }
    const qint64 bound = Timing::scaled(StallMs);
    if (m_answeredAt.elapsed() >= bound)
        return QStringLiteral("the device has not answered for %1 minutes").arg(StallMinutes);
    if (m_movedAt.elapsed() >= bound)
        return QStringLiteral("its progress has not moved for %1 minutes").arg(StallMinutes);
    return QString();
}
