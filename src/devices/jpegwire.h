#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Bounded readers for the layout of a JPEG picture held in memory: where its
// markers lie, what its frame declares and how many scans it holds, read
// before a decoder is given the bytes. They take untrusted bytes and never
// read outside them; markers are found as a decoder finds them (stray bytes,
// fill bytes and stuffed zeros between them skipped, restart markers inside
// a scan's data taken as part of it), so that nothing a decoder would act on
// is hidden from them.
namespace jpegwire {

// Markers by their second byte.
constexpr quint8 kSoi = 0xD8;
constexpr quint8 kEoi = 0xD9;
constexpr quint8 kSos = 0xDA;

// What a picture's frame header (SOFn) declares.
struct Frame
{
    quint8 marker = 0; // 0 until a frame header is read
    int width = 0;
    int height = 0;
    int components = 0;
};

// What a decoder reads of a picture, up to its end (EOI) or the end of the
// bytes, whichever comes first.
struct Layout
{
    Frame frame;
    int scans = 0; // start-of-scan segments
};

// True when `data` starts as a JPEG picture does, with SOI: what a decoder
// asks before it reads on.
bool isJpeg(const QByteArray &data);

// The next marker at or after `offset`: stray bytes, fill bytes (0xFF) and
// stuffed zeros (0xFF 0x00) before it are skipped. `offset` moves past it.
// False when the bytes end first.
bool readMarker(const QByteArray &data, qsizetype &offset, quint8 &marker);

// True for markers with no segment behind them: SOI, EOI, RSTn and TEM.
bool standsAlone(quint8 marker);

// The segment behind a marker at `offset` (its length field included in
// the length, as written): `segment` gets its bytes after the length field,
// and `offset` moves past it. False when the length is malformed or runs
// past the end of `data`.
bool readSegment(const QByteArray &data, qsizetype &offset, QByteArrayView &segment);

// A frame header's segment (the bytes after its length field).
bool readFrame(QByteArrayView segment, quint8 marker, Frame &frame);

// Past a scan's entropy-coded data at `offset`, restart markers included:
// `next` gets the marker that ends it. False when the bytes end first.
bool skipScanData(const QByteArray &data, qsizetype &offset, quint8 &next);

// The whole picture from its SOI. Bytes ending early are no fault (a decoder
// ends the picture there); `error` says why a picture no decoder would read
// is refused: no SOI, a second SOI or frame header, a scan before the
// frame, a malformed segment.
bool readLayout(const QByteArray &data, Layout &layout, QString &error);

} // namespace jpegwire
