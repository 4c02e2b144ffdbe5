// Answers no honest device gives: heads that never end, and connections
// reset mid-answer. The heads are streamed a slice per timer tick, like the
// long bodies, so the fake keeps serving its other connections from the
// thread it shares with the code under test.
#include "fakedevice.h"

#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

namespace {

class HeadStreamer : public QObject
{
public:
    HeadStreamer(QTcpSocket *socket, const QByteArray &opening, const QByteArray &pattern,
                 int sliceBytes, int intervalMs)
        : QObject(socket)
        , m_socket(socket)
    {
        while (m_slice.size() < sliceBytes)
            m_slice += pattern;
        m_slice.truncate(sliceBytes);
        connect(&m_timer, &QTimer::timeout, this, &HeadStreamer::pump);
        connect(socket, &QTcpSocket::disconnected, &m_timer, &QTimer::stop);
        connect(socket, &QTcpSocket::errorOccurred, &m_timer, &QTimer::stop);
        socket->write(opening);
        m_timer.start(intervalMs);
    }

private:
    void pump()
    {
        if (m_socket->state() != QAbstractSocket::ConnectedState) {
            m_timer.stop();
            return;
        }
        // As fast as the peer reads, never more than a few slices ahead.
        if (m_socket->bytesToWrite() < 4 * m_slice.size())
            m_socket->write(m_slice);
    }

    QTcpSocket *m_socket;
    QByteArray m_slice;
    QTimer m_timer;
};

} // namespace

void playHostileHead(QTcpSocket *socket, const Fault &fault)
{
    constexpr int Fast = 64 * 1024;
    switch (fault.kind) {
    case Fault::EndlessHeaderLine:
        new HeadStreamer(socket, "HTTP/1.1 200 OK\r\nX-Endless: ", "a", Fast, 1);
        break;
    case Fault::EndlessHeaders:
        new HeadStreamer(socket, "HTTP/1.1 200 OK\r\n", "X-Filler: aaaaaaaaaaaaaaaaaa\r\n", Fast,
                         1);
        break;
    case Fault::EndlessStatusLine:
        new HeadStreamer(socket, "HTTP/1.1 200 ", "O", Fast, 1);
        break;
    case Fault::DripHead:
        new HeadStreamer(socket, "HTTP/1.1 200 OK\r\nX-Drip: ", "a", 1, qMax(1, fault.value));
        break;
    default:
        break;
    }
}

// Ends the connection with a reset, as a device that loses power mid-answer
// does: what was written goes out first, then no orderly close follows.
void resetConnection(QTcpSocket *socket)
{
    socket->flush();
    const linger now {1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    socket->abort();
}
