#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

// One file of a run: where it comes from and where it goes.
struct ImageTask
{
    QString uuid;
    QString filename;
    QString url;
    QString localPath;
};

// Fetches the images the user selected in the gallery into a local folder,
// one file at a time, and reports the progress of the run.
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

public:
    explicit ImageDownloader(QObject *parent = nullptr);
    ~ImageDownloader() override;

    bool isDownloading() const { return m_isDownloading; }
    int totalImages() const { return m_totalImages; }
    int downloadedImages() const { return m_downloadedImages; }
    QString currentFileName() const { return m_currentFileName; }
    qint64 currentFileProgress() const { return m_currentFileProgress; }
    qint64 currentFileSize() const { return m_currentFileSize; }
    QString downloadDirectory() const { return m_downloadDirectory; }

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

public slots:
    void setDownloadDirectory(const QString &dir);
    void startDownload(const QString &downloadDir, const QVariantList &selectedImages);
    void cancelDownload();

private slots:
    void onDownloadFinished();
    void onDownloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void onDownloadReadyRead();

private:
    void downloadNext();
    void scheduleNext();
    bool writeAvailable();

    void setIsDownloading(bool value);
    void setTotalImages(int value);
    void setDownloadedImages(int value);
    void setCurrentFileName(const QString &value);
    void setCurrentFileProgress(qint64 value);
    void setCurrentFileSize(qint64 value);

    QNetworkAccessManager *m_networkManager = nullptr;
    QNetworkReply *m_currentReply = nullptr;
    QFile *m_currentFile = nullptr;
    QList<ImageTask> m_downloadQueue;
    bool m_isDownloading = false;
    int m_totalImages = 0;
    int m_downloadedImages = 0;
    int m_failedCount = 0;
    QString m_currentFileName;
    qint64 m_currentFileProgress = 0;
    qint64 m_currentFileSize = 0;
    QString m_downloadDirectory;
    bool m_cancelRequested = false;

    // A write to the current local file has failed: the file fails too.
    bool m_writeFailed = false;
    // Bytes of the current file written to its local file.
    qint64 m_bytesWritten = 0;
    // Counts runs, so that the pause after a file of a cancelled run cannot
    // start a file of the run that followed it.
    quint64 m_run = 0;
};
