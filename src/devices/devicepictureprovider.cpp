#include "devicepictureprovider.h"

#include "devicehttpclient.h"
#include "devicehttptransport.h"
#include "devicerequest.h"
#include "jpegwire.h"

#include "core/loggingcategories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent>

#include <atomic>
#include <cstring>

namespace {

// What every decode of a provider shares: whether the application quits, and
// how many pictures are being decoded.
struct DecodeState
{
    std::atomic_bool quitting {false};
    std::atomic_int underWay {0};
    std::atomic_int stoppedEarly {0};
};

} // namespace

// The provider's decoding threads: thumbnails on one pool, the full view on
// another.
struct DevicePictureProvider::Decoders
{
    Decoders()
    {
        thumbnails->setMaxThreadCount(DecodeThreads);
        fullViews->setMaxThreadCount(FullViewDecodeThreads);
    }

    // A pool's destructor waits for its decodes. Once the application quits,
    // the decodes under way are left to the end of the process instead: part
    // of a decode cannot be stopped (the decoder clears a picture's
    // coefficients in one go, a second or more at the bounds), and each stops
    // for good at its next read (see PictureSource).
    ~Decoders()
    {
        for (QThreadPool *pool : {thumbnails, fullViews}) {
            if (!state->quitting || pool->activeThreadCount() == 0)
                delete pool;
        }
    }

    Q_DISABLE_COPY_MOVE(Decoders)

    QThreadPool *const thumbnails = new QThreadPool;
    QThreadPool *const fullViews = new QThreadPool;
    // Shared with the decodes, which must not hold the pools they run on.
    const std::shared_ptr<DecodeState> state = std::make_shared<DecodeState>();
};

namespace {

// Whether a decode is still wanted: its response not cancelled, the
// application not quitting. Shared between the response and its decode.
struct DecodeWanted
{
    std::atomic_bool cancelled {false};
    std::shared_ptr<DecodeState> state;

    bool operator()() const { return !cancelled && !state->quitting; }
};

// The picture's bytes as the decoder reads them, so that a decode no longer
// wanted stops at its next read. A JPEG is read a small slice at a time: a
// few bytes of a scan can hold its decoder for milliseconds, and a QBuffer
// would hand it all of its bytes at once. (Other formats get what they ask
// for: Qt's PNG reader misreads a short read.) A cancelled decode is then
// given a second JPEG start-of-image marker, once, and the end: a JPEG
// decoder takes that marker for an error and stops where it stands, where
// the end of the bytes alone would still have it draw all it has read (a
// second or more at the bounds); other decoders take it for broken data.
// Once the application quits, the read never returns: the thread waits for
// the end of the process, doing nothing more, rather than run the decoder's
// error path while the process takes down what it would use.
class PictureSource : public QIODevice
{
public:
    static constexpr qint64 JpegSliceBytes = 64;

    PictureSource(const QByteArray &bytes, std::shared_ptr<const DecodeWanted> wanted)
        : m_bytes(bytes)
        , m_wanted(std::move(wanted))
        , m_sliceBytes(jpegwire::isJpeg(bytes) ? JpegSliceBytes : bytes.size())
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    qint64 size() const override { return m_bytes.size(); }
    // A cancel stopped the decoder before it had read all of the bytes.
    bool stoppedEarly() const { return m_stoppedEarly; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_wanted->state->quitting) {
            for (;;)
                QThread::sleep(3600);
        }
        if (m_wanted->cancelled) {
            setErrorString(QStringLiteral("Cancelled"));
            m_stoppedEarly = m_stoppedEarly || pos() < m_bytes.size();
            if (m_stopped || maxSize < 2)
                return -1;
            m_stopped = true;
            data[0] = char(0xFF);
            data[1] = char(jpegwire::kSoi);
            return 2;
        }
        const qint64 count = qBound<qint64>(0, m_bytes.size() - pos(), qMin(maxSize, m_sliceBytes));
        std::memcpy(data, m_bytes.constData() + pos(), size_t(count));
        return count;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray m_bytes;
    const std::shared_ptr<const DecodeWanted> m_wanted;
    const qint64 m_sliceBytes;
    bool m_stopped = false;
    bool m_stoppedEarly = false;
};

// The size a picture of `original` size is decoded at for `requested`: fitted
// inside it, the aspect ratio kept, never enlarged.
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

struct Decoded
{
    QImage image;
    QString error;
};

// Why a JPEG is refused before it is decoded, or an empty text: its scans,
// and its samples, each of which costs its coefficients.
QString jpegRefusal(const QByteArray &bytes)
{
    jpegwire::Layout layout;
    QString error;
    if (!jpegwire::readLayout(bytes, layout, error))
        return QStringLiteral("The picture cannot be read: %1").arg(error);
    if (layout.scans > DevicePictureProvider::MaxPictureScans)
        return QStringLiteral("The picture holds %1 scans, more than %2")
            .arg(layout.scans)
            .arg(DevicePictureProvider::MaxPictureScans);
    const jpegwire::Frame &frame = layout.frame;
    if (qint64(frame.width) * frame.height * frame.components
        > DevicePictureProvider::MaxPictureSamples)
        return QStringLiteral("The picture declares %1 by %2 pixels of %3 components, more than %4 "
                              "samples")
            .arg(frame.width)
            .arg(frame.height)
            .arg(frame.components)
            .arg(DevicePictureProvider::MaxPictureSamples);
    return QString();
}

Decoded decode(const QByteArray &bytes, const QSize &requested,
               const std::shared_ptr<const DecodeWanted> &wanted)
{
    PictureSource source(bytes, wanted);
    QImageReader reader(&source);
    Decoded decoded;
    // Read from the header alone; a picture that does not say how large it
    // is cannot be bounded before it is decoded.
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty()) {
        decoded.error = QStringLiteral("The picture does not declare its size");
        return decoded;
    }
    if (qint64(declared.width()) * declared.height() > DevicePictureProvider::MaxPicturePixels) {
        decoded.error = QStringLiteral("The picture declares %1 by %2 pixels, more than %3")
                            .arg(declared.width())
                            .arg(declared.height())
                            .arg(DevicePictureProvider::MaxPicturePixels);
        return decoded;
    }
    if (jpegwire::isJpeg(bytes)) {
        decoded.error = jpegRefusal(bytes);
        if (!decoded.error.isEmpty())
            return decoded;
    }
    const QSize size = decodeSize(declared, requested);
    if (size.isValid())
        reader.setScaledSize(size);
    ++wanted->state->underWay;
    decoded.image = reader.read();
    if (source.stoppedEarly())
        ++wanted->state->stoppedEarly;
    --wanted->state->underWay;
    if (!(*wanted)())
        decoded.error = QStringLiteral("Cancelled");
    else if (decoded.image.isNull())
        decoded.error = reader.errorString();
    return decoded;
}

class DevicePictureResponse : public QQuickImageResponse
{
public:
    DevicePictureResponse(const QString &id, const QSize &requestedSize,
                          std::shared_ptr<DevicePictureProvider::Decoders> decoders)
        : m_requestedSize(requestedSize)
        , m_decoders(std::move(decoders))
        , m_wanted(std::make_shared<DecodeWanted>())
    {
        m_wanted->state = m_decoders->state;
        const qsizetype slash = id.indexOf(QLatin1Char('/'));
        const QString device = normalizedDeviceAddress(id.left(slash));
        const QUrl url(QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8()), QUrl::StrictMode);
        // The gallery's own device alone: an address in the device's list
        // that names another host is not fetched.
        if (slash < 0 || device.isNull() || !url.isValid() || url.scheme() != QLatin1String("http")
            || url.host() != device) {
            qCWarning(lcDevices).noquote() << QStringLiteral("Refusing to load the picture \"%1\"")
                                                  .arg(loggedDeviceText(id.mid(slash + 1)));
            failLater(QStringLiteral("The picture is not on the device"));
            return;
        }
        QNetworkRequest request(url);
        DeviceHttpTransport::addEngineHeaders(request, false);
        DeviceHttpClient::Limits limits;
        limits.maxBodyBytes = isThumbnail() ? DevicePictureProvider::MaxThumbnailBytes
                                            : DevicePictureProvider::MaxPictureBytes;
        limits.stallMs = DeviceHttpTransport::StallMs;
        limits.deadlineMs = DeviceHttpTransport::TimeoutMs;
        limits.readBufferBytes = DeviceHttpTransport::ReadSliceBytes;
        m_client = new DeviceHttpClient(this);
        m_reply = m_client->send(request, "GET", QByteArray(), false, limits);
        connect(m_reply, &QNetworkReply::finished, this, &DevicePictureResponse::fetched);
    }

    QQuickTextureFactory *textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }

    QString errorString() const override { return m_error; }

    void cancel() override
    {
        if (m_reply) {
            m_reply->disconnect(this);
            m_reply->abort();
            m_reply = nullptr;
        }
        m_wanted->cancelled = true;
        if (m_decoding) {
            // A decode still queued never starts; one under way ends at its
            // next read of the bytes, and its result goes nowhere.
            m_decoding->future().cancel();
            delete m_decoding;
            m_decoding = nullptr;
        }
        finish(QStringLiteral("Cancelled"));
    }

private:
    bool isThumbnail() const { return m_requestedSize.isValid() && !m_requestedSize.isNull(); }

    void fetched()
    {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            finish(reply->errorString());
            return;
        }
        // Decoded on the provider's pool: a large picture must not hold the
        // thread that hands the others to the views.
        m_decoding = new QFutureWatcher<Decoded>(this);
        connect(m_decoding, &QFutureWatcher<Decoded>::finished, this, [this] {
            const Decoded decoded = m_decoding->result();
            m_image = decoded.image;
            finish(decoded.error);
        });
        QThreadPool *pool = isThumbnail() ? m_decoders->thumbnails : m_decoders->fullViews;
        m_decoding->setFuture(QtConcurrent::run(pool, decode, reply->readAll(), m_requestedSize,
                                                std::shared_ptr<const DecodeWanted>(m_wanted)));
    }

    void failLater(const QString &error)
    {
        QMetaObject::invokeMethod(
            this, [this, error] { finish(error); }, Qt::QueuedConnection);
    }

    void finish(const QString &error)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_error = error;
        emit finished();
    }

    const QSize m_requestedSize;
    const std::shared_ptr<DevicePictureProvider::Decoders> m_decoders;
    // Shared with the decode, which reads it from its own thread.
    const std::shared_ptr<DecodeWanted> m_wanted;
    DeviceHttpClient *m_client = nullptr;
    QNetworkReply *m_reply = nullptr;
    QFutureWatcher<Decoded> *m_decoding = nullptr;
    QImage m_image;
    QString m_error;
    bool m_finished = false;
};

} // namespace

DevicePictureProvider::DevicePictureProvider()
    : m_decoders(std::make_shared<Decoders>())
{
    QImageReader::setAllocationLimit(DecodeAllocationLimitMb);
    // Once the event loop has ended, no picture is wanted any more, and the
    // engine's teardown must not wait for one.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this,
                [state = m_decoders->state] { state->quitting = true; });
    }
}

// The pools go with the last of the provider and its responses; either
// waits there for the decodes under way, which end at their next read once
// cancelled, and are left to the end of the process once it quits.
DevicePictureProvider::~DevicePictureProvider() = default;

int DevicePictureProvider::decodesStoppedEarly() const
{
    return m_decoders->state->stoppedEarly;
}

int DevicePictureProvider::decodesUnderWay() const
{
    return m_decoders->state->underWay;
}

QQuickImageResponse *DevicePictureProvider::requestImageResponse(const QString &id,
                                                                 const QSize &requestedSize)
{
    return new DevicePictureResponse(id, requestedSize, m_decoders);
}
