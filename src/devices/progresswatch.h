#pragma once

#include <QElapsedTimer>
#include <QString>

// Watches one long operation of a device (a web-service reset, a full or a
// delta update) through its progress answers, so that the operation ends when
// its device has gone quiet or its progress stands still: without this a
// device that goes away, or keeps answering the same percentage, holds the
// operation, its card and the buttons it disabled for ever.
class ProgressWatch
{
public:
    // Longest a progress may stand still, or a device go without a readable
    // answer, before its operation ends: well past the longest step a device
    // takes without moving its percentage (a large download on a slow link, the
    // regeneration of every image), short enough that a user is not left
    // waiting on a device that is gone. Shipped value, scaled through the
    // timing seam where it is read.
    static constexpr int StallMinutes = 15;
    static constexpr int StallMs = StallMinutes * 60 * 1000;

    // Starts watching from now, at no progress yet.
    void start();
    bool isRunning() const { return m_movedAt.isValid(); }

    // Records one answer of the device; `readable` is false for a network
    // error or an answer that says nothing. Returns why the operation ends
    // ("the device has not answered for 15 minutes", "its progress has not
    // moved for 15 minutes"), or a null string while it goes on.
    QString record(bool readable, double progress);

private:
    double m_progress = -1;
    // Since the progress last moved, and since the last readable answer.
    QElapsedTimer m_movedAt;
    QElapsedTimer m_answeredAt;
};
