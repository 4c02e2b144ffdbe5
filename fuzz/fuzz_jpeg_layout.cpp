// Feeds arbitrary bytes to the reader of a JPEG's layout, as a device's
// picture would reach it, and checks what it reads against the bytes.
#include "devices/jpegwire.h"

#include "fuzzcheck.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    jpegwire::Layout layout;
    QString error;
    const bool read = jpegwire::readLayout(input, layout, error);
    check(read == error.isEmpty());
    // Every scan takes a marker and its segment's length field at least.
    check(layout.scans >= 0 && layout.scans <= input.size() / 4);
    check(layout.frame.width >= 0 && layout.frame.width <= 65535);
    check(layout.frame.height >= 0 && layout.frame.height <= 65535);
    check(layout.frame.components >= 0 && layout.frame.components <= 255);

    // The marker reader on its own, from every start the first byte picks.
    qsizetype offset = size > 0 ? qsizetype(data[0]) % (input.size() + 1) : 0;
    quint8 marker = 0;
    while (jpegwire::readMarker(input, offset, marker))
        check(marker != 0 && marker != 0xFF && offset <= input.size());
    check(offset == input.size());
    return 0;
}
