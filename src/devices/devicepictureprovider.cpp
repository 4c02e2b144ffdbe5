#include "devicepictureprovider.h"

#include "devicehttpclient.h"
#include "devicehttptransport.h"
#include "devicerequest.h"

#include "core/loggingcategories.h"

#include <QBuffer>
#include <QDebug>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent>

namespace {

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

Decoded decode(const QByteArray &bytes, const QSize &requested)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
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
    const QSize size = decodeSize(declared, requested);
    if (size.isValid())
        reader.setScaledSize(size);
    decoded.image = reader.read();
    if (decoded.image.isNull())
        decoded.error = reader.errorString();
    return decoded;
}

class DevicePictureResponse : public QQuickImageResponse
{
public:
    DevicePictureResponse(const QString &id, const QSize &requestedSize,
                          std::shared_ptr<QThreadPool> decoders)
        : m_requestedSize(requestedSize)
        , m_decoders(std::move(decoders))
    {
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
        limits.maxBodyBytes = requestedSize.isValid() && !requestedSize.isNull()
            ? DevicePictureProvider::MaxThumbnailBytes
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
        if (m_decoding) {
            // A decode still queued never starts; one under way ends on its
            // own, and its result goes nowhere.
            m_decoding->future().cancel();
            delete m_decoding;
            m_decoding = nullptr;
        }
        finish(QStringLiteral("Cancelled"));
    }

private:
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
        m_decoding->setFuture(
            QtConcurrent::run(m_decoders.get(), decode, reply->readAll(), m_requestedSize));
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
    const std::shared_ptr<QThreadPool> m_decoders;
    DeviceHttpClient *m_client = nullptr;
    QNetworkReply *m_reply = nullptr;
    QFutureWatcher<Decoded> *m_decoding = nullptr;
    QImage m_image;
    QString m_error;
    bool m_finished = false;
};

} // namespace

DevicePictureProvider::DevicePictureProvider()
    : m_decoders(std::make_shared<QThreadPool>())
{
    m_decoders->setMaxThreadCount(DecodeThreads);
    QImageReader::setAllocationLimit(DecodeAllocationLimitMb);
}

// The pool goes with the last of the provider and its responses; either
// waits there for the decodes under way, which end on their own.
DevicePictureProvider::~DevicePictureProvider() = default;

QQuickImageResponse *DevicePictureProvider::requestImageResponse(const QString &id,
                                                                 const QSize &requestedSize)
{
    return new DevicePictureResponse(id, requestedSize, m_decoders);
}
