#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

// The pictures a fake device serves in its gallery: honest ones, and the
// hostile ones that cost a decoder more than their bytes suggest.
namespace FakePictures {

// A picture of its own for each image, as PNG: a dark sky in a colour of
// `seed`'s with a bright disc, flat enough that thousands stay cheap.
QByteArray sky(const QString &seed, const QSize &size);

// A small JPEG whose frame header declares `size`, up to 65535 by 65535. Its
// scan data is that of a small picture, so a decoder that believes the header
// sizes its buffers by it and then finds the data short.
QByteArray declaringJpeg(const QSize &size, bool progressive);

// A progressive JPEG of `components` components (no subsampling) declaring
// `size`, with `firstScans` scans of the DC coefficients of all components
// (a few bytes each: the decoder walks the rest of the blocks without data)
// and `refinementScans` scans refining the AC coefficients of one component
// after another, each a handful of end-of-band runs covering every block,
// which the decoder refines one coefficient at a time. Hostile, and small.
QByteArray handmadeJpeg(const QSize &size, int components, int firstScans, int refinementScans);

// The picture a marker reader miscounts: a progressive JPEG of 8192 by 8192
// with a restart interval (64 blocks) and one scan in sight, then a reserved marker
// (FF 02) whose length, read as a segment's, spans thousands of scans, each
// followed by the same marker. A decoder takes the marker for a lost restart
// marker, skips to the next scan and decodes every one.
QByteArray hiddenScansJpeg(int hiddenScans);

// A progressive JPEG of 8192 by 8192, three components, in `scans`
// arithmetic-coded scans of the DC coefficients of all three, none with any
// data: the decoder works through three million blocks a scan, decoding them
// from nothing. 100 scans are 1.5 KB and ten seconds or more of a decoder.
QByteArray arithmeticScansJpeg(int scans);

// A 64 by 48 PNG carrying 50 compressed text chunks of `chunkType` ("zTXt"
// or "iTXt"), each of which inflates to 7.9 MB, just under what libpng
// inflates a chunk to: 400 KB in all.
QByteArray textBombPng(const QByteArray &chunkType);

// `png` as the only picture of an icon file.
QByteArray icoOf(const QByteArray &png);

// What a 61 MP full-frame camera writes: 9504 by 6336, progressive, with the
// fine detail of a star field. Made once per process.
QByteArray cameraJpeg();

// A PNG at the pixel bound, 8192 by 8192. Made once per process.
QByteArray largestPng();

// A PNG of `size` as libpng writes it: of `colourType` (PNG_COLOR_TYPE_...)
// and `depth` bits a sample, interlaced or not; a palette comes with a
// transparency chunk. Smooth gradients, a disc, and alpha running from
// transparent to opaque where there is alpha. Each row is made as it is
// written, so that one at the pixel bound costs little more than its bytes.
QByteArray layoutPng(const QSize &size, int colourType, int depth, bool interlaced);

// A PNG chunk: its length, `type`, `data` and their CRC.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data);

// `png` with `count` copies of `chunk` right after its header.
QByteArray withChunksAfterHeader(const QByteArray &png, const QByteArray &chunk, int count);

} // namespace FakePictures
