#include "imagedownloader.h"

#include "core/loggingcategories.h"
#include "devices/devicehttpclient.h"
#include "devices/devicerequest.h"
#include "devices/imageselection.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kPauseBetweenFilesMs = 100;

bool isReservedDeviceName(const QString &name)
{
    // Windows opens its devices for these names, whatever the extension.
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList fixed {QStringLiteral("CON"), QStringLiteral("PRN"),
                                    QStringLiteral("AUX"), QStringLiteral("NUL")};
    if (fixed.contains(stem))
        return true;
    return stem.size() == 4
        && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))
        && stem.at(3) >= QLatin1Char('1') && stem.at(3) <= QLatin1Char('9');
}

// The name a device's file gets in the local folder, or an empty text when
// the device's name yields none. The name comes from the device, so it must
// not be able to leave the folder or name anything but a plain file there.
QString localNameFor(const QString &deviceName)
{
    const qsizetype slash
        = qMax(deviceName.lastIndexOf(QLatin1Char('/')), deviceName.lastIndexOf(QLatin1Char('\\')));
    QString name = deviceName.mid(slash + 1);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();

    static const QString forbidden = QStringLiteral("<>:\"|?*");
    for (QChar &c : name) {
        if (c.unicode() < 0x20 || forbidden.contains(c))
            c = QLatin1Char('_');
    }
    // Windows drops trailing dots and blanks, so such a name would not be the
    // file whose existence was checked.
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    if (name.isEmpty())
        return QString();
    if (isReservedDeviceName(name))
        name.prepend(QLatin1Char('_'));
    return name;
}

bool isFetchable(const QUrl &url)
{
    // Anything but HTTP would let an image record read local files or
    // resources; devices serve their images over plain HTTP.
    return url.isValid() && url.scheme().toLower() == QLatin1String("http");
}

// The size the device's list gives for a file: a whole number of bytes above
// 0, as a number or as decimal text; -1 when it gives none.
qint64 listedSize(const QVariant &value)
{
    bool ok = false;
    const qint64 size = value.typeId() == QMetaType::QString ? value.toString().toLongLong(&ok)
                                                             : value.toLongLong(&ok);
    const bool whole = value.typeId() != QMetaType::Double || value.toDouble() == double(size);
    return ok && whole && size > 0 ? size : -1;
}

} // namespace

ImageDownloader::ImageDownloader(QObject *parent)
    : QObject(parent)
    , m_client(new DeviceHttpClient(this))
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    setDownloadDirectory(base + QStringLiteral("/VexaroImages"));
}

ImageDownloader::~ImageDownloader()
{
    cancelDownload();
}

void ImageDownloader::setDownloadDirectory(const QString &dir)
{
    if (dir == m_downloadDirectory)
        return;
    m_downloadDirectory = dir;
    emit downloadDirectoryChanged();
}

void ImageDownloader::setDeviceAddress(const QString &address)
{
    if (address == m_deviceAddress)
        return;
    m_deviceAddress = address;
    emit deviceAddressChanged();
}

void ImageDownloader::startDownload(const QString &downloadDir, const QVariantList &selectedImages)
{
    if (!mayStart(downloadDir, selectedImages.size()))
        return;
    for (const QVariant &item : selectedImages) {
        const QVariantMap image = item.toMap();
        const QVariantMap metadata = image.value(QStringLiteral("metadata")).toMap();
        const ImageTask task {metadata.value(QStringLiteral("uuid")).toString(),
                              metadata.value(QStringLiteral("filename")).toString(),
                              image.value(QStringLiteral("raw")).toString(),
                              listedSize(metadata.value(QStringLiteral("filesize")))};
        // An image the device names no file for cannot be fetched. One whose
        // name gives no file here is queued all the same, and fails in its
        // turn.
        if (!task.uuid.isEmpty() && !task.url.isEmpty() && !task.filename.isEmpty())
            m_downloadQueue.append(task);
    }
    startQueued();
}

void ImageDownloader::startSelectedDownload(const QString &downloadDir, ImageSelection *selection,
                                            const QVariantMap &pointedPrefixes)
{
    const ImageList *list = selection ? selection->list() : nullptr;
    if (!mayStart(downloadDir, list ? selection->images() : 0))
        return;
    for (auto it = pointedPrefixes.cbegin(); it != pointedPrefixes.cend(); ++it)
        m_pointed.insert(it.key().toUtf8(), it.value().toString());
    // Only what a file is checked by here; its record is made in its turn.
    for (const int position : selection->positions()) {
        const QByteArrayView prefix
            = ImageSelection::splitAddress(list->viewAt(position, ImageList::Field::Raw)).first;
        if (!list->idAt(position).isEmpty()
            && !list->viewAt(position, ImageList::Field::FileName).isEmpty()
            && !m_pointed.value(QByteArray::fromRawData(prefix.data(), prefix.size())).isEmpty())
            m_sourcePositions.append(position);
    }
    m_source = new ImageList(list->elements(), this);
    startQueued();
}

// The checks before a run, in order; true when it may go on, its queue
// empty and its counts at zero.
bool ImageDownloader::mayStart(const QString &downloadDir, qsizetype given)
{
    if (m_isDownloading) {
        qCWarning(lcDownload) << "Download already in progress";
        return false;
    }
    if (given == 0) {
        emit downloadCompleted(false, 0, 0, QStringLiteral("No images selected"));
        return false;
    }

    setDownloadDirectory(downloadDir);
    const QString folder = m_downloadDirectory;
    // An empty folder would put every file at the root of the file system,
    // a relative one under whatever folder the program was started in.
    if (folder.isEmpty() || QDir::isRelativePath(folder) || !QDir().mkpath(folder)) {
        emit downloadCompleted(false, 0, 0,
                               QStringLiteral("Failed to create download directory: ") + folder);
        return false;
    }

    ++m_run;
    m_runDevice = normalizedDeviceAddress(m_deviceAddress);
    m_downloadQueue.clear();
    dropSource();
    m_downloadedImages = 0;
    m_failedCount = 0;
    m_cancelRequested = false;
    m_claimed.clear();
    return true;
}

void ImageDownloader::startQueued()
{
    const qsizetype queued = m_downloadQueue.size() + m_sourcePositions.size();
    setTotalImages(static_cast<int>(queued));
    if (queued == 0) {
        emit downloadCompleted(false, 0, 0, QStringLiteral("No valid images to download"));
        return;
    }

    qCDebug(lcDownload) << "Starting download of" << queued << "images to" << m_downloadDirectory;
    setIsDownloading(true);
    downloadNext();
}

// The selection's list is held only while its files are fetched: it can be
// the size of the largest list.
void ImageDownloader::dropSource()
{
    m_sourcePositions.clear();
    m_pointed.clear();
    delete m_source;
    m_source = nullptr;
}

ImageTask ImageDownloader::nextTask()
{
    if (!m_downloadQueue.isEmpty())
        return m_downloadQueue.takeFirst();
    const int position = m_sourcePositions.takeFirst();
    const auto [prefix, rest]
        = ImageSelection::splitAddress(m_source->viewAt(position, ImageList::Field::Raw));
    return {QString::fromUtf8(m_source->idAt(position)),
            m_source->textAt(position, ImageList::Field::FileName),
            m_pointed.value(QByteArray::fromRawData(prefix.data(), prefix.size()))
                + QString::fromUtf8(rest),
            listedSize(m_source->fileSizeAt(position))};
}

void ImageDownloader::cancelDownload()
{
    if (!m_isDownloading)
        return;
    qCDebug(lcDownload) << "Cancelling download...";
    m_cancelRequested = true;

    // Aborting finishes the reply at once: its handler fails the file and
    // removes what was written of it.
    if (m_currentReply)
        m_currentReply->abort();
    if (m_currentReply) {
        m_currentReply->disconnect(this);
        m_currentReply->deleteLater();
        m_currentReply = nullptr;
    }
    discardCurrentFile();

    m_downloadQueue.clear();
    dropSource();
    setIsDownloading(false);
    emit downloadCompleted(false, m_downloadedImages, m_failedCount,
                           QStringLiteral("Download cancelled by user"));
}

void ImageDownloader::downloadNext()
{
    if (m_cancelRequested)
        return;

    if (m_downloadQueue.isEmpty() && m_sourcePositions.isEmpty()) {
        dropSource();
        setIsDownloading(false);
        const QString message = m_failedCount == 0
            ? QStringLiteral("Successfully downloaded %1 image(s) to:\n%2")
                  .arg(m_downloadedImages)
                  .arg(m_downloadDirectory)
            : QStringLiteral("Downloaded %1 image(s), %2 failed.\nSaved to:\n%3")
                  .arg(m_downloadedImages)
                  .arg(m_failedCount)
                  .arg(m_downloadDirectory);
        emit downloadCompleted(m_failedCount == 0, m_downloadedImages, m_failedCount, message);
        return;
    }

    const ImageTask task = nextTask();
    setCurrentFileName(task.filename);
    setCurrentFileProgress(0);
    setCurrentFileSize(0);
    qCDebug(lcDownload) << "Downloading:" << loggedDeviceText(task.filename) << "from"
                        << loggedDeviceText(task.url);

    // The name it asks for; the file's own name is settled as it is made
    // (createLocalFile).
    const QString name = localNameFor(task.filename);
    const QString folder = m_downloadDirectory;
    const QString localPath = folder + QLatin1Char('/') + name;
    const QUrl url(task.url, QUrl::TolerantMode);
    QString refused = refusal(url);
    if (name.isEmpty()
        || QDir::cleanPath(QFileInfo(localPath).absolutePath())
            != QDir::cleanPath(QDir(folder).absolutePath()))
        refused = QStringLiteral("The name gives no file in the folder");
    if (!refused.isNull()) {
        qCWarning(lcDownload).noquote()
            << QStringLiteral("Refusing to download \"%1\" from \"%2\": %3")
                   .arg(loggedDeviceText(task.filename), loggedDeviceText(task.url), refused);
        emit fileDownloadFailed(task.filename, refused);
        ++m_failedCount;
        scheduleNext();
        return;
    }

    QFile *file = createLocalFile(localPath);
    if (!file) {
        qCWarning(lcDownload) << "Failed to create file:" << loggedDeviceText(localPath);
        emit fileDownloadFailed(task.filename, QStringLiteral("Failed to create local file"));
        ++m_failedCount;
        scheduleNext();
        return;
    }
    m_currentFile = file;
    m_writeFailed = false;
    m_bytesWritten = 0;

    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", "Vexaro-ImageDownloader/1.0");
    DeviceHttpClient::Limits limits;
    limits.maxBodyBytes = task.listedSize >= 0 ? task.listedSize : MaxUnlistedFileBytes;
    limits.stallMs = StallMs;
    limits.headDeadlineMs = StallMs;
    // One file at a time: a large read keeps pace with a fast link, and the
    // file is written as it comes.
    limits.readBufferBytes = 1024 * 1024;
    m_currentListedSize = task.listedSize;
    m_currentReply = m_client->send(request, "GET", QByteArray(), false, limits);
    connect(m_currentReply, &QNetworkReply::finished, this, &ImageDownloader::onDownloadFinished);
    connect(m_currentReply, &QNetworkReply::downloadProgress, this,
            &ImageDownloader::onDownloadProgress);
    connect(m_currentReply, &QNetworkReply::readyRead, this, &ImageDownloader::onDownloadReadyRead);
    // A compressed answer was not asked for, and saved as it came it would
    // be no image: the file fails before anything of it is written.
    connect(m_currentReply, &QNetworkReply::metaDataChanged, this, [this] {
        const QByteArray encoding = m_currentReply->rawHeader("Content-Encoding").trimmed();
        if (!encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0) {
            m_refusal = QStringLiteral("Compressed answer, which was not asked for");
            m_currentReply->abort();
        }
    });

    emit downloadProgress(m_downloadedImages + 1, m_totalImages, task.filename);
}

QFile *ImageDownloader::createLocalFile(const QString &wanted)
{
    // The name is taken and the file made in one step: a file that came into
    // the folder since the run began, under any name the run might have
    // chosen, is the user's and is never opened, let alone truncated or
    // removed when this download fails.
    const qsizetype slash = wanted.lastIndexOf(QLatin1Char('/'));
    const QString name = wanted.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = wanted.left(slash + 1) + (dot > 0 ? name.left(dot) : name);
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    QString path = wanted;
    for (int n = 1;; ++n) {
        // Paths of earlier files of the run are compared without case: the
        // folder may be on a file system that ignores it.
        if (!m_claimed.contains(path.toCaseFolded())) {
            auto *file = new QFile(path, this);
            // Unbuffered: the reply's chunks go straight to the disk, and a
            // full disk shows at the write that hits it.
            if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
                m_claimed.insert(path.toCaseFolded());
                struct stat made;
                if (::fstat(file->handle(), &made) == 0) {
                    m_fileDevice = made.st_dev;
                    m_fileInode = made.st_ino;
                    return file;
                }
                // Not to be told apart from a file put in its place later:
                // it goes while it surely is the one just made.
                file->remove();
                delete file;
                return nullptr;
            }
            delete file;
            // A link that leads nowhere takes its name too: opening it would
            // make a file wherever it points.
            const QFileInfo taken(path);
            if (!taken.exists() && !taken.isSymLink())
                return nullptr;
        }
        path = base + QLatin1Char('_') + QString::number(n) + extension;
    }
}

// True when the current file's path names the very file the downloader
// created, holding `size` bytes unless that is negative: a folder removed or
// replaced, or a file moved, removed or put in its place, is told by its
// device and inode.
bool ImageDownloader::pathHoldsCurrentFile(qint64 size) const
{
    struct stat now;
    return m_currentFile
        && ::lstat(QFile::encodeName(m_currentFile->fileName()).constData(), &now) == 0
        && S_ISREG(now.st_mode) && quint64(now.st_dev) == m_fileDevice
        && quint64(now.st_ino) == m_fileInode && (size < 0 || qint64(now.st_size) == size);
}

// Closes the current file and removes it, but only while its path still
// names the file the downloader created: a file the user put in its place
// is theirs. The path is looked at and then removed, two steps with no lock
// between them; a file put there in that instant would go.
void ImageDownloader::discardCurrentFile()
{
    if (!m_currentFile)
        return;
    m_currentFile->close();
    if (pathHoldsCurrentFile())
        ::unlink(QFile::encodeName(m_currentFile->fileName()).constData());
    m_currentFile->deleteLater();
    m_currentFile = nullptr;
}

QString ImageDownloader::refusal(const QUrl &url) const
{
    if (!isFetchable(url))
        return QStringLiteral("Unsupported URL scheme");
    // A device lists its images; it cannot make the computer fetch from
    // anywhere else on its network and keep the answer as a picture.
    if (m_runDevice.isEmpty() || url.host() != m_runDevice)
        return QStringLiteral("The image is not on the device (%1)")
            .arg(m_runDevice.isEmpty() ? QStringLiteral("none given") : m_runDevice);
    return QString();
}

void ImageDownloader::scheduleNext()
{
    const quint64 run = m_run;
    // Precise: a coarse timer may come 5 % late, which a run of small files
    // waits through file after file.
    QTimer::singleShot(kPauseBetweenFilesMs, Qt::PreciseTimer, this, [this, run] {
        if (run == m_run)
            downloadNext();
    });
}

bool ImageDownloader::writeAvailable()
{
    if (m_writeFailed)
        return false;
    // Into one buffer, slice after slice: a fresh one for each would be
    // memory the system hands out anew, page by page.
    m_chunk.resize(m_currentReply->bytesAvailable());
    const qint64 read = m_currentReply->read(m_chunk.data(), m_chunk.size());
    if (read <= 0 || m_currentFile->write(m_chunk.constData(), read) == read) {
        m_bytesWritten += qMax<qint64>(0, read);
        return true;
    }
    writeFailed();
    return false;
}

void ImageDownloader::writeFailed()
{
    m_writeFailed = true;
    qCWarning(lcDownload) << "Failed to write file:" << m_currentFile->fileName() << ":"
                          << m_currentFile->errorString();
}

void ImageDownloader::onDownloadReadyRead()
{
    if (!m_currentFile || !m_currentReply)
        return;
    // A file that cannot be written is not worth fetching further; the
    // abort finishes the reply, whose handler fails the file.
    if (!writeAvailable())
        m_currentReply->abort();
}

void ImageDownloader::onDownloadProgress(qlonglong bytesReceived, qlonglong bytesTotal)
{
    setCurrentFileProgress(bytesReceived);
    setCurrentFileSize(bytesTotal);
}

void ImageDownloader::onDownloadFinished()
{
    QNetworkReply *reply = m_currentReply;
    if (!reply)
        return;

    const QString name = m_currentFileName;
    bool failed = reply->error() != QNetworkReply::NoError || m_writeFailed;
    if (!failed && m_currentFile)
        failed = !writeAvailable();
    // An answer without a length ends when the device closes the connection,
    // so a file cut short looks complete on the wire: only the list says.
    if (!failed && m_currentListedSize >= 0 && m_bytesWritten != m_currentListedSize) {
        m_refusal = QStringLiteral("The file ended after %1 of the %2 bytes the device listed")
                        .arg(m_bytesWritten)
                        .arg(m_currentListedSize);
        failed = true;
    }
    if (!failed && m_currentFile) {
        // Closed first, so that whatever the file system reports only at the
        // close counts too.
        m_currentFile->close();
        if (m_currentFile->error() != QFileDevice::NoError) {
            writeFailed();
            failed = true;
        } else if (!pathHoldsCurrentFile(m_bytesWritten)) {
            m_refusal
                = QStringLiteral("The local file was removed or replaced during the download");
            failed = true;
        }
    }

    if (failed) {
        QString error;
        if (m_writeFailed) {
            error = QStringLiteral("Failed to write local file");
        } else {
            if (!m_refusal.isEmpty())
                error = m_refusal;
            else if (DeviceHttpClient::isTooLarge(reply) && m_currentListedSize >= 0)
                error = QStringLiteral("The file is larger than the %1 bytes the device listed")
                            .arg(m_currentListedSize);
            else
                error = reply->errorString();
            qCWarning(lcDownload) << "Download failed for" << loggedDeviceText(name) << ":"
                                  << loggedDeviceText(error);
        }
        emit fileDownloadFailed(name, error);
        ++m_failedCount;
    } else {
        setDownloadedImages(m_downloadedImages + 1);
        qCDebug(lcDownload) << "Successfully downloaded:" << loggedDeviceText(name);
    }
    m_refusal.clear();

    if (failed) {
        // No partial file stays behind.
        discardCurrentFile();
    } else if (m_currentFile) {
        m_currentFile->deleteLater();
        m_currentFile = nullptr;
    }
    reply->deleteLater();
    m_currentReply = nullptr;

    scheduleNext();
}

void ImageDownloader::setIsDownloading(bool value)
{
    if (value == m_isDownloading)
        return;
    m_isDownloading = value;
    emit isDownloadingChanged();
}

void ImageDownloader::setTotalImages(int value)
{
    if (value == m_totalImages)
        return;
    m_totalImages = value;
    emit totalImagesChanged();
}

void ImageDownloader::setDownloadedImages(int value)
{
    if (value == m_downloadedImages)
        return;
    m_downloadedImages = value;
    emit downloadedImagesChanged();
}

void ImageDownloader::setCurrentFileName(const QString &value)
{
    if (value == m_currentFileName)
        return;
    m_currentFileName = value;
    emit currentFileNameChanged();
}

void ImageDownloader::setCurrentFileProgress(qint64 value)
{
    if (value == m_currentFileProgress)
        return;
    m_currentFileProgress = value;
    emit currentFileProgressChanged();
}

void ImageDownloader::setCurrentFileSize(qint64 value)
{
    if (value == m_currentFileSize)
        return;
    m_currentFileSize = value;
    emit currentFileSizeChanged();
}
