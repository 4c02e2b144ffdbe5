#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>

#include <functional>

// Watches every long operation the device manager follows through a device's
// progress answers (a web-service reset, a full or a delta update, the
// installation of a release channel), so that each ends when its device has
// gone quiet or its progress has stopped moving: without this a device that
// goes away, or keeps answering figures that go nowhere, holds the operation,
// its card and the buttons it disabled for ever.
//
// An operation ends at the answer that shows it stalled, or at the watch's
// own sweep when no answers come at all: a device taken off the list, or
// polls that stop, end it the same way.
class ProgressWatch : public QObject
{
    Q_OBJECT

public:
    enum Operation { HalvaneReset, FullUpdate, DeltaUpdate, ChannelInstall };

    // Longest a progress may go without moving, or a device without a
    // readable answer, before its operation ends: well past the longest step
    // a device takes without moving its percentage (a large download on a
    // slow link, the regeneration of every image), short enough that a user
    // is not left waiting on a device that is gone. Shipped value, scaled
    // through the timing seam where it is read.
    static constexpr int StallMinutes = 15;
    static constexpr int StallMs = StallMinutes * 60 * 1000;
    // How often the sweep looks for operations that no answer reaches.
    static constexpr int SweepMs = 2000;

    // Ends an operation that stalled, with the reason ("the device has not
    // answered for 15 minutes", "its progress has not moved for 15
    // minutes"). The watch has let the operation go before it runs.
    using Ending = std::function<void(const QString &reason)>;

    explicit ProgressWatch(QObject *parent = nullptr);

    // Watches `operation` on `address` from now, at no progress yet; a run of
    // the same operation on the address is replaced.
    void start(Operation operation, const QString &address, Ending ending);
    bool isWatching(Operation operation, const QString &address) const;
    // The operation ended its own way; false when it was not watched.
    bool stop(Operation operation, const QString &address);

    // Records one answer of the device; `readable` is false for a network
    // error or an answer that says nothing. Progress counts as movement only
    // when its whole percent goes past its highest so far: figures that go
    // back and forth, or creep by fractions, are no progress. Returns whether the operation goes
    // on: false when it is not watched, or has stalled and has been ended now.
    bool record(Operation operation, const QString &address, bool readable, double progress);

private:
    using Key = QPair<int, QString>;

    struct Run
    {
        double highest = -1;
        // Since the progress last moved, and since the last readable answer.
        QElapsedTimer movedAt;
        QElapsedTimer answeredAt;
        Ending ending;
    };

    // Why a run ends now, or a null string while it goes on.
    static QString stallReason(const Run &run);
    // Ends the run of `key` if it has stalled; true when it did.
    bool endIfStalled(const Key &key);
    void sweep();
    void armSweep();

    QHash<Key, Run> m_runs;
    QTimer m_sweep;
};
