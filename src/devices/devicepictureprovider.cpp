#include "devicepictureprovider.h"

#include "devicehttpclient.h"
#include "devicehttptransport.h"
#include "devicerequest.h"
#include "picturedecoder.h"

#include "core/loggingcategories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFutureWatcher>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent>

#include <atomic>

namespace {

// What every decode of a provider shares: whether the application quits, and
// how many pictures are being decoded.
struct DecodeState
{
    std::atomic_bool quitting {false};
    std::atomic_int underWay {0};
    std::atomic_int stoppedEarly {0};
    std::atomic_int heldForQuit {0};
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
    // the decodes under way are left to the end of the process instead: each
    // waits for good at its decoder's next step (see DecodeWanted), and a
    // decoder's step can take a while (scaling a full picture down).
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

// Whether a decode is still wanted: its response not cancelled. Shared
// between the response and its decode, and asked by the decoder at every
// step. Once the application quits, the decode's thread waits there for the
// end of the process, doing nothing more, rather than run the decoder's
// error path while the process takes down what it would use.
struct DecodeWanted
{
    std::atomic_bool cancelled {false};
    std::shared_ptr<DecodeState> state;

    bool operator()() const
    {
        if (state->quitting) {
            ++state->heldForQuit;
            for (;;)
                QThread::sleep(3600);
        }
        return !cancelled;
    }
};

PictureDecoder::Result decode(const QByteArray &bytes, const QSize &requested,
                              const std::shared_ptr<const DecodeWanted> &wanted)
{
    ++wanted->state->underWay;
    PictureDecoder::Result decoded
        = PictureDecoder::decode(bytes, requested, [&wanted] { return (*wanted)(); });
    if (decoded.stoppedUnwanted)
        ++wanted->state->stoppedEarly;
    --wanted->state->underWay;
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
            // decoder's next step, and its result goes nowhere.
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
        m_decoding = new QFutureWatcher<PictureDecoder::Result>(this);
        connect(m_decoding, &QFutureWatcher<PictureDecoder::Result>::finished, this, [this] {
            const PictureDecoder::Result decoded = m_decoding->result();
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
    QFutureWatcher<PictureDecoder::Result> *m_decoding = nullptr;
    QImage m_image;
    QString m_error;
    bool m_finished = false;
};

} // namespace

DevicePictureProvider::DevicePictureProvider()
    : m_decoders(std::make_shared<Decoders>())
{
    // Once the event loop has ended, no picture is wanted any more, and the
    // engine's teardown must not wait for one.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this,
                [state = m_decoders->state] { state->quitting = true; });
    }
}

// The pools go with the last of the provider and its responses; either
// waits there for the decodes under way, which end at their decoder's next
// step once cancelled, and are left to the end of the process once it quits.
DevicePictureProvider::~DevicePictureProvider() = default;

int DevicePictureProvider::decodesStoppedEarly() const
{
    return m_decoders->state->stoppedEarly;
}

int DevicePictureProvider::decodesHeldForQuit() const
{
    return m_decoders->state->heldForQuit;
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
