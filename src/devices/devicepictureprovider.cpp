#include "devicepictureprovider.h"

#include "devicehttpclient.h"
#include "devicehttptransport.h"
#include "devicerequest.h"
#include "handoff.h"
#include "picturedecoder.h"

#include "core/loggingcategories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFutureWatcher>
#include <QMutex>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>

namespace {

class PictureShare;

// Bytes of the pictures being fetched or waiting for their decode, held
// against a bound, and the shares waiting for room, in the order they are
// to get it.
struct Room
{
    explicit Room(qint64 bound)
        : bound(bound)
    {
    }

    const qint64 bound;
    qint64 held = 0;
    std::deque<PictureShare *> waiting;
};

// The bytes of the pictures for the whole program: every gallery cell
// fetches its picture at once, and a cap per picture times the cells of a
// window is no bound. The thumbnails have a room of their own and the full
// views another, so that the picture the user opens never waits behind
// thumbnails that drip.
struct PictureMemory
{
    QMutex mutex;
    Room thumbnails {DevicePictureProvider::MaxThumbnailsHeldBytes};
    Room fullViews {DevicePictureProvider::MaxFullViewsHeldBytes};
    qint64 peak = 0;
};

PictureMemory &pictureMemory()
{
    static PictureMemory memory;
    return memory;
}

// One picture's share of its room: it waits until the shares before it are
// held and its bytes fit beside the others, then is held until it goes. A
// fetch asks for its picture's cap, and lowers its share once it knows how
// long the picture is.
class PictureShare
{
public:
    // `granted` is called on `context`'s thread once the bytes are held,
    // unless `context` has gone; never when they are held at once.
    PictureShare(qint64 bytes, bool fullView, QObject *context, std::function<void()> granted)
        : m_bytes(bytes)
        , m_fullView(fullView)
        , m_context(context)
        , m_granted(std::move(granted))
    {
        PictureMemory &memory = pictureMemory();
        QMutexLocker locker(&memory.mutex);
        room(memory).waiting.push_back(this);
        admit(memory);
    }

    ~PictureShare()
    {
        PictureMemory &memory = pictureMemory();
        QMutexLocker locker(&memory.mutex);
        Room &mine = room(memory);
        if (m_held)
            mine.held -= m_bytes;
        else
            mine.waiting.erase(std::find(mine.waiting.begin(), mine.waiting.end(), this));
        admit(memory);
    }

    Q_DISABLE_COPY_MOVE(PictureShare)

    bool isHeld() const
    {
        QMutexLocker locker(&pictureMemory().mutex);
        return m_held;
    }

    // The picture needs no more than `bytes`.
    void lowerTo(qint64 bytes)
    {
        PictureMemory &memory = pictureMemory();
        QMutexLocker locker(&memory.mutex);
        if (!m_held || bytes >= m_bytes)
            return;
        room(memory).held -= m_bytes - bytes;
        m_bytes = bytes;
        admit(memory);
    }

    static qint64 held()
    {
        PictureMemory &memory = pictureMemory();
        QMutexLocker locker(&memory.mutex);
        return memory.thumbnails.held + memory.fullViews.held;
    }

    static qint64 peak()
    {
        QMutexLocker locker(&pictureMemory().mutex);
        return pictureMemory().peak;
    }

private:
    Room &room(PictureMemory &memory) const
    {
        return m_fullView ? memory.fullViews : memory.thumbnails;
    }

    // Holds the waiting shares at the head of this share's room that fit, in
    // their order; a share made in the call is held at once, and told by
    // isHeld().
    void admit(PictureMemory &memory)
    {
        Room &mine = room(memory);
        while (!mine.waiting.empty()) {
            PictureShare *first = mine.waiting.front();
            if (mine.held + first->m_bytes > mine.bound)
                break;
            mine.waiting.pop_front();
            first->m_held = true;
            mine.held += first->m_bytes;
            if (first != this)
                QMetaObject::invokeMethod(first->m_context, first->m_granted, Qt::QueuedConnection);
        }
        memory.peak = qMax(memory.peak, memory.thumbnails.held + memory.fullViews.held);
    }

    qint64 m_bytes;
    const bool m_fullView;
    QObject *const m_context;
    const std::function<void()> m_granted;
    bool m_held = false;
};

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

// The picture's bytes and its share of the bound go when its decode ends.
PictureDecoder::Result decode(QByteArray bytes, const QSize &requested,
                              const std::shared_ptr<const DecodeWanted> &wanted,
                              std::shared_ptr<PictureShare> share)
{
    ++wanted->state->underWay;
    PictureDecoder::Result decoded
        = PictureDecoder::decode(bytes, requested, [&wanted] { return (*wanted)(); });
    bytes = QByteArray();
    share.reset();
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
        m_url = url;
        // Its cap until its length is known: what it may take as it arrives.
        m_share = std::make_shared<PictureShare>(maxBytes(), !isThumbnail(), this, [this] {
            if (!m_finished)
                fetch();
        });
        if (m_share->isHeld())
            fetch();
    }

    QQuickTextureFactory *textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }

    QString errorString() const override { return m_error; }

    void cancel() override
    {
        // A fetch that waits for room never starts.
        m_share.reset();
        m_body = QByteArray();
        if (m_reply) {
            m_reply->disconnect(this);
            m_reply->abort();
            m_reply = nullptr;
        }
        m_wanted->cancelled = true;
        if (m_decoding) {
            // A decode still queued never starts; one under way ends at its
            // decoder's next step, and its result goes nowhere.
            dropHandOff(m_decoding);
            m_decoding = nullptr;
        }
        finish(QStringLiteral("Cancelled"));
    }

private:
    bool isThumbnail() const { return m_requestedSize.isValid() && !m_requestedSize.isNull(); }

    qint64 maxBytes() const
    {
        return isThumbnail() ? DevicePictureProvider::MaxThumbnailBytes
                             : DevicePictureProvider::MaxPictureBytes;
    }

    void fetch()
    {
        QNetworkRequest request(m_url);
        DeviceHttpTransport::addEngineHeaders(request, false);
        DeviceHttpClient::Limits limits;
        limits.maxBodyBytes = maxBytes();
        limits.stallMs = DeviceHttpTransport::StallMs;
        limits.deadlineMs = DeviceHttpTransport::TimeoutMs;
        limits.readBufferBytes = DeviceHttpTransport::ReadSliceBytes;
        m_client = new DeviceHttpClient(this);
        m_reply = m_client->send(request, "GET", QByteArray(), false, limits);
        connect(m_reply, &QNetworkReply::downloadProgress, this, &DevicePictureResponse::take);
        connect(m_reply, &QNetworkReply::finished, this, &DevicePictureResponse::fetched);
    }

    // Takes the bytes as they arrive, into room for the whole picture, so
    // that the reply keeps no copy and none is made as it grows.
    void take(qint64, qint64 length)
    {
        if (m_body.capacity() == 0) {
            if (length >= 0)
                m_share->lowerTo(length);
            m_body.reserve(length >= 0 ? length : maxBytes());
        }
        const qint64 available = m_reply->bytesAvailable();
        const qsizetype had = m_body.size();
        m_body.resize(had + available);
        m_body.resize(had + qMax<qint64>(0, m_reply->read(m_body.data() + had, available)));
    }

    void fetched()
    {
        if (m_reply->bytesAvailable() > 0)
            take(0, -1);
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            m_body = QByteArray();
            m_share.reset();
            finish(reply->errorString());
            return;
        }
        m_share->lowerTo(m_body.size());
        // Decoded on the provider's pool: a large picture must not hold the
        // thread that hands the others to the views.
        QThreadPool *pool = isThumbnail() ? m_decoders->thumbnails : m_decoders->fullViews;
        m_decoding = handOff(
            pool, this,
            [body = std::move(m_body), requested = m_requestedSize,
             wanted = std::shared_ptr<const DecodeWanted>(m_wanted),
             share = std::move(m_share)]() mutable {
                return decode(std::move(body), requested, wanted, std::move(share));
            },
            [this](const PictureDecoder::Result &decoded) {
                m_decoding = nullptr;
                if (!decoded.warning.isEmpty())
                    qCWarning(lcDevices).noquote()
                        << QStringLiteral("The picture \"%1\": %2")
                               .arg(loggedDeviceText(m_url.toString()), decoded.warning);
                m_image = decoded.image;
                finish(decoded.error);
            });
        m_body = QByteArray();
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
    QUrl m_url;
    // Until the decode takes them over.
    std::shared_ptr<PictureShare> m_share;
    QByteArray m_body;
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

qint64 DevicePictureProvider::heldBytes()
{
    return PictureShare::held();
}

qint64 DevicePictureProvider::heldBytesPeak()
{
    return PictureShare::peak();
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
