// Feeds arbitrary bytes to the readers of a device's HTTP answer, cut into
// slices as a connection would deliver them: the first byte of the input
// picks the slice size and whether the request was a HEAD.
#include "devices/httpwire.h"

#include "fuzzcheck.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int control = data[0];
    const QByteArray input(reinterpret_cast<const char *>(data + 1),
                           static_cast<qsizetype>(size - 1));

    // The head reader on the whole input, as if it were one head.
    httpwire::Head head;
    QString error;
    if (httpwire::readHead(input, head, error) == httpwire::HeadKind::Final)
        check(head.reason.size() <= httpwire::kMaxReasonBytes);
    httpwire::contentLength(input);
    httpwire::chunkSize(input);

    // The whole reader, a slice at a time.
    httpwire::AnswerReader reader;
    reader.headRequest = control & 0x80;
    const qsizetype slice = (control & 0x7f) + 1;
    QByteArray body;
    httpwire::ReadResult result = httpwire::ReadResult::NeedMore;
    for (qsizetype at = 0; at < input.size() && result == httpwire::ReadResult::NeedMore;
         at += slice) {
        const QByteArray part = input.mid(at, slice);
        qsizetype pos = 0;
        do {
            result = httpwire::read(reader, part, pos, body);
            check(pos >= 0 && pos <= part.size());
        } while (result == httpwire::ReadResult::HeadRead);
        // Nothing is held beyond the bounds while an answer is read.
        check(reader.headBytes <= httpwire::kMaxHeadSize);
        check(reader.pending.size() <= httpwire::kMaxHeadSize + slice);
    }
    if (result == httpwire::ReadResult::NeedMore)
        result = httpwire::endOfInput(reader);
    check(body.size() <= input.size());
    check((result == httpwire::ReadResult::Failed) == !reader.error.isEmpty());
    return 0;
}
