#include "picturedecoder.h"

#include "core/timing.h"

#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared before it
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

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

// The time that has passed, in ns: read without a system call.
qint64 wallNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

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

    Stop operator()()
    {
        if (!m_wanted())
            return Stop::Unwanted;
        // The thread's processor clock is a system call, dear at every row
        // or read of a picture of tiny chunks; the time that passes is not.
        // A thread spends no more processor time than passes, so its clock
        // is read again only once the time it had left has passed.
        const qint64 wall = wallNs();
        if (wall < m_nextClockNs)
            return Stop::None;
        const qint64 left = m_deadlineNs - threadCpuNs();
        if (left < 0)
            return Stop::OverBudget;
        m_nextClockNs = wall + left;
        return Stop::None;
    }

private:
    const std::function<bool()> &m_wanted;
    const qint64 m_deadlineNs;
    qint64 m_nextClockNs = 0;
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

// What a decoder warned about one picture, in one line however often.
QString warningsOf(const char *decoder, int count, const char *first)
{
    if (count == 0)
        return QString();
    const QString text = QString::fromLocal8Bit(first);
    return count == 1 ? QStringLiteral("%1 warned: %2").arg(QLatin1String(decoder), text)
                      : QStringLiteral("%1 warned %2 times, first: %3")
                            .arg(QLatin1String(decoder), QString::number(count), text);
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

// libjpeg's decompressors and libpng's read structs that hold their memory
// now.
std::atomic_int decompressorsHeld {0};

// ---- JPEG, through libjpeg ----

// One JPEG decode's state, which libjpeg's callbacks reach through the
// decompressor's client data. It lives in the caller of the function that
// sets the jump point, so that nothing a jump skips owns anything, and it
// frees the decompressor as it goes, however the decode ends: a jump from
// libjpeg or a check, a bound, or an exception (an allocation that throws).
struct JpegDecode
{
    JpegDecode() = default;
    ~JpegDecode() { release(); }
    Q_DISABLE_COPY_MOVE(JpegDecode)

    // Counted before libjpeg is called, since a failure inside it jumps
    // out of the call; release() frees whatever it had made by then.
    void create()
    {
        created = true;
        ++decompressorsHeld;
        jpeg_create_decompress(&info);
    }

    void release()
    {
        if (!created)
            return;
        created = false;
        jpeg_destroy_decompress(&info);
        --decompressorsHeld;
    }

    jpeg_decompress_struct info {};
    bool created = false;
    jpeg_error_mgr errors {};
    jpeg_progress_mgr progress {};
    std::jmp_buf jump {};
    Checks *checks = nullptr;
    Stop stop = Stop::None;
    char message[JMSG_LENGTH_MAX] {};
    int warnings = 0;
    char warning[JMSG_LENGTH_MAX] {}; // the first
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
    decode.outOfMemory = info->err->msg_code == JERR_OUT_OF_MEMORY;
    (*info->err->format_message)(info, decode.message);
    std::longjmp(decode.jump, 1);
}

// Warnings and traces: libjpeg would print them on standard error. A broken
// picture still shows as far as it goes, as Qt's own reader shows it; its
// warnings are counted, and the first kept.
void jpegMessage(j_common_ptr info, int level)
{
    JpegDecode &decode = decodeOf(info);
    if (level < 0 && decode.warnings++ == 0)
        (*info->err->format_message)(info, decode.warning);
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
    decode.errors.emit_message = jpegMessage;
    decode.info.client_data = &decode;
    if (setjmp(decode.jump))
        return false;
    decode.create();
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
    if (!decode.refusal.isEmpty())
        return false;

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
    // What follows the last row (the rest of the bytes) is never read; the
    // decompressor's memory goes before the picture is scaled.
    decode.release();
    return true;
}

Result decodeJpeg(const QByteArray &bytes, const QSize &requested, Checks &checks)
{
    JpegDecode decode;
    decode.checks = &checks;
    Result result = [&]() -> Result {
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
        const QSize size = decodeSize(
            QSize(int(decode.info.image_width), int(decode.info.image_height)), requested);
        Result decoded;
        decoded.image = size.isValid() && decode.image.size() != size
            ? decode.image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            : decode.image;
        return decoded.image.isNull() ? outOfMemory() : decoded;
    }();
    result.warning = warningsOf("libjpeg", decode.warnings, decode.warning);
    return result;
}

// ---- PNG, through libpng ----

constexpr char PngSignature[] = "\x89PNG\r\n\x1A\n";
constexpr qsizetype PngSignatureBytes = 8;

// The picture's bytes as libpng reads them: the signature, then only the
// chunks that draw the picture, each whole as it came (its CRC included),
// once and in its place: the header, at most one palette and one
// transparency before the data, the data and the end. Text, profiles,
// thumbnails, the chunks that say how colours read (no view applies them)
// and repeats are never handed to libpng, which would inflate, keep or warn
// about each. Chunks are found as libpng reads, so that no copy of the
// picture is made.
class PngChunks
{
public:
    explicit PngChunks(const QByteArray &bytes)
        : m_bytes(bytes)
    {
    }

    // Copies the next `length` bytes; false when the picture ends before.
    bool read(uchar *to, size_t length)
    {
        while (length > 0) {
            if (m_at == m_runEnd && !nextChunk())
                return false;
            const size_t count = qMin(length, size_t(m_runEnd - m_at));
            std::memcpy(to, m_bytes.constData() + m_at, count);
            m_at += qsizetype(count);
            to += count;
            length -= count;
        }
        return true;
    }

private:
    // Makes the next chunk libpng is to see the bytes read from.
    bool nextChunk()
    {
        while (!m_ended && m_next < m_bytes.size()) {
            const qsizetype left = m_bytes.size() - m_next;
            // A cut chunk head, or a length past what PNG allows: libpng
            // finds out and says which.
            if (left < 8)
                return pass(m_bytes.size());
            const quint32 length = qFromBigEndian<quint32>(m_bytes.constData() + m_next);
            if (length > 0x7FFFFFFFu)
                return pass(m_bytes.size());
            const qsizetype end = m_next + 12 + qsizetype(length);
            if (isKept(QByteArrayView(m_bytes.constData() + m_next + 4, 4)))
                return pass(end);
            m_next = end;
        }
        return false;
    }

    bool isKept(QByteArrayView type)
    {
        if (type == "IHDR")
            return true;
        if (type == "IDAT") {
            m_dataSeen = true;
            return true;
        }
        if (type == "IEND") {
            m_ended = true;
            return true;
        }
        bool *seen = type == "PLTE" ? &m_paletteSeen
            : type == "tRNS"        ? &m_transparencySeen
                                    : nullptr;
        if (!seen || *seen || m_dataSeen)
            return false;
        *seen = true;
        return true;
    }

    bool pass(qsizetype end)
    {
        m_at = m_next;
        m_runEnd = qMin(end, m_bytes.size());
        m_next = m_runEnd;
        return true;
    }

    const QByteArray &m_bytes;
    qsizetype m_at = 0; // the next byte libpng reads
    qsizetype m_runEnd = PngSignatureBytes; // the end of what it may read before the next chunk
    qsizetype m_next = PngSignatureBytes; // where the next chunk starts
    bool m_dataSeen = false;
    bool m_paletteSeen = false;
    bool m_transparencySeen = false;
    bool m_ended = false;
};

// Scales rows of 32-bit pixels (premultiplied where they have alpha) down to
// the size of `target` as they arrive, top to bottom: each source pixel
// counts for the area it shares with each target pixel, as a smooth scaling
// does, and only the sums of one target row are kept. Its tables are made at
// once, so that adding a row never allocates.
class RowScaler
{
public:
    RowScaler(QSize source, QImage &target)
        : m_target(target)
        , m_source(source)
        , m_columns(size_t(source.width()))
        , m_rowSums(size_t(target.width()) * 4)
        , m_sums(size_t(target.width()) * 4)
    {
        // Source pixel x spans [x * tw, (x + 1) * tw) and target pixel t
        // spans [t * sw, (t + 1) * sw): each source pixel meets one target
        // pixel or two, and every target pixel weighs sw in all.
        const qint64 sw = source.width();
        const qint64 tw = target.width();
        for (qint64 x = 0; x < sw; ++x) {
            const qint64 first = x * tw / sw;
            m_columns[size_t(x)]
                = {quint32(first), quint32(qMin((x + 1) * tw, (first + 1) * sw) - x * tw)};
        }
    }

    void add(const QRgb *row)
    {
        const quint32 tw = quint32(m_target.width());
        std::fill(m_rowSums.begin(), m_rowSums.end(), 0);
        for (int x = 0; x < m_source.width(); ++x) {
            const auto [first, weight] = m_columns[size_t(x)];
            const QRgb pixel = row[x];
            const quint32 channels[4] = {quint32(qRed(pixel)), quint32(qGreen(pixel)),
                                         quint32(qBlue(pixel)), quint32(qAlpha(pixel))};
            quint32 *sums = &m_rowSums[size_t(first) * 4];
            for (int c = 0; c < 4; ++c)
                sums[c] += channels[c] * weight;
            if (weight < tw) {
                for (int c = 0; c < 4; ++c)
                    sums[4 + c] += channels[c] * (tw - weight);
            }
        }
        // The same, down the rows: this row spans [y * th, (y + 1) * th).
        const qint64 sh = m_source.height();
        const qint64 th = m_target.height();
        const qint64 begin = m_y * th;
        const qint64 end = begin + th;
        const qint64 targetRow = begin / sh;
        const qint64 boundary = (targetRow + 1) * sh;
        addRowSums(quint64(qMin(end, boundary) - begin));
        if (end >= boundary) {
            finishRow(int(targetRow));
            addRowSums(quint64(end - boundary));
        }
        ++m_y;
    }

private:
    void addRowSums(quint64 weight)
    {
        for (size_t n = 0; n < m_sums.size(); ++n)
            m_sums[n] += m_rowSums[n] * weight;
    }

    void finishRow(int y)
    {
        const quint64 total = quint64(m_source.width()) * quint64(m_source.height());
        QRgb *out = reinterpret_cast<QRgb *>(m_target.scanLine(y));
        for (int x = 0; x < m_target.width(); ++x) {
            quint64 *sum = &m_sums[size_t(x) * 4];
            int channels[4];
            for (int c = 0; c < 4; ++c) {
                channels[c] = int((sum[c] + total / 2) / total);
                sum[c] = 0;
            }
            out[x] = qRgba(channels[0], channels[1], channels[2], channels[3]);
        }
    }

    struct Column
    {
        quint32 first; // the target pixel it starts in
        quint32 weight; // its share of that one; the rest goes to the next
    };

    QImage &m_target;
    const QSize m_source;
    qint64 m_y = 0;
    std::vector<Column> m_columns;
    std::vector<quint32> m_rowSums; // of the source row, at the target's width
    std::vector<quint64> m_sums; // of the target row under way
};

void premultiply(QRgb *row, int width)
{
    for (int x = 0; x < width; ++x) {
        if (qAlpha(row[x]) != 255)
            row[x] = qPremultiply(row[x]);
    }
}

// One PNG decode's state, which libpng's callbacks reach. It lives in the
// caller of the functions that set the jump points, so that nothing a jump
// skips owns anything.
struct PngDecode
{
    explicit PngDecode(const QByteArray &bytes)
        : chunks(bytes)
    {
    }

    ~PngDecode()
    {
        if (!png)
            return;
        png_destroy_read_struct(&png, &info, nullptr);
        --decompressorsHeld;
    }

    Q_DISABLE_COPY_MOVE(PngDecode)

    png_structp png = nullptr;
    png_infop info = nullptr;
    PngChunks chunks;
    Checks *checks = nullptr;
    Stop stop = Stop::None;
    bool incomplete = false;
    bool outOfMemory = false;
    char message[256] {}; // libpng's first error
    int warnings = 0;
    char warning[256] {}; // and its first warning
    bool alpha = false;
    // Rows are read into `image` (the full view, and an interlaced picture,
    // whose passes fill every row again), or else into `row` for `scaler`.
    QImage image;
    std::vector<QRgb> row;
    std::unique_ptr<RowScaler> scaler;
};

PngDecode &decodeOf(png_structp png)
{
    return *static_cast<PngDecode *>(png_get_error_ptr(png));
}

[[noreturn]] void pngError(png_structp png, png_const_charp message)
{
    PngDecode &decode = decodeOf(png);
    if (decode.message[0] == '\0')
        qstrncpy(decode.message, message, sizeof decode.message);
    png_longjmp(png, 1);
}

void pngWarning(png_structp png, png_const_charp message)
{
    PngDecode &decode = decodeOf(png);
    if (decode.warnings++ == 0)
        qstrncpy(decode.warning, message, sizeof decode.warning);
}

png_voidp pngAllocate(png_structp png, png_alloc_size_t size)
{
    void *memory = std::malloc(size);
    if (!memory)
        static_cast<PngDecode *>(png_get_mem_ptr(png))->outOfMemory = true;
    return memory;
}

void pngFree(png_structp, png_voidp memory)
{
    std::free(memory);
}

// libpng reads a chunk's head, its data in slices, then its CRC: each read
// asks the checks, and so does each row.
void pngRead(png_structp png, png_bytep data, size_t length)
{
    PngDecode &decode = *static_cast<PngDecode *>(png_get_io_ptr(png));
    decode.stop = (*decode.checks)();
    if (decode.stop != Stop::None)
        png_error(png, "stopped");
    if (!decode.chunks.read(data, length)) {
        decode.incomplete = true;
        png_error(png, "it ends before its last row");
    }
}

// Reads up to the picture's data; false when libpng stopped.
bool readPngInfo(PngDecode &decode)
{
    if (setjmp(png_jmpbuf(decode.png)))
        return false;
    // The pixel and side bounds are this decoder's own, with their own text.
    png_set_user_limits(decode.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_read_fn(decode.png, &decode, pngRead);
    png_read_info(decode.png, decode.info);
    return true;
}

// Reads every row into the image or through the scaler, as 32-bit pixels of
// 8-bit samples; false when libpng or a check stopped it.
bool readPngRows(PngDecode &decode)
{
    png_structp png = decode.png;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_expand(png); // palettes and grey below 8 bits to 8-bit samples, tRNS to alpha
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    // QRgb's order in memory.
    const bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    if (!decode.alpha)
        png_set_filler(png, 0xFF, littleEndian ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);
    else if (!littleEndian)
        png_set_swap_alpha(png);
    if (littleEndian)
        png_set_bgr(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, decode.info);
    const int width = int(png_get_image_width(png, decode.info));
    const int height = int(png_get_image_height(png, decode.info));
    if (png_get_rowbytes(png, decode.info) != size_t(width) * 4)
        png_error(png, "unexpected row layout");
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) {
            decode.stop = (*decode.checks)();
            if (decode.stop != Stop::None)
                return false;
            QRgb *row = decode.image.isNull() ? decode.row.data()
                                              : reinterpret_cast<QRgb *>(decode.image.scanLine(y));
            png_read_row(png, reinterpret_cast<png_bytep>(row), nullptr);
            if (passes > 1)
                continue;
            if (decode.alpha)
                premultiply(row, width);
            if (decode.scaler)
                decode.scaler->add(row);
        }
    }
    // What follows the last row (the rest of the bytes) is never read.
    return true;
}

Result decodePng(const QByteArray &bytes, const QSize &requested, Checks &checks)
{
    PngDecode decode(bytes);
    decode.checks = &checks;
    decode.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &decode, pngError, pngWarning,
                                          &decode, pngAllocate, pngFree);
    if (decode.png) {
        ++decompressorsHeld;
        decode.info = png_create_info_struct(decode.png);
    }
    if (!decode.info)
        return outOfMemory();

    const auto failure = [&decode] {
        if (decode.stop != Stop::None)
            return stopped(decode.stop);
        if (decode.outOfMemory)
            return outOfMemory();
        if (decode.incomplete)
            return failed(QStringLiteral("The picture is incomplete: %1")
                              .arg(QString::fromLatin1(decode.message)));
        return failed(
            QStringLiteral("The picture is damaged: %1").arg(QString::fromLatin1(decode.message)));
    };
    Result result = [&]() -> Result {
        if (!readPngInfo(decode))
            return failure();
        const QSize declared(
            int(qMin<png_uint_32>(png_get_image_width(decode.png, decode.info), PNG_UINT_31_MAX)),
            int(qMin<png_uint_32>(png_get_image_height(decode.png, decode.info), PNG_UINT_31_MAX)));
        if (qint64(declared.width()) * declared.height() > MaxPixels)
            return failed(tooManyPixels(declared));
        if (declared.width() > MaxSide || declared.height() > MaxSide)
            return failed(QStringLiteral("The picture declares %1 by %2 pixels, a side longer "
                                         "than %3")
                              .arg(declared.width())
                              .arg(declared.height())
                              .arg(MaxSide));
        const png_byte colourType = png_get_color_type(decode.png, decode.info);
        decode.alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0
            || png_get_valid(decode.png, decode.info, PNG_INFO_tRNS) != 0;
        const QImage::Format format
            = decode.alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
        const QSize size = decodeSize(declared, requested);
        const bool interlaced
            = png_get_interlace_type(decode.png, decode.info) != PNG_INTERLACE_NONE;
        // An interlaced picture's passes each fill rows all over it: it is
        // read whole, then scaled.
        if (!size.isValid() || interlaced) {
            decode.image = QImage(declared, format);
            if (decode.image.isNull())
                return outOfMemory();
        }
        Result decoded;
        if (size.isValid()) {
            decoded.image = QImage(size, format);
            if (decoded.image.isNull())
                return outOfMemory();
            decode.scaler = std::make_unique<RowScaler>(declared, decoded.image);
            if (!interlaced)
                decode.row.resize(size_t(declared.width()));
        }
        if (!readPngRows(decode))
            return failure();
        // The passes are in: the rows as a non-interlaced picture's are.
        for (int y = 0; interlaced && y < declared.height(); ++y) {
            decode.stop = checks();
            if (decode.stop != Stop::None)
                return stopped(decode.stop);
            QRgb *row = reinterpret_cast<QRgb *>(decode.image.scanLine(y));
            if (decode.alpha)
                premultiply(row, declared.width());
            if (decode.scaler)
                decode.scaler->add(row);
        }
        if (!size.isValid())
            decoded.image = std::move(decode.image);
        return decoded;
    }();
    result.warning = warningsOf("libpng", decode.warnings, decode.warning);
    return result;
}

} // namespace

int liveDecompressors()
{
    return decompressorsHeld;
}

Result decode(const QByteArray &bytes, const QSize &requested, const std::function<bool()> &wanted)
{
    try {
        Checks checks(wanted);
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
