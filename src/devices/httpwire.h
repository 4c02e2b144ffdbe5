#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Bounded readers for a device's answer over HTTP/1.1: the head (status line
// and fields) and the framing of the body (a length, chunks, or the end of
// the connection). They take untrusted bytes, keep no state of their own
// beyond the AnswerReader a caller hands them, and never read outside what
// they are given; a reader that fails says why in words a log or an error
// text can carry. The device client feeds them from its sockets, the fuzz
// target from arbitrary bytes.
namespace httpwire {

// The status line and the fields of an answer, interim heads and a chunked
// body's trailer included: what a device may send before its body, or after.
constexpr qint64 kMaxHeadSize = 64 * 1024;
// A chunk-size line of a chunked body, extensions included.
constexpr int kMaxChunkLine = 1024;
// A reason phrase reaches error texts and the status line of the pages.
constexpr int kMaxReasonBytes = 200;

struct Field
{
    QByteArray name; // as the device wrote it the first time
    QByteArray value; // repeated fields joined with ", "
};

struct Head
{
    int status = 0;
    QByteArray reason; // cleaned by cleanReasonPhrase()
    QList<Field> fields; // each name once, in the order they first came

    // The value of a field, its name compared without case; null when absent.
    QByteArray field(const char *name) const;
};

// The offset behind the empty line that ends a head in `buffer`, or -1. Bytes
// before `from` have been searched already (pass 0 for a fresh buffer).
qsizetype headEnd(const QByteArray &buffer, qsizetype from);

enum class HeadKind {
    Final, // an answer's own head
    Interim, // 1xx other than 101: the real head follows
    OnlyLineEnds, // empty lines ahead of a status line; they count, nothing more
    Malformed,
};

// Reads one head: `bytes` runs up to and including its empty line. Fields
// with the same name (compared without case) are merged in one pass, so a
// head of thousands of fields costs no more than its length. `error` says
// why a head is malformed.
HeadKind readHead(const QByteArray &bytes, Head &head, QString &error);

// Control characters dropped, at most kMaxReasonBytes bytes.
QByteArray cleanReasonPhrase(const QByteArray &raw);

// A decimal Content-Length; -1 for anything else. Repeated values (joined by
// commas) must agree.
qint64 contentLength(const QByteArray &value);

// The size on a chunk-size line (extensions and blanks around it allowed),
// or -1.
qint64 chunkSize(const QByteArray &line);

// Where one answer stands, read a slice at a time.
struct AnswerReader
{
    enum Phase {
        HeadPhase,
        FixedBody,
        BodyUntilClose,
        ChunkSizeLine,
        ChunkData,
        ChunkDataEnd,
        Trailer,
        Done,
        Failed,
    };

    // Set by the caller before the first slice.
    bool headRequest = false; // a HEAD request: no body follows any head
    // Head bytes already spent on this request (a redirect's earlier hops):
    // one budget of kMaxHeadSize covers them all.
    qint64 headBytes = 0;

    Phase phase = HeadPhase;
    Head head; // the final head, once read
    qint64 remaining = 0; // of a fixed body or of the current chunk
    qint64 contentLength = -1; // as announced by the final head
    QByteArray pending; // a head or a chunk line read so far
    QString error; // why the answer failed
};

enum class ReadResult {
    NeedMore, // every byte given was taken
    HeadRead, // the final head is in reader.head; call again for the rest
    Done, // the answer is complete; anything behind it is not its own
    Failed, // reader.error says why
};

// Takes bytes from `data` starting at `pos` and moves `pos` past them. Body
// bytes are appended to `body`. Stops at the final head (so the caller can
// act on it before the body) and at the end or failure of the answer.
ReadResult read(AnswerReader &reader, const QByteArray &data, qsizetype &pos, QByteArray &body);

// The connection has closed: an answer that runs until the close is now
// complete; any other that is not is cut short (Failed, with reader.error).
ReadResult endOfInput(AnswerReader &reader);

} // namespace httpwire
