#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>

class QUrl;

class DeviceHttpClient;
class QFile;
class QNetworkReply;

class ImageList;
class ImageSelection;

// One file of a run as the device listed it: its file's local name and path
// are settled when its turn comes.
struct ImageTask
{
    QString uuid;
    QString filename;
    QString url;
    qint64 listedSize = -1; // the size the device's list gave, -1 when none
};

// Fetches the images the user selected in the gallery into a local folder,
// one file at a time, and reports the progress of the run. Files come only
// from the device whose gallery started the run (`deviceAddress`), through
// the device client: same-device redirects only, no compression, and an end
// for every file (no byte for 30 s, or more bytes than the list gave for it);
// a file that ends short of the size the list gave fails too.
// A file counts as saved only while its path still names the very file the
// downloader created, holding every byte written to it; a failed file
// removes that file alone, never one put in its place.
class ImageDownloader : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY isDownloadingChanged)
    Q_PROPERTY(int totalImages READ totalImages NOTIFY totalImagesChanged)
    Q_PROPERTY(int downloadedImages READ downloadedImages NOTIFY downloadedImagesChanged)
    Q_PROPERTY(QString currentFileName READ currentFileName NOTIFY currentFileNameChanged)
    Q_PROPERTY(
        qint64 currentFileProgress READ currentFileProgress NOTIFY currentFileProgressChanged)
    Q_PROPERTY(qint64 currentFileSize READ currentFileSize NOTIFY currentFileSizeChanged)
    Q_PROPERTY(QString downloadDirectory READ downloadDirectory WRITE setDownloadDirectory NOTIFY
                   downloadDirectoryChanged)
    // The device the next run fetches from: the address of the gallery that
    // starts it. A file whose address names another host is not fetched.
    Q_PROPERTY(
        QString deviceAddress READ deviceAddress WRITE setDeviceAddress NOTIFY deviceAddressChanged)

public:
    // A file that sends nothing for this long fails, and the run goes on; so
    // does one whose answer has not begun (its head) within it.
    static constexpr int StallMs = 30000;
    // A file the list gives no size for is still bounded: no image a device
    // captures comes near it.
    static constexpr qint64 MaxUnlistedFileBytes = qint64(4) * 1024 * 1024 * 1024;

    explicit ImageDownloader(QObject *parent = nullptr);
    ~ImageDownloader() override;

    bool isDownloading() const { return m_isDownloading; }
    int totalImages() const { return m_totalImages; }
    int downloadedImages() const { return m_downloadedImages; }
    QString currentFileName() const { return m_currentFileName; }
    qint64 currentFileProgress() const { return m_currentFileProgress; }
    qint64 currentFileSize() const { return m_currentFileSize; }
    QString downloadDirectory() const { return m_downloadDirectory; }
    QString deviceAddress() const { return m_deviceAddress; }
    void setDeviceAddress(const QString &address);

signals:
    void isDownloadingChanged();
    void totalImagesChanged();
    void downloadedImagesChanged();
    void currentFileNameChanged();
    void currentFileProgressChanged();
    void currentFileSizeChanged();
    void downloadDirectoryChanged();
    void downloadCompleted(bool success, int successCount, int failCount, const QString &message);
    void downloadProgress(int current, int total, const QString &filename);
    void fileDownloadFailed(const QString &filename, const QString &error);
    void deviceAddressChanged();

public slots:
    void setDownloadDirectory(const QString &dir);
    void startDownload(const QString &downloadDir, const QVariantList &selectedImages);
    // As startDownload() with the records of the images `selection` ticks,
    // without a record made for each: their "raw" addresses pointed at the
    // device by `pointedPrefixes` (ImageSelection::rawPrefixes() to what
    // each becomes, "" for none).
    void startSelectedDownload(const QString &downloadDir, ImageSelection *selection,
                               const QVariantMap &pointedPrefixes);
    void cancelDownload();

private slots:
    void onDownloadFinished();
    void onDownloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void onDownloadReadyRead();

private:
    bool mayStart(const QString &downloadDir, qsizetype given);
    void startQueued();
    ImageTask nextTask();
    void dropSource();
    void downloadNext();
    void scheduleNext();
    bool writeAvailable();
    void writeFailed();
    QFile *createLocalFile(const QString &wanted);
    bool pathHoldsCurrentFile(qint64 size = -1) const;
    void discardCurrentFile();
    QString refusal(const QUrl &url) const;

    void setIsDownloading(bool value);
    void setTotalImages(int value);
    void setDownloadedImages(int value);
    void setCurrentFileName(const QString &value);
    void setCurrentFileProgress(qint64 value);
    void setCurrentFileSize(qint64 value);

    DeviceHttpClient *m_client = nullptr;
    QNetworkReply *m_currentReply = nullptr;
    qint64 m_currentListedSize = -1;
    QFile *m_currentFile = nullptr;
    QList<ImageTask> m_downloadQueue;
    // A selection's files, made one at a time as their turn comes: a copy of
    // its list (which shares the page's), the positions still to fetch, and
    // what each address start becomes.
    ImageList *m_source = nullptr;
    QList<int> m_sourcePositions;
    QHash<QByteArray, QString> m_pointed;
    bool m_isDownloading = false;
    int m_totalImages = 0;
    int m_downloadedImages = 0;
    int m_failedCount = 0;
    QString m_currentFileName;
    qint64 m_currentFileProgress = 0;
    qint64 m_currentFileSize = 0;
    QString m_downloadDirectory;
    QString m_deviceAddress;
    // The device of the running run, fixed when it starts.
    QString m_runDevice;
    // The local files the run has created, case-folded.
    QSet<QString> m_claimed;
    bool m_cancelRequested = false;

    // Why the downloader ended the current file itself, when it did.
    QString m_refusal;
    // A write to the current local file has failed: the file fails too.
    bool m_writeFailed = false;
    // Bytes of the current file written to its local file.
    qint64 m_bytesWritten = 0;
    // The current local file as the downloader created it: the device and
    // inode of the descriptor it opened, so that a file put in its place
    // under the same name is told apart.
    quint64 m_fileDevice = 0;
    quint64 m_fileInode = 0;
    // What is taken from the reply before it is written.
    QByteArray m_chunk;
    // Counts runs, so that the pause after a file of a cancelled run cannot
    // start a file of the run that followed it.
    quint64 m_run = 0;
};
