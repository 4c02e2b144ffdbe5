#include "picturedecoder.h"

#include "core/timing.h"

#include <QIODevice>
#include <QImageReader>
#include <QtEndian>

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared before it
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>

#include <jpeglib.h>

namespace PictureDecoder {

namespace {

// The processor time the calling thread has spent, in ns.
qint64 threadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Why a decode stopped at one of its checks.
enum class Stop { None, Unwanted, OverBudget, TooManyScans };

// What every check of a decode asks: whether it is still wanted, and whether
// its thread has time left.
class Checks
{
public:
    explicit Checks(const std::function<bool()> &wanted)
        : m_wanted(wanted)
        , m_deadlineNs(threadCpuNs() + qint64(Timing::scaled(BudgetMs)) * 1000000)
    {
    }

    Stop operator()() const
    {
        if (!m_wanted())
            return Stop::Unwanted;
        if (threadCpuNs() > m_deadlineNs)
            return Stop::OverBudget;
        return Stop::None;
    }

private:
    const std::function<bool()> &m_wanted;
    const qint64 m_deadlineNs;
};

Result stopped(Stop stop)
{
    Result result;
    switch (stop) {
    case Stop::Unwanted:
        result.error = QStringLiteral("Cancelled");
        result.stoppedUnwanted = true;
        break;
    case Stop::OverBudget:
        result.error = QStringLiteral("The picture took more than %1 s of processor time to decode")
                           .arg(Timing::scaled(BudgetMs) / 1000.0);
        break;
    case Stop::TooManyScans:
        result.error = QStringLiteral("The picture holds more than %1 scans").arg(MaxScans);
        break;
    case Stop::None:
        break;
    }
    return result;
}

Result failed(const QString &error)
{
    Result result;
    result.error = error;
    return result;
}

Result outOfMemory()
{
    return failed(QStringLiteral("Not enough memory to decode the picture"));
}

QString tooManyPixels(const QSize &declared)
{
    return QStringLiteral("The picture declares %1 by %2 pixels, more than %3")
        .arg(declared.width())
        .arg(declared.height())
        .arg(MaxPixels);
}

// The size a picture of `original` size is decoded at for `requested`: fitted
// inside it, the aspect ratio kept, never enlarged. Invalid for the whole.
QSize decodeSize(const QSize &original, const QSize &requested)
{
    if (!original.isValid() || original.isEmpty())
        return QSize();
    const qreal byWidth = requested.width() > 0 ? qreal(requested.width()) / original.width() : 0;
    const qreal byHeight
        = requested.height() > 0 ? qreal(requested.height()) / original.height() : 0;
    qreal scale = byWidth > 0 && byHeight > 0 ? qMin(byWidth, byHeight) : qMax(byWidth, byHeight);
    if (scale <= 0 || scale >= 1)
        return QSize();
    return QSize(qMax(1, qRound(original.width() * scale)),
                 qMax(1, qRound(original.height() * scale)));
}

// ---- JPEG, through libjpeg ----

// One JPEG decode's state, which libjpeg's callbacks reach through the
// decompressor's client data. It lives in the caller of the function that
// sets the jump point, so that nothing a jump skips owns anything.
struct JpegDecode
{
    jpeg_decompress_struct info {};
    jpeg_error_mgr errors {};
    jpeg_progress_mgr progress {};
    std::jmp_buf jump {};
    const Checks *checks = nullptr;
    Stop stop = Stop::None;
    char message[JMSG_LENGTH_MAX] {};
    QString refusal; // a bound the header breaks
    bool outOfMemory = false;
    QImage image; // at libjpeg's scaled size
};

JpegDecode &decodeOf(j_common_ptr info)
{
    return *static_cast<JpegDecode *>(info->client_data);
}

[[noreturn]] void jpegErrorExit(j_common_ptr info)
{
    JpegDecode &decode = decodeOf(info);
    (*info->err->format_message)(info, decode.message);
    std::longjmp(decode.jump, 1);
}

// Warnings and traces: libjpeg would print them on standard error. A broken
// picture still shows as far as it goes, as Qt's own reader shows it.
void jpegIgnoreMessage(j_common_ptr, int)
{
}

// libjpeg calls this at every row of every scan it reads, and at every row it
// hands out: the scans are counted where they are decoded, whatever markers
// lie between them, and the budget and the cancel are asked as often.
void jpegProgress(j_common_ptr info)
{
    JpegDecode &decode = decodeOf(info);
    decode.stop = (*decode.checks)();
    if (decode.stop == Stop::None
        && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > MaxScans)
        decode.stop = Stop::TooManyScans;
    if (decode.stop != Stop::None)
        std::longjmp(decode.jump, 1);
}

// The smallest of libjpeg's scales (eighths) at which the picture is at
// least `size`; the whole picture when there is no size.
int jpegEighths(const jpeg_decompress_struct &info, const QSize &size)
{
    if (!size.isValid())
        return 8;
    for (int eighths = 1; eighths < 8; ++eighths) {
        if ((qint64(info.image_width) * eighths + 7) / 8 >= size.width()
            && (qint64(info.image_height) * eighths + 7) / 8 >= size.height())
            return eighths;
    }
    return 8;
}

// Decodes into `decode.image`; false when libjpeg, a check or a bound stopped
// it. Everything here is plain data between the jump point and the jumps.
bool runJpeg(JpegDecode &decode, const QByteArray &bytes, const QSize &requested)
{
    decode.info.err = jpeg_std_error(&decode.errors);
    decode.errors.error_exit = jpegErrorExit;
    decode.errors.emit_message = jpegIgnoreMessage;
    decode.info.client_data = &decode;
    if (setjmp(decode.jump)) {
        jpeg_destroy_decompress(&decode.info);
        return false;
    }
    jpeg_create_decompress(&decode.info);
    // Past what the sample bound lets the coefficients take, libjpeg fails
    // rather than allocates.
    decode.info.mem->max_memory_to_use = long(MaxSamples * 2 + 64 * 1024 * 1024);
    decode.progress.progress_monitor = jpegProgress;
    decode.info.progress = &decode.progress;
    jpeg_mem_src(&decode.info, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&decode.info, TRUE);

    jpeg_decompress_struct &info = decode.info;
    const qint64 pixels = qint64(info.image_width) * info.image_height;
    if (pixels > MaxPixels) {
        decode.refusal = tooManyPixels(QSize(int(info.image_width), int(info.image_height)));
    } else if (pixels * info.num_components > MaxSamples) {
        decode.refusal = QStringLiteral("The picture declares %1 by %2 pixels of %3 components, "
                                        "more than %4 samples")
                             .arg(info.image_width)
                             .arg(info.image_height)
                             .arg(info.num_components)
                             .arg(MaxSamples);
    }
    if (!decode.refusal.isEmpty()) {
        jpeg_destroy_decompress(&info);
        return false;
    }

    QImage::Format format = QImage::Format_RGB32;
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        info.out_color_space = JCS_GRAYSCALE;
        format = QImage::Format_Grayscale8;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        // Four bytes a pixel, as RGB32: turned into it in place below.
        info.out_color_space = JCS_CMYK;
        break;
    default:
        info.out_color_space
            = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
        break;
    }
    info.scale_num = unsigned(jpegEighths(
        info, decodeSize(QSize(int(info.image_width), int(info.image_height)), requested)));
    info.scale_denom = 8;
    jpeg_start_decompress(&info);

    decode.image = QImage(int(info.output_width), int(info.output_height), format);
    if (decode.image.isNull()) {
        decode.outOfMemory = true;
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = decode.image.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
        if (info.out_color_space == JCS_CMYK) {
            // Adobe's inverted CMYK, as every encoder of it writes and as
            // Qt's own reader takes it.
            QRgb *pixel = reinterpret_cast<QRgb *>(row);
            for (JDIMENSION x = 0; x < info.output_width; ++x, row += 4) {
                const int k = row[3];
                pixel[x] = qRgb(k * row[0] / 255, k * row[1] / 255, k * row[2] / 255);
            }
        }
    }
    // What follows the last row (the rest of the bytes) is never read.
    jpeg_destroy_decompress(&info);
    return true;
}

Result decodeJpeg(const QByteArray &bytes, const QSize &requested, const Checks &checks)
{
    JpegDecode decode;
    decode.checks = &checks;
    if (!runJpeg(decode, bytes, requested)) {
        if (decode.stop != Stop::None)
            return stopped(decode.stop);
        if (!decode.refusal.isEmpty())
            return failed(decode.refusal);
        if (decode.outOfMemory)
            return outOfMemory();
        return failed(QStringLiteral("The picture cannot be read: %1")
                          .arg(QString::fromLocal8Bit(decode.message)));
    }
    const QSize size
        = decodeSize(QSize(int(decode.info.image_width), int(decode.info.image_height)), requested);
    Result result;
    result.image = size.isValid() && decode.image.size() != size
        ? decode.image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        : decode.image;
    return result.image.isNull() ? outOfMemory() : result;
}

// ---- PNG, through Qt's reader ----

constexpr char PngSignature[] = "\x89PNG\r\n\x1A\n";
constexpr qsizetype PngSignatureBytes = 8;

// The chunks that draw a PNG picture: its header, palette and transparency,
// the chunks that say how its colours read, its data and its end. Text,
// profiles, thumbnails and the rest are never handed to the decoder, which
// would inflate and keep them before it reads a pixel.
bool drawsThePicture(QByteArrayView type)
{
    static const char *const kept[]
        = {"IHDR", "PLTE", "tRNS", "gAMA", "cHRM", "sRGB", "sBIT", "IDAT", "IEND"};
    for (const char *chunk : kept) {
        if (type == QByteArrayView(chunk, 4))
            return true;
    }
    return false;
}

// The picture with only the chunks that draw it, each as it came (its CRC
// included), up to IEND or the first chunk that runs past the bytes.
QByteArray pngDrawingChunks(const QByteArray &bytes)
{
    QByteArray kept;
    kept.reserve(bytes.size());
    kept.append(bytes.constData(), PngSignatureBytes);
    for (qsizetype at = PngSignatureBytes; bytes.size() - at >= 12;) {
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
        if (length > quint32(bytes.size() - at - 12))
            break;
        const qsizetype chunkBytes = 12 + qsizetype(length);
        const QByteArrayView type(bytes.constData() + at + 4, 4);
        if (drawsThePicture(type))
            kept.append(bytes.constData() + at, chunkBytes);
        at += chunkBytes;
        if (type == "IEND")
            break;
    }
    return kept;
}

// The picture's bytes as the reader reads them, so that a decode asks its
// checks at every read: the reader reads a chunk, or a slice of the picture's
// data, at a time.
class CheckedSource : public QIODevice
{
public:
    CheckedSource(const QByteArray &bytes, const Checks &checks)
        : m_bytes(bytes)
        , m_checks(checks)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    qint64 size() const override { return m_bytes.size(); }
    Stop stop() const { return m_stop; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_stop == Stop::None)
            m_stop = m_checks();
        if (m_stop != Stop::None) {
            setErrorString(QStringLiteral("Stopped"));
            return -1;
        }
        const qint64 count = qBound<qint64>(0, m_bytes.size() - pos(), maxSize);
        std::memcpy(data, m_bytes.constData() + pos(), size_t(count));
        return count;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray m_bytes;
    const Checks &m_checks;
    Stop m_stop = Stop::None;
};

Result decodePng(const QByteArray &bytes, const QSize &requested, const Checks &checks)
{
    CheckedSource source(pngDrawingChunks(bytes), checks);
    QImageReader reader(&source, "png");
    // Qt's PNG reader alone, whatever a plugin would make of the bytes.
    reader.setAutoDetectImageFormat(false);
    // Read from the header alone; a picture that does not say how large it
    // is cannot be bounded before it is decoded.
    const QSize declared = reader.size();
    if (source.stop() != Stop::None)
        return stopped(source.stop());
    if (!declared.isValid() || declared.isEmpty())
        return failed(QStringLiteral("The picture does not declare its size"));
    if (qint64(declared.width()) * declared.height() > MaxPixels)
        return failed(tooManyPixels(declared));
    const QSize size = decodeSize(declared, requested);
    if (size.isValid())
        reader.setScaledSize(size);
    Result result;
    result.image = reader.read();
    if (source.stop() != Stop::None)
        return stopped(source.stop());
    if (result.image.isNull())
        result.error = reader.errorString();
    return result;
}

} // namespace

Result decode(const QByteArray &bytes, const QSize &requested, const std::function<bool()> &wanted)
{
    static std::once_flag limitSet;
    std::call_once(limitSet, [] { QImageReader::setAllocationLimit(AllocationLimitMb); });
    try {
        const Checks checks(wanted);
        if (bytes.startsWith("\xFF\xD8\xFF"))
            return decodeJpeg(bytes, requested, checks);
        if (bytes.startsWith(QByteArrayView(PngSignature, PngSignatureBytes)))
            return decodePng(bytes, requested, checks);
        return failed(QStringLiteral("The picture is neither a JPEG nor a PNG picture"));
    } catch (const std::bad_alloc &) {
        return outOfMemory();
    } catch (...) {
        return failed(QStringLiteral("The picture could not be decoded"));
    }
}

} // namespace PictureDecoder
