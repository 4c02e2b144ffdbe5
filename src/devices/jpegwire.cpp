/*
 * Walks a JPEG byte stream marker by marker, checking bounds on every read. readMarker() finds
 * markers, readSegment() cuts out the length-prefixed segment behind one, readFrame() parses a
 * frame header, and skipScanData() steps over a scan's coded bytes. readLayout() drives these from
 * the SOI. It refuses a second SOI or frame header, a scan before the frame, or a length below 2,
 * and it stops without fault at EOI or where the bytes end.
 */
#include "jpegwire.h"

#include <cstring>

namespace jpegwire {

namespace {

// As quint8, so that shifts and comparisons see 0 to 255 and not a sign-extended char.
quint8 byteAt(QByteArrayView data, qsizetype at)
{
    return quint8(data.at(at));
}

// SOF0-3, 5-7, 9-11 and 13-15: DHT (0xC4), JPG (0xC8) and DAC (0xCC) sit
// among them but are no frame header.
bool isFrameHeader(quint8 marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool isRestart(quint8 marker)
{
    return marker >= 0xD0 && marker <= 0xD7;
}

} // namespace

bool isJpeg(const QByteArray &data)
{
    return data.size() >= 2 && byteAt(data, 0) == 0xFF && byteAt(data, 1) == kSoi;
}

// For bytes FF FF 00 12 FF E0 from offset 0, the run of FF ends at the stuffed 00, so the search
// goes on from 3; it finds FF at 4 and returns marker E0 with offset 6.
bool readMarker(const QByteArray &data, qsizetype &offset, quint8 &marker)
{
    qsizetype at = offset;
    while (at < data.size()) {
        const void *found = std::memchr(data.constData() + at, 0xFF, size_t(data.size() - at));
        if (!found)
            break;
        at = static_cast<const char *>(found) - data.constData();
        while (at < data.size() && byteAt(data, at) == 0xFF)
            ++at;
        if (at == data.size())
            break;
        const quint8 value = byteAt(data, at++);
        if (value != 0) {
            marker = value;
            offset = at;
            return true;
        }
    }
    // On failure the offset sits at the end of the data, so a caller's next read fails at once.
    offset = data.size();
    return false;
}

bool standsAlone(quint8 marker)
{
    return marker == kSoi || marker == kEoi || isRestart(marker) || marker == 0x01;
}

// The big-endian length counts its own two bytes: a length of 16 gives a 14-byte segment from
// offset + 2, and offset grows by 16.
bool readSegment(const QByteArray &data, qsizetype &offset, QByteArrayView &segment)
{
    if (offset < 0 || data.size() - offset < 2)
        return false;
    const int length = byteAt(data, offset) << 8 | byteAt(data, offset + 1);
    if (length < 2 || data.size() - offset < length)
        return false;
    segment = QByteArrayView(data).sliced(offset + 2, length - 2);
    offset += length;
    return true;
}

bool readFrame(QByteArrayView segment, quint8 marker, Frame &frame)
{
    // Precision, height, width, the number of components, then three bytes
    // for each of them.
    if (segment.size() < 6)
        return false;
    const int components = byteAt(segment, 5);
    // The size must match exactly: three components make 15 bytes.
    if (components < 1 || segment.size() != 6 + 3 * components)
        return false;
    frame.marker = marker;
    frame.height = byteAt(segment, 1) << 8 | byteAt(segment, 2);
    frame.width = byteAt(segment, 3) << 8 | byteAt(segment, 4);
    frame.components = components;
    return true;
}

bool skipScanData(const QByteArray &data, qsizetype &offset, quint8 &next)
{
    while (readMarker(data, offset, next)) {
        // Restart markers belong to the scan's data; stuffed zeros never come back from
        // readMarker().
        if (!isRestart(next))
            return true;
    }
    return false;
}

bool readLayout(const QByteArray &data, Layout &layout, QString &error)
{
    layout = Layout();
    if (!isJpeg(data)) {
        error = QStringLiteral("No start of image");
        return false;
    }
    qsizetype offset = 2;
    quint8 marker = 0;
    bool haveMarker = readMarker(data, offset, marker);
    while (haveMarker && marker != kEoi) {
        if (marker == kSoi) {
            error = QStringLiteral("A second start of image");
            return false;
        }
        if (standsAlone(marker)) {
            haveMarker = readMarker(data, offset, marker);
            continue;
        }
        // A length below 2 is refused here, so that readSegment() failing below can only mean the
        // bytes ran out, which is taken as the picture's end.
        if (data.size() - offset >= 2
            && (byteAt(data, offset) << 8 | byteAt(data, offset + 1)) < 2) {
            error = QStringLiteral("A malformed segment (marker 0x%1)").arg(marker, 2, 16);
            return false;
        }
        QByteArrayView segment;
        // A decoder ends the picture where its bytes end.
        if (!readSegment(data, offset, segment))
            return true;
        if (isFrameHeader(marker)) {
            if (layout.frame.marker != 0) {
                error = QStringLiteral("A second frame header");
                return false;
            }
            if (!readFrame(segment, marker, layout.frame)) {
                error = QStringLiteral("A malformed frame header");
                return false;
            }
        } else if (marker == kSos) {
            if (layout.frame.marker == 0) {
                error = QStringLiteral("A scan before the frame header");
                return false;
            }
            ++layout.scans;
            // The marker that ends the scan is already in hand, so the loop goes on without
            // reading another.
            haveMarker = skipScanData(data, offset, marker);
            continue;
        }
        haveMarker = readMarker(data, offset, marker);
    }
    // Reached at EOI or where no marker is left before the end of the bytes.
    return true;
}

} // namespace jpegwire
