/*
 * Turns an answer's bytes, given a slice at a time, into its final head and its body bytes. read()
 * loops on the AnswerReader's phase and hands each step to readHeadSlice() for heads, takeBody()
 * for fixed, until-close and chunk data, and readChunkLine() for chunk-size lines, the line ends
 * behind chunks and trailer lines. All state is in the AnswerReader: `pending` holds a head or
 * line split across slices, `headBytes` spends one kMaxHeadSize budget on every head and trailer,
 * and `remaining` counts down a fixed body or chunk. read() stops at the final head so the caller
 * can act on it, and endOfInput() settles the reader when the connection closes; a Done or Failed
 * reader takes no more bytes.
 */
#include "httpwire.h"

#include <QHash>

namespace httpwire {

namespace {

// Built once, with the limit written into the text.
const QString HeadTooLarge
    = QStringLiteral("Status line and headers larger than %1 bytes").arg(kMaxHeadSize);
const QString MalformedChunks = QStringLiteral("Malformed chunked answer");

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// "HTTP/1.x NNN[ reason]": the status and where the reason starts, or -1.
int statusOf(const char *line, qsizetype size, qsizetype &reasonAt)
{
    // Twelve bytes is the shortest line, "HTTP/1.1 200"; the status is exactly three digits, and a
    // byte other than a space after them fails.
    if (size < 12 || qstrncmp(line, "HTTP/1.", 7) != 0 || line[8] != ' ')
        return -1;
    int status = 0;
    for (int i = 9; i < 12; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return -1;
        status = status * 10 + (line[i] - '0');
    }
    if (size > 12 && line[12] != ' ')
        return -1;
    // With no reason, reasonAt is the line's size, so the reason slice is empty; "HTTP/1.1 200 OK"
    // gives 200 and 13.
    reasonAt = size > 12 ? 13 : size;
    return status >= 100 ? status : -1;
}

QByteArray trimmed(const char *begin, const char *end)
{
    while (begin < end && isBlank(*begin))
        ++begin;
    while (end > begin && isBlank(end[-1]))
        --end;
    return QByteArray(begin, end - begin);
}

// Clearing `pending` leaves no partial head or line behind; the result is passed straight up by
// read().
ReadResult fail(AnswerReader &reader, const QString &error)
{
    reader.phase = AnswerReader::Failed;
    reader.error = error;
    reader.pending.clear();
    return ReadResult::Failed;
}

// Chooses how the body of the final head is framed.
void startBody(AnswerReader &reader)
{
    const Head &head = reader.head;
    const QByteArray transferEncoding = head.field("Transfer-Encoding");
    const QByteArray length = head.field("Content-Length");
    // 204, 304 and the answer to a HEAD request have no body, whatever Transfer-Encoding or
    // Content-Length say.
    if (head.status == 204 || head.status == 304 || reader.headRequest) {
        reader.phase = AnswerReader::Done;
    } else if (!transferEncoding.isEmpty()) {
        // Only the last coding decides: "gzip, chunked" is chunked, "chunked, gzip" runs until the
        // close. With no comma, lastIndexOf gives -1 and mid(0) takes the whole value.
        const QByteArray last = transferEncoding.mid(transferEncoding.lastIndexOf(',') + 1);
        reader.phase = last.trimmed().toLower() == "chunked" ? AnswerReader::ChunkSizeLine
                                                             : AnswerReader::BodyUntilClose;
    } else if (!length.isEmpty()) {
        // Reached only without Transfer-Encoding, which wins when both are present.
        reader.contentLength = contentLength(length);
        if (reader.contentLength < 0) {
            fail(reader, QStringLiteral("Malformed Content-Length"));
            return;
        }
        reader.remaining = reader.contentLength;
        reader.phase = reader.remaining == 0 ? AnswerReader::Done : AnswerReader::FixedBody;
    } else {
        reader.phase = AnswerReader::BodyUntilClose;
    }
}

ReadResult readHeadSlice(AnswerReader &reader, const QByteArray &data, qsizetype &pos)
{
    const qsizetype before = reader.pending.size();
    // The blank line may have begun in the bytes taken before.
    const qsizetype searchFrom = qMax<qsizetype>(0, before - 2);
    reader.pending.append(data.constData() + pos, data.size() - pos);
    // Starting two bytes before the new ones catches a "\n\r\n" split across slices without
    // rescanning the whole pending head each time.
    const qsizetype end = headEnd(reader.pending, searchFrom);
    if (end < 0) {
        pos = data.size();
        // Counting `pending` too cuts off a head that never ends, once it passes the budget.
        if (reader.headBytes + reader.pending.size() > kMaxHeadSize)
            return fail(reader, HeadTooLarge);
        return ReadResult::NeedMore;
    }
    if (reader.headBytes + end > kMaxHeadSize)
        return fail(reader, HeadTooLarge);
    // `end` counts from the start of `pending`, whose first `before` bytes came in earlier slices:
    // with 10 held and the head ending at 30, pos moves 20, and what follows the head stays in
    // `data` for the body.
    pos += end - before;
    // Interim heads spend the budget too, so a run of 1xx heads cannot grow without bound.
    reader.headBytes += end;
    const QByteArray bytes = reader.pending.left(end);
    reader.pending.clear();

    Head head;
    QString error;
    switch (readHead(bytes, head, error)) {
    case HeadKind::Malformed:
        return fail(reader, error);
    case HeadKind::OnlyLineEnds:
    // The phase stays HeadPhase with `pending` empty, so read() goes on with the rest of the slice
    // for the next head.
    case HeadKind::Interim:
        return ReadResult::NeedMore;
    case HeadKind::Final:
        break;
    }
    reader.head = std::move(head);
    // A bad Content-Length fails the reader here, yet HeadRead is still returned; the next read()
    // call then returns Failed.
    startBody(reader);
    return ReadResult::HeadRead;
}

// A chunk-size line, the line end behind a chunk's data, or a trailer line.
ReadResult readChunkLine(AnswerReader &reader, const QByteArray &data, qsizetype &pos)
{
    // Taking only through the newline leaves chunk data behind it in `data` for takeBody().
    const qsizetype newline = data.indexOf('\n', pos);
    const qsizetype end = newline < 0 ? data.size() : newline + 1;
    reader.pending.append(data.constData() + pos, end - pos);
    pos = end;
    // Trailer lines spend the shared head budget; each size line or chunk line end is bounded
    // alone by kMaxChunkLine.
    const bool tooLong = reader.phase == AnswerReader::Trailer
        ? reader.headBytes + reader.pending.size() > kMaxHeadSize
        : reader.pending.size() > kMaxChunkLine;
    if (tooLong)
        return fail(reader, MalformedChunks);
    if (newline < 0)
        return ReadResult::NeedMore;

    // Trimming drops the CR and LF, so a line end alone gives an empty line.
    const QByteArray line = reader.pending.trimmed();
    if (reader.phase == AnswerReader::Trailer)
        reader.headBytes += reader.pending.size();
    reader.pending.clear();
    switch (reader.phase) {
    case AnswerReader::ChunkSizeLine: {
        // "1a;name=v" gives 26: the extension after ';' is ignored.
        const qint64 size = chunkSize(line);
        if (size < 0)
            return fail(reader, MalformedChunks);
        reader.remaining = size;
        // Size zero is the last chunk; the trailer and its empty line follow.
        reader.phase = size == 0 ? AnswerReader::Trailer : AnswerReader::ChunkData;
        return ReadResult::NeedMore;
    }
    case AnswerReader::ChunkDataEnd:
        if (!line.isEmpty())
            return fail(reader, MalformedChunks);
        reader.phase = AnswerReader::ChunkSizeLine;
        return ReadResult::NeedMore;
    default: // the trailer: its fields are not used; an empty line ends it
        if (!line.isEmpty())
            return ReadResult::NeedMore;
        reader.phase = AnswerReader::Done;
        return ReadResult::Done;
    }
}

// Appends up to `remaining` bytes of `data` from `pos` to `body`.
void takeBody(AnswerReader &reader, const QByteArray &data, qsizetype &pos, QByteArray &body,
              bool bounded)
{
    const qsizetype available = data.size() - pos;
    // Bounded phases take at most `remaining`; a body until the close takes the whole slice.
    const qsizetype count
        = bounded ? qsizetype(qMin<qint64>(reader.remaining, available)) : available;
    // count equals data.size() only when pos is 0 and the whole slice belongs to the body.
    if (count == data.size() && body.isEmpty())
        body = data; // shared, not copied: the common case of a whole slice
    else
        body.append(data.constData() + pos, count);
    pos += count;
    if (bounded)
        reader.remaining -= count;
}

} // namespace

QByteArray Head::field(const char *name) const
{
    // Linear and first match; readHead() keeps each name once, so the first is the only one.
    for (const Field &f : fields) {
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return f.value;
    }
    return QByteArray();
}

qsizetype headEnd(const QByteArray &buffer, qsizetype from)
{
    const qsizetype size = buffer.size();
    // Both "\n\n" and "\n\r\n" end a head, so heads with bare LF line ends are read. "HTTP/1.1 200
    // OK\r\n\r\n" has its newline at 16 and gives 19.
    for (qsizetype i = buffer.indexOf('\n', from); i >= 0; i = buffer.indexOf('\n', i + 1)) {
        if (i + 1 < size && buffer.at(i + 1) == '\n')
            return i + 2;
        if (i + 2 < size && buffer.at(i + 1) == '\r' && buffer.at(i + 2) == '\n')
            return i + 3;
    }
    return -1;
}

HeadKind readHead(const QByteArray &bytes, Head &head, QString &error)
{
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype at = 0;
    // The next line, without its line end; false past the last one.
    const auto nextLine = [&](const char *&begin, const char *&end) {
        if (at >= size)
            return false;
        qsizetype newline = bytes.indexOf('\n', at);
        if (newline < 0)
            newline = size;
        begin = data + at;
        end = data + newline;
        if (end > begin && end[-1] == '\r')
            --end;
        at = newline + 1;
        return true;
    };

    const char *begin = nullptr;
    const char *end = nullptr;
    // A device may send empty lines ahead of its status line.
    do {
        if (!nextLine(begin, end))
            return HeadKind::OnlyLineEnds;
    } while (begin == end);

    qsizetype reasonAt = 0;
    const int status = statusOf(begin, end - begin, reasonAt);
    if (status < 0) {
        error = QStringLiteral("Malformed status line");
        return HeadKind::Malformed;
    }
    // 1xx heads other than 101 are skipped; a 101 fails the answer.
    if (status < 200) {
        if (status != 101)
            return HeadKind::Interim;
        error = QStringLiteral("Unexpected protocol switch");
        return HeadKind::Malformed;
    }
    head.status = status;
    head.reason = cleanReasonPhrase(QByteArray(begin + reasonAt, end - begin - reasonAt));

    // Lower-case name to its place in head.fields: one look-up per line.
    QHash<QByteArray, qsizetype> places;
    qsizetype lastField = -1;
    while (nextLine(begin, end)) {
        // The head's closing empty line, and any line that was only a CR, is skipped.
        if (begin == end)
            continue;
        if (isBlank(*begin) && lastField >= 0) {
            // A folded line continues the field of the line before it.
            head.fields[lastField].value += ' ' + trimmed(begin, end);
            continue;
        }
        const char *colon = static_cast<const char *>(memchr(begin, ':', size_t(end - begin)));
        // A line with no colon, or one starting with it, is dropped rather than failing the head.
        if (!colon || colon == begin)
            continue;
        QByteArray name = trimmed(begin, colon);
        if (name.isEmpty())
            continue;
        QByteArray value = trimmed(colon + 1, end);
        // "Set-X: a" then "set-x: b" give one field "Set-X" with value "a, b"; lastField points at
        // it, so a folded line after the repeat continues the merged field.
        const auto place = places.constFind(name.toLower());
        if (place != places.constEnd()) {
            lastField = *place;
            Field &field = head.fields[lastField];
            field.value += ", " + value;
            continue;
        }
        lastField = head.fields.size();
        places.insert(name.toLower(), lastField);
        head.fields.append({std::move(name), std::move(value)});
    }
    return HeadKind::Final;
}

QByteArray cleanReasonPhrase(const QByteArray &raw)
{
    QByteArray clean;
    clean.reserve(qMin<qsizetype>(raw.size(), kMaxReasonBytes));
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        // C0 controls and DEL are dropped; bytes from 0x80 up are kept as they are.
        if (byte < 0x20 || byte == 0x7f)
            continue;
        clean.append(c);
        // The cap is on bytes kept before trimming, so the result may be shorter than
        // kMaxReasonBytes.
        if (clean.size() == kMaxReasonBytes)
            break;
    }
    return clean.trimmed();
}

qint64 contentLength(const QByteArray &value)
{
    qint64 length = -1;
    // An empty value splits into one empty part and fails; "5, 5" gives 5 and "5, 6" gives -1.
    for (const QByteArray &part : value.split(',')) {
        const QByteArray digits = part.trimmed();
        // Fifteen digits keeps the value below 10^15, far from overflowing qint64.
        if (digits.isEmpty() || digits.size() > 15)
            return -1;
        qint64 parsed = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9')
                return -1;
            parsed = parsed * 10 + (c - '0');
        }
        if (length >= 0 && parsed != length)
            return -1;
        length = parsed;
    }
    return length;
}

qint64 chunkSize(const QByteArray &line)
{
    const qsizetype extension = line.indexOf(';');
    const QByteArray digits = (extension < 0 ? line : line.left(extension)).trimmed();
    // Fifteen hex digits stay below 2^60, so the sum cannot overflow.
    if (digits.isEmpty() || digits.size() > 15)
        return -1;
    qint64 size = 0;
    for (const char c : digits) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return -1;
        size = size * 16 + digit;
    }
    return size;
}

ReadResult read(AnswerReader &reader, const QByteArray &data, qsizetype &pos, QByteArray &body)
{
    while (true) {
        switch (reader.phase) {
        case AnswerReader::Done:
            return ReadResult::Done;
        case AnswerReader::Failed:
            return ReadResult::Failed;
        default:
            break;
        }
        // Checked after Done and Failed, so an empty slice still reports a finished answer.
        if (pos >= data.size())
            return ReadResult::NeedMore;

        ReadResult result = ReadResult::NeedMore;
        switch (reader.phase) {
        case AnswerReader::HeadPhase:
            result = readHeadSlice(reader, data, pos);
            break;
        case AnswerReader::FixedBody:
            takeBody(reader, data, pos, body, true);
            if (reader.remaining == 0)
                reader.phase = AnswerReader::Done;
            break;
        case AnswerReader::BodyUntilClose:
            takeBody(reader, data, pos, body, false);
            break;
        case AnswerReader::ChunkData:
            takeBody(reader, data, pos, body, true);
            if (reader.remaining == 0)
                reader.phase = AnswerReader::ChunkDataEnd;
            break;
        default: // ChunkSizeLine, ChunkDataEnd, Trailer
            result = readChunkLine(reader, data, pos);
            break;
        }
        // NeedMore from a step means only that it has finished with what it took; the loop keeps
        // going until the slice is used up or the phase becomes Done.
        if (result == ReadResult::HeadRead || result == ReadResult::Failed)
            return result;
    }
}

ReadResult endOfInput(AnswerReader &reader)
{
    switch (reader.phase) {
    case AnswerReader::Done:
        return ReadResult::Done;
    case AnswerReader::Failed:
        return ReadResult::Failed;
    case AnswerReader::BodyUntilClose:
        reader.phase = AnswerReader::Done;
        return ReadResult::Done;
    // Closed before any final head, even partway through one.
    case AnswerReader::HeadPhase:
        return fail(reader, QStringLiteral("Connection closed"));
    default:
        // A fixed body short of its length, or a chunked body before its last chunk and trailer,
        // is cut short.
        return fail(reader, QStringLiteral("Connection closed before the whole answer arrived"));
    }
}

} // namespace httpwire
