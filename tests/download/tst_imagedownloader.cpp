// The image downloader against a device's image files played on 127.0.0.2,
// writing into a temporary folder.
#include "common/netnsguard.h"
#include "common/waits.h"
#include "core/timing.h"
#include "download/imagedownloader.h"
#include "fakeimages.h"

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace {

// The address the fake image server listens on and that the downloader is told is the device; a
// second server on another loopback address plays a foreign host.
const char *const kDevice = "127.0.0.2";

// Builds one gallery item the way a device lists it. A null argument leaves its key out entirely,
// while an empty one keeps an empty value, and the refusal and name tests depend on that
// difference. src and thumbnail are always set to raw, so only the presence of the raw key varies;
// filesize is stored as given, number or text, and only when valid.
QVariantMap image(const QString &filename, const QString &raw,
                  const QString &uuid = QStringLiteral("uuid-1"), const QVariant &filesize = {})
{
    QVariantMap metadata;
    if (filesize.isValid())
        metadata.insert(QStringLiteral("filesize"), filesize);
    if (!uuid.isNull())
        metadata.insert(QStringLiteral("uuid"), uuid);
    if (!filename.isNull())
        metadata.insert(QStringLiteral("filename"), filename);
    QVariantMap item {{QStringLiteral("metadata"), metadata},
                      {QStringLiteral("src"), raw},
                      {QStringLiteral("thumbnail"), raw}};
    if (!raw.isNull())
        item.insert(QStringLiteral("raw"), raw);
    return item;
}

// Bytes that differ per name and mark their own offsets, so a mixed-up or cut file shows. Traced
// for "a" and 6: "a:" has size 2, "2 " makes "a:2 " of size 4, "4 " makes "a:2 4 " of size 6 and
// the loop stops. A size below the prefix, such as 1 for "ngc 7000.png", truncates to "n".
QByteArray content(const QString &name, int size)
{
    QByteArray bytes = name.toUtf8() + ':';
    while (bytes.size() < size)
        bytes += QByteArray::number(bytes.size()) + ' ';
    bytes.truncate(size);
    return bytes;
}

// A file that cannot be opened reads as "<missing>", which has no colon and so can equal neither a
// content() result nor the strings the tests write themselves.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file and folder below `root`, relative to it.
QStringList tree(const QString &root)
{
    // Hidden and System are included so dot files and the dangling symbolic link in nameCollisions
    // are listed. Entries come relative, such as "dl/b.jpg", and sorted, so comparisons do not
    // depend on the order the directory yields them in.
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(root).relativeFilePath(it.next()));
    entries.sort();
    return entries;
}

// Every signal of one downloader, in the order they came.
struct Recorder
{
    // The spies keep each signal's arguments, while the lambdas add to one shared log so the order
    // across different signals can be asserted. They are connected with context as receiver, so
    // they are disconnected when the recorder is destroyed, even if the downloader lives on.
    explicit Recorder(ImageDownloader *downloader)
        : progress(downloader, &ImageDownloader::downloadProgress)
        , completed(downloader, &ImageDownloader::downloadCompleted)
        , failed(downloader, &ImageDownloader::fileDownloadFailed)
        , saved(downloader, &ImageDownloader::downloadedImagesChanged)
    {
        QObject::connect(downloader, &ImageDownloader::downloadProgress, &context,
                         [this](int, int, const QString &name) { log << "progress " + name; });
        QObject::connect(downloader, &ImageDownloader::fileDownloadFailed, &context,
                         [this](const QString &name, const QString &) { log << "failed " + name; });
        QObject::connect(
            downloader, &ImageDownloader::isDownloadingChanged, &context, [this, downloader] {
                // The flag is formatted as 1 or 0, giving "downloading 1" when a run starts.
                log << QStringLiteral("downloading %1").arg(downloader->isDownloading());
            });
        QObject::connect(downloader, &ImageDownloader::downloadCompleted, &context,
                         [this] { log << QStringLiteral("completed"); });
    }

    // A refused run reports completion before startDownload returns, and QSignalSpy::wait only
    // sees signals that arrive during the wait, so an already recorded completion is checked
    // first.
    bool waitCompleted() { return !completed.isEmpty() || completed.wait(Waits::BoundMs); }

    // Returns the recorded argument lists of downloadProgress, each as (number, total, name), so a
    // whole run can be compared at once.
    QList<QVariantList> progressArgs() const { return progress; }

    QSignalSpy progress;
    QSignalSpy completed;
    QSignalSpy failed;
    QSignalSpy saved;
    QObject context;
    QStringList log;
};

// Mounts a small tmpfs on `dir` for the life of the object, only where the
// mount cannot propagate to any other mount namespace: the test command
// runs under `unshare --mount`, whose set-up makes every mount private.
class ScratchMount
{
public:
    // When the mount is not made, m_why holds the reason and isMounted() is false, which
    // writeFailures turns into a skip. flags takes mount flags such as MS_RDONLY, options the
    // tmpfs options such as its size.
    explicit ScratchMount(const QString &dir, const QByteArray &options, unsigned long flags = 0)
        : m_dir(QFile::encodeName(dir))
    {
        // Checked before mounting, so nothing is mounted where it could appear in another mount
        // namespace.
        if (propagates(dir)) {
            m_why = QStringLiteral("the mount would be shared with other mount namespaces");
            return;
        }
        if (::mount("tmpfs", m_dir.constData(), "tmpfs", flags, options.constData()) != 0) {
            m_why = QStringLiteral("mounting a tmpfs is not permitted: ")
                + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_mounted = true;
    }

    // MNT_DETACH unmounts lazily, so a file still held open on the mount does not make the unmount
    // fail.
    ~ScratchMount()
    {
        if (m_mounted)
            ::umount2(m_dir.constData(), MNT_DETACH);
    }

    bool isMounted() const { return m_mounted; }
    QString why() const { return m_why; }

private:
    // True when the mount holding `dir` has shared propagation, or when
    // that cannot be told.
    static bool propagates(const QString &dir)
    {
        // In /proc/self/mountinfo, field 4 of each line is the mount point and the optional fields
        // run from field 6 up to a lone "-"; a "shared:N" tag among them marks shared propagation.
        // The mount holding dir is the one with the longest mount point containing it, and an
        // equal-length match on a later line replaces an earlier one.
        QFile file(QStringLiteral("/proc/self/mountinfo"));
        // Mount information that cannot be read counts as shared, so no mount is attempted.
        if (!file.open(QIODevice::ReadOnly))
            return true;
        // Resolving symbolic links lets the path be compared with the kernel's mount points; the
        // folder must exist, or this is empty and only the root mount matches.
        const QString target = QFileInfo(dir).canonicalFilePath();
        qsizetype best = -1;
        // Stays true when no line matches, so an unknown answer also blocks the mount.
        bool shared = true;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            const qsizetype separator = fields.indexOf("-");
            // Lines with too few fields, such as the empty one after the last newline, or without
            // the separator in place are skipped.
            if (fields.size() < 7 || separator < 6)
                continue;
            const QString point = QString::fromUtf8(fields.at(4))
                                      .replace(QLatin1String("\\040"), QLatin1String(" "));
            // The root is matched on its own because "/" plus "/" is a prefix of no path.
            // Otherwise the mount point must equal the target or be a whole leading path of it, so
            // "/tm" does not contain "/tmp/x".
            const bool contains = point == QLatin1String("/") || target == point
                || target.startsWith(point + QLatin1Char('/'));
            // A match shorter than the best so far is an ancestor mount of it and is ignored.
            if (!contains || point.size() < best)
                continue;
            best = point.size();
            // Reset for each better match, so only the chosen mount's tags decide.
            shared = false;
            for (qsizetype i = 6; i < separator; ++i)
                shared = shared || fields.at(i).startsWith("shared:");
        }
        return shared;
    }

    QByteArray m_dir;
    QString m_why;
    bool m_mounted = false;
};

} // namespace

class tst_ImageDownloader : public QObject
{
    Q_OBJECT

private:
    // Both are made afresh in init and freed in cleanup, which run around every test function and
    // every data row, so no files or served paths carry over.
    QTemporaryDir *m_tmp = nullptr;
    FakeImages *m_images = nullptr;

    // An empty argument gives the temporary folder itself.
    QString tmp(const QString &relative = QString()) const
    {
        return relative.isEmpty() ? m_tmp->path() : m_tmp->filePath(relative);
    }

    // Serves `name` at /images/<name> and returns the item for it.
    QVariantMap served(const QString &name, int size = 1000, const QString &filename = QString())
    {
        const QString path = QStringLiteral("/images/") + name;
        m_images->addFile(path, content(name, size));
        return image(filename.isNull() ? name : filename, m_images->url(path));
    }

private slots:
    void init()
    {
        m_tmp = new QTemporaryDir;
        QVERIFY(m_tmp->isValid());
        // The server must be up before any test builds items from its URLs.
        m_images = new FakeImages(QString::fromLatin1(kDevice));
        QVERIFY(m_images->start());
    }

    // The timing scale is global and some tests shrink it, so it is restored here, which also runs
    // when a test fails part way.
    void cleanup()
    {
        delete m_images;
        delete m_tmp;
        Timing::setScale(1.0);
    }

    // The default folder is VexaroImages under the user's Pictures folder, or under the home
    // folder when the platform gives no Pictures location.
    void defaultFolder()
    {
        QString base = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        if (base.isEmpty())
            base = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
        ImageDownloader downloader(nullptr);
        QCOMPARE(downloader.downloadDirectory(), base + QStringLiteral("/VexaroImages"));
        QVERIFY(!downloader.isDownloading());

        QSignalSpy changed(&downloader, &ImageDownloader::downloadDirectoryChanged);
        // Setting the same folder twice signals once, and the value is readable through the
        // meta-object property as well.
        downloader.setDownloadDirectory(tmp());
        downloader.setDownloadDirectory(tmp());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(downloader.property("downloadDirectory").toString(), tmp());
    }

    // Each row is refused before any request is sent, with completion reported as (false, 0, 0,
    // message). folderTaken says whether the refused folder still became downloadDirectory: with
    // no items it does not, while a folder that cannot be made, or one taken before every item
    // proves invalid, does.
    void refusals_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QVariantList>("items");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("folderTaken");

        const QString ok = QStringLiteral("dl");
        const QString url = QStringLiteral("http://%1:3000/images/a.jpg").arg(kDevice);
        QTest::newRow("no items") << ok << QVariantList() << "No images selected" << false;
        // The file made in every row blocks a folder of this name, so it cannot be created.
        QTest::newRow("folder under a file") << "file/sub" << QVariantList {image("a.jpg", url)}
                                             << "Failed to create download directory: " << true;
        // An empty folder gives a null dir, so the expected message ends in the colon and blank,
        // and downloadDirectory becomes empty.
        QTest::newRow("empty folder") << "" << QVariantList {image("a.jpg", url)}
                                      << "Failed to create download directory: " << true;
        // Each item lacks one thing: a raw address, a uuid, a filename (null, then empty), the
        // metadata map, and last the item is not a map at all.
        QTest::newRow("nothing valid") << ok
                                       << QVariantList {image("a.jpg", QString()),
                                                        image("a.jpg", url, QString()),
                                                        image(QString(), url),
                                                        image("", url),
                                                        QVariantMap {{QStringLiteral("raw"), url}},
                                                        QVariant(42)}
                                       << "No valid images to download" << true;
    }

    void refusals()
    {
        QFETCH(QString, folder);
        QFETCH(QVariantList, items);
        QFETCH(QString, message);
        QFETCH(bool, folderTaken);

        // Created in every row so the "folder under a file" row has a regular file in the way.
        QFile blocker(tmp("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString dir = folder.isEmpty() ? QString() : tmp(folder);
        // Messages ending in ": " name the folder, so it is appended to the expected text.
        const QString expected = message.endsWith(QLatin1String(": ")) ? message + dir : message;

        ImageDownloader downloader;
        downloader.setDeviceAddress(QString::fromLatin1(kDevice));
        const QString before = downloader.downloadDirectory();
        Recorder recorder(&downloader);
        downloader.startDownload(dir, items);

        // Counted straight after the call: a refusal completes before startDownload returns.
        QCOMPARE(recorder.completed.count(), 1);
        QCOMPARE(recorder.completed.at(0), (QVariantList {false, 0, 0, expected}));
        QCOMPARE(downloader.downloadDirectory(), folderTaken ? dir : before);
        QVERIFY(!downloader.isDownloading());
        QCOMPARE(recorder.progress.count(), 0);
        // Gives any stray request time to reach the server before asserting that none came.
        QTest::qWait(150);
        QVERIFY(m_images->requests().isEmpty());
        // The log holds nothing but completion, so isDownloadingChanged never fired and the
        // downloader never entered a run.
        QCOMPARE(recorder.log, QStringList {"completed"});
    }

    // A relative folder would land under whatever folder the program was
    // started in: it is refused, and nothing is made there.
    void relativeFolderRefused()
    {
        // The current folder is moved into the temporary one, so a relative folder, if made, would
        // show up there.
        const QString started = QDir::currentPath();
        QVERIFY(QDir::setCurrent(tmp()));
        ImageDownloader downloader;
        downloader.setDeviceAddress(QString::fromLatin1(kDevice));
        Recorder recorder(&downloader);
        downloader.startDownload(QStringLiteral("MyPics"), {served(QStringLiteral("a.jpg"))});
        // The listing is taken before the current folder is restored, and the restore comes before
        // any check, since a failing check returns from the test.
        const QStringList made = QDir(tmp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QVERIFY(QDir::setCurrent(started));

        QCOMPARE(recorder.completed.count(), 1);
        QCOMPARE(recorder.completed.at(0),
                 (QVariantList {false, 0, 0, "Failed to create download directory: MyPics"}));
        QVERIFY2(!made.contains(QStringLiteral("MyPics")), qPrintable(made.join(", ")));
        QVERIFY(m_images->requests().isEmpty());
    }

    void refusedWhileRunning()
    {
        // The first run's only file stalls after 1000 of its 200000 bytes, keeping that run busy
        // for the whole test.
        const QVariantMap slow = served(QStringLiteral("slow.fits"), 200000);
        m_images->setBehaviour(QStringLiteral("/images/slow.fits"),
                               {FakeImages::Behaviour::StallAfter, 1000, {}});
        ImageDownloader downloader;
        downloader.setDeviceAddress(QString::fromLatin1(kDevice));
        downloader.startDownload(tmp("one"), {slow});
        QVERIFY(downloader.isDownloading());

        // Made after the first start, so the recorder and spy see only what the second call
        // causes, which must be nothing.
        Recorder recorder(&downloader);
        QSignalSpy folder(&downloader, &ImageDownloader::downloadDirectoryChanged);
        QTest::ignoreMessage(QtWarningMsg, "Download already in progress");
        downloader.startDownload(tmp("two"), {served(QStringLiteral("b.jpg"))});
        QTest::qWait(200);
        QVERIFY(recorder.log.isEmpty());
        QCOMPARE(folder.count(), 0);
        // The total still describes the first run, the second folder was never made and the second
        // file never requested.
        QCOMPARE(downloader.totalImages(), 1);
        QCOMPARE(m_images->requestedPaths(), QStringList {"/images/slow.fits"});
        QVERIFY(!QFileInfo::exists(tmp("two")));
        // Registered last, for the failure warning the stalled download gives when it is torn down
        // at the end of the test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Download failed for"));
    }

    void runOfFiles()
    {
        // The middle file is larger than the server's chunks, so it arrives in pieces.
        const QList<QPair<QString, int>> files {
            {"m31.fits", 1200}, {"m42.jpg", 700000}, {"ngc 7000.png", 1}};
        QVariantList items;
        for (const auto &[name, size] : files)
            items.append(served(name, size));
        // Neither this folder nor its parent exists yet, so the downloader must make the whole
        // path.
        const QString folder = tmp(QStringLiteral("new/sub"));

        ImageDownloader downloader;
        downloader.setDeviceAddress(QString::fromLatin1(kDevice));
        Recorder recorder(&downloader);
        downloader.startDownload(folder, items);
        // The first file is under way before the call returns.
        QCOMPARE(recorder.progress.count(), 1);
        QVERIFY(downloader.isDownloading());
        QVERIFY(recorder.waitCompleted());

        // Progress numbers count from 1 against the total of 3, one signal per file, in item
        // order.
        QCOMPARE(
            recorder.progressArgs(),
            (QList<QVariantList> {{1, 3, "m31.fits"}, {2, 3, "m42.jpg"}, {3, 3, "ngc 7000.png"}}));
        QCOMPARE(
            recorder.completed.at(0),
            (QVariantList {true, 3, 0,
                           QStringLiteral("Successfully downloaded 3 image(s) to:\n") + folder}));
        // downloadedImagesChanged fires once per saved file.
        QCOMPARE(recorder.saved.count(), 3);
        QVERIFY(recorder.failed.isEmpty());
        QVERIFY(!downloader.isDownloading());
        QCOMPARE(downloader.totalImages(), 3);
        QCOMPARE(downloader.downloadedImages(), 3);
        // After the run the current file values still hold the last file's name and its size of 1
        // byte.
        QCOMPARE(downloader.currentFileName(), QStringLiteral("ngc 7000.png"));
        QCOMPARE(downloader.currentFileSize(), 1);

        for (const auto &[name, size] : files)
            QCOMPARE(readFile(folder + '/' + name), content(name, size));
        QCOMPARE(m_images->requestedPaths(),
                 (QStringList {"/images/m31.fits", "/images/m42.jpg", "/images/ngc 7000.png"}));
        // The files are fetched one at a time, never two at once.
        QCOMPARE(m_images->maxInFlight(), 1);
        // Every request is a GET carrying the downloader's User-Agent.
        for (const RecordedRequest &request : m_images->requests()) {
            QCOMPARE(request.method, QByteArray("GET"));
            QCOMPARE(request.header("User-Agent"), QByteArray("Vexaro-ImageDownloader/1.0"));
        }
    }

    // Two HTTP errors and a connection dropped at 300000 of the middle file's 900000 bytes; each
    // must fail that one file alone.
    void failureInTheMiddle_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("value");

        QTest::newRow("HTTP 500") << int(FakeImages::Behaviour::Status) << 500;
        QTest::newRow("HTTP 404") << int(FakeImages::Behaviour::Status) << 404;
        QTest::newRow("connection drops mid-body")
            << int(FakeImages::Behaviour::CutAfter) << 300000;
    }

    void failureInTheMiddle()
    {
        QFETCH(int, kind);
        QFETCH(int, value);

        const QVariantList items {served(QStringLiteral("a.jpg")),
                                  served(QStringLiteral("b.jpg"), 900000),
                                  served(QStringLiteral("c.jpg"))};
        m_images->setBehaviour(QStringLiteral("/images/b.jpg"),
                               {FakeImages::Behaviour::Kind(kind), value, {}});
        const QString folder = tmp(QStringLiteral("dl"));

        ImageDownloader downloader;
        downloader.setDeviceAddress(QString::fromLatin1(kDevice));
        Recorder recorder(&downloader);
        // The warning quotes the name, so the pattern ties it to the middle file.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Download failed for \"b.jpg\" :"));
        downloader.startDownload(folder, items);
        QVERIFY(recorder.waitCompleted());

        QCOMPARE(recorder.failed.count(), 1);
        QCOMPARE(recorder.failed.at(0).at(0).toString(), QStringLiteral("b.jpg"));
        QVERIFY(!recorder.failed.at(0).at(1).toString().isEmpty());
        // Failed files are not counted, so the file after one repeats its number.
        QCOMPARE(recorder.progressArgs(),
                 (QList<QVariantList> {{1, 3, "a.jpg"}, {2, 3, "b.jpg"}, {2, 3, "c.jpg"}}));
        QCOMPARE(recorder.completed.at(0),
                 (QVariantList {false, 2, 1,
                                QStringLiteral("Downloaded 2 image(s), 1 failed.\nSaved to:\n")
                                    + folder}));
        // Only the two good files were saved, and the middle file's partial bytes were removed.
        QCOMPARE(recorder.saved.count(), 2);
        QCOMPARE(tree(folder), (QStringList {"a.jpg", "c.jpg"}));
    }

    void droppedConnections()
    {
        // The network layer reports some of these drops as a normal end, at
        // random; enough of them make a body kept short show.
        const QList<int> cuts {100000, 250000, 300000, 300000, 400000, 600000, 890000};
        // Seven files of 900000 bytes, each cut at a different point, two at the same one; every
        // one must be caught as short and fail, however the network layer ends it.
        QVariantList items;
        for (int i = 0; i < cuts.size(); ++i) {
            const QString name = QStringLiteral("cut%1.fits").arg(i);
            items.append(served(name, 900000));
            m_images->setBehaviour("/images/" + name,
                                   {FakeImages::Behaviour::CutAfter, cuts.at(i), {}});
        }
        const QString folder = tmp(QStringLiteral("dl"));

        ImageDownloader downloader;
        downloader.setDeviceAddress(QString::fromLatin1(kDevice));
        Recorder recorder(&downloader);
        // One failure warning per file.
        for (int i = 0; i < cuts.size(); ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Download failed for"));
        downloader.startDownload(folder, items);
        QVERIFY(recorder.waitCompleted());

        // (false, 0, 7): nothing saved, every file failed.
        QCOMPARE(recorder.completed.at(0).mid(0, 3), (QVariantList {false, 0, int(cuts.size())}));
        // No partial file is left in the folder.
        QCOMPARE(tree(folder), QStringList());
    }

    void nameCollisions()
    {
        const QString folder = tmp(QStringLiteral("dl"));
        QVERIFY(QDir().mkpath(folder));
        // Names later items will ask for; these files must keep the bytes written here.
        const QStringList existing {"a.jpg", "a_1.jpg", "noext", ".hidden"};
        for (const QString &name : existing) {
            QFile file(folder + '/' + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("kept " + name.toUtf8());
        }
        // A link that leads out of the folder, to nothing: its name is taken.
        QVERIFY(QFile::link(tmp(QStringLiteral("outside.jpg")), folder + "/link.jpg"));

        // Device name, the file it is served as, and the local name it must get.
        const QList<std::array<QString, 3>> cases {
            {"a.jpg", "1", "a_2.jpg"},       {"a.jpg", "2", "a_3.jpg"},
            {"sub/a.jpg", "3", "a_4.jpg"},   {"noext", "4", "noext_1"},
            {".hidden", "5", ".hidden_1"},   {"IMG.JPG", "6", "IMG.JPG"},
            {"img.jpg", "7", "img_1.jpg"},   {"x.tar.gz", "8", "x.tar.gz"},
            {"x.tar.gz", "9", "x.tar_1.gz"}, {"link.jpg", "10", "link_1.jpg"},
        };
        // Traced: "a.jpg" and "a_1.jpg" exist, so the first a.jpg gets a_2 and the next a_3;
        // "sub/a.jpg" loses its folder part and gets a_4. The counter goes before the last dot, so
        // the second "x.tar.gz" gives "x.tar_1.gz", and at the end where there is no dot or only a
        // leading one, as in "noext_1" and ".hidden_1". "img.jpg" becomes "img_1.jpg" because
        // "IMG.JPG" was just taken, names differing only in case counting as the same; the
        // dangling link also counts as taken.
        QVariantList items;
        // The binding is called served_ so it does not hide the member function served().
        for (const auto &[deviceName, served_, local] : cases)
            items.append(served(served_, 100, deviceName));

        ImageDownloader downloader;
        downloader.setDeviceAddress(QString::fromLatin1(kDevice));
        Recorder recorder(&downloader);
        downloader.startDownload(folder, items);
        QVERIFY(recorder.waitCompleted());
        // All ten saved, none failed.
        QCOMPARE(recorder.completed.at(0).mid(0, 3), (QVariantList {true, 10, 0}));

        QStringList expected = existing + QStringList {"link.jpg"};
        for (const auto &[deviceName, served_, local] : cases) {
            // Each local name holds the bytes of the file served for that case.
            QCOMPARE(readFile(folder + '/' + local), content(served_, 100));
            expected.append(local);
        }
        expected.sort();
        // The folder holds exactly the existing entries, the link and the ten new names.
        QCOMPARE(tree(folder), expected);
        for (const QString &name : existing)
            QCOMPARE(readFile(folder + '/' + name), "kept " + name.toUtf8());
        // Nothing was written through the link, so its target still does not exist.
        QVERIFY(!QFileInfo::exists(tmp(QStringLiteral("outside.jpg"))));
    }

    // Files the user saves into the folder while an earlier file of the run
    // stalls, under the names its later files ask for, keep their bytes: a
    // later file takes the next free name, and one that fails removes only
    // what it made.
    void filesSavedDuringTheRunAreKept()
    {
        // The 30 s stall bound in 3 s: time enough to save files meanwhile.
        Timing::setScale(0.1);
        // The first file stalls after 1000 bytes and the last answers with HTTP 500.
        const QVariantList items {served(QStringLiteral("slow.fits"), 200000),
                                  served(QStringLiteral("b.fits")),
                                  served(QStringLiteral("c.fits"))};
        m_images->setBehaviour(QStringLiteral("/images/slow.fits"),
                               {FakeImages::Behaviour::StallAfter, 1000, {}});
        m_images->setBehaviour(QStringLiteral("/images/c.fits"),
                               {FakeImages::Behaviour::Status, 500, {}});
        const QString folder = tmp(QStringLiteral("dl"));

        ImageDownloader downloader;
        downloader.setDeviceAddress(QString::fromLatin1(kDevice));
        Recorder recorder(&downloader);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Download failed for \"slow.fits\" :"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Download failed for \"c.fits\" :"));
        downloader.startDownload(folder, items);
        // Waits until the stalled file's first bytes are on disk, so the run is under way.
        QTRY_COMPARE(QFileInfo(folder + "/slow.fits").size(), 1000);
        const QStringList saved {"b.fits", "b_1.fits", "c.fits"};
        // NewOnly fails if the name exists, so each open proves the downloader has not made these
        // files yet.
        for (const QString &name : saved) {
            QFile file(folder + '/' + name);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::NewOnly));
            file.write("the user's " + name.toUtf8());
        }
        // Only the stalled file has been asked for, so the later files have not taken their names
        // yet.
        QCOMPARE(m_images->requestedPaths(), QStringList {"/images/slow.fits"});
        QVERIFY(recorder.waitCompleted());

        // (false, 1, 2): b saved, the stalled file and the failing c counted as failures.
        QCOMPARE(recorder.completed.at(0).mid(0, 3), (QVariantList {false, 1, 2}));
        for (const QString &name : saved)
            QCOMPARE(readFile(folder + '/' + name), "the user's " + name.toUtf8());
        // b.fits and b_1.fits were taken during the stall, so b lands in b_2.fits.
        QCOMPARE(readFile(folder + "/b_2.fits"), content("b.fits", 1000));
        // The stalled file's partial copy is gone, and the failing c left nothing beside the
        // user's c.fits.
        QCOMPARE(tree(folder), (QStringList {"b.fits", "b_1.fits", "b_2.fits", "c.fits"}));
    }

    void hostileNames_data()
    {
        QTest::addColumn<QString>("name");
        // Empty: not queued; "!": the file fails; "-": it fails, for the name
        // gives no file.
        QTest::addColumn<QString>("local");

        // Parent steps, slash and backslash separators and drive letters are all path parts: only
        // the last part is kept, so nothing is written outside the folder.
        QTest::newRow("parent") << "../x.jpg"
                                << "x.jpg";
        QTest::newRow("deep parent") << "../../../../../../tmp/x.jpg"
                                     << "x.jpg";
        QTest::newRow("backslashes") << "a\\..\\b.fits"
                                     << "b.fits";
        QTest::newRow("absolute") << "/etc/passwd"
                                  << "passwd";
        QTest::newRow("drive") << "C:\\Windows\\win.ini"
                               << "win.ini";
        // An empty name makes the item invalid, so the run is refused as in refusals.
        QTest::newRow("empty") << ""
                               << "";
        // These reduce to no usable name, such as a folder or a path ending in "..", and the file
        // fails before any request.
        QTest::newRow("dot") << "."
                             << "-";
        QTest::newRow("dot dot") << ".."
                                 << "-";
        QTest::newRow("folder only") << "images/"
                                     << "-";
        QTest::newRow("backslash dot dot") << "a\\.."
                                           << "-";
        QTest::newRow("dots only") << "..."
                                   << "-";
        // Trailing dots and blanks are stripped.
        QTest::newRow("trailing dot and blank") << "x.jpg. "
                                                << "x.jpg";
        // Reserved device names get a leading "_", with or without an extension and in any case;
        // COM10 is not one of them.
        QTest::newRow("device name") << "CON"
                                     << "_CON";
        QTest::newRow("device name, extension") << "lpt1.fits"
                                                << "_lpt1.fits";
        QTest::newRow("no device name") << "COM10.jpg"
                                        << "COM10.jpg";
        // Each reserved character becomes "_", one for one.
        QTest::newRow("reserved characters") << "a<b>c:d\"e|f?g*h.jpg"
                                             << "a_b_c_d_e_f_g_h.jpg";
        // Tab, newline and the control byte are each replaced as well.
        QTest::newRow("control characters") << "t\tn\nz\x01.jpg"
                                            << "t_n_z_.jpg";
        // 296 + 4 = 300 characters, longer than a file name may be, so creating the file fails.
        QTest::newRow("300 characters") << QString(296, QLatin1Char('n')) + ".jpg"
                                        << "!";
    }

    void hostileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, local);

        const QString folder = tmp(QStringLiteral("dl"));
        ImageDownloader downloader;
        downloader.setDeviceAddress(QString::fromLatin1(kDevice));
        Recorder recorder(&downloader);
        // The name-length failure and the refusal each log one warning.
        if (local == QLatin1String("!"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to create file:"));
        if (local == QLatin1String("-"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Refusing to download"));
        // The served file is always img.jpg, so only the listed name varies.
        downloader.startDownload(folder, {served(QStringLiteral("img.jpg"), 100, name)});
        QVERIFY(recorder.waitCompleted());

        const QVariantList completed = recorder.completed.at(0);
        if (local.isEmpty()) {
            QCOMPARE(completed.at(3).toString(), QStringLiteral("No valid images to download"));
            // The folder is made even though the run is refused.
            QCOMPARE(tree(tmp()), QStringList {"dl"});
        } else if (local == QLatin1String("-") || local == QLatin1String("!")) {
            QCOMPARE(completed.mid(0, 3), (QVariantList {false, 0, 1}));
            QCOMPARE(recorder.failed.count(), 1);
            QCOMPARE(recorder.failed.at(0),
                     (QVariantList {name,
                                    local == QLatin1String("-")
                                        ? QStringLiteral("The name gives no file in the folder")
                                        : QStringLiteral("Failed to create local file")}));
            // Nothing is made below the temporary folder, not even beside dl through a parent
            // step, and no request was sent.
            QCOMPARE(tree(tmp()), QStringList {"dl"});
            QVERIFY(m_images->requests().isEmpty());
        } else {
            QCOMPARE(completed.mid(0, 3), (QVariantList {true, 1, 0}));
            // The whole temporary tree holds just the folder and the one cleaned name, so no path
            // part escaped it.
            QCOMPARE(tree(tmp()), (QStringList {"dl", "dl/" + local}));
            QCOMPARE(readFile(folder + '/' + local), content("img.jpg", 100));
        }
    }

    void onlyHttpIsFetched_data()
    {
        // Local files by either case of scheme, a bare path, resource and data URLs, and FTP are
        // refused without any request; the last row asks the device, which redirects to a local
        // file.
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("sent");

        // <secret> stands for the path of a local file holding "secret".
        QTest::newRow("file") << "file://<secret>" << false;
        QTest::newRow("file, upper case") << "FILE://<secret>" << false;
        QTest::newRow("bare path") << "<secret>" << false;
        QTest::newRow("qrc") << "qrc:/assets/logo.png" << false;
        QTest::newRow("data") << "data:text/plain;base64,c2VjcmV0" << false;
        QTest::newRow("ftp") << QStringLiteral("ftp://%1/x").arg(kDevice) << false;
        // The request reaches the device, which answers with a redirect to the secret file; it
        // must not be followed.
        QTest::newRow("redirect to file") << "redirect" << true;
    }

    void onlyHttpIsFetched()
    {
        QFETCH(QString, raw);
        QFETCH(bool, sent);

        // A local file with known bytes, which must never reach the download folder.
        QFile secret(tmp("secret.txt"));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("secret");
        secret.close();
        // The redirecting path serves nothing itself; its URL replaces the row's placeholder
        // value.
        if (raw == QLatin1String("redirect")) {
            m_images->addFile(QStringLiteral("/images/r.jpg"), QByteArray());
            m_images->setBehaviour(QStringLiteral("/images/r.jpg"),
                                   {FakeImages::Behaviour::Redirect, 0,
                                    QFile::encodeName("file://" + secret.fileName())});
            raw = m_images->url(QStringLiteral("/images/r.jpg"));
        }
        // The placeholder becomes the secret file's path; rows without it are left unchanged.
        raw.replace(QLatin1String("<secret>"), secret.fileName());

        const QString folder = tmp(QStringLiteral("dl"));
        ImageDownloader downloader;
        downloader.setDeviceAddress(QString::fromLatin1(kDevice));
        Recorder recorder(&downloader);
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(sent ? "^Download failed for" : "^Refusing to download"));
        // A valid file follows, so the run must go on past the refused one.
        downloader.startDownload(folder, {image("x.jpg", raw), served(QStringLiteral("ok.jpg"))});
        QVERIFY(recorder.waitCompleted());

        QCOMPARE(recorder.failed.count(), 1);
        QCOMPARE(recorder.failed.at(0).at(0).toString(), QStringLiteral("x.jpg"));
        if (!sent)
            QCOMPARE(recorder.failed.at(0).at(1).toString(),
                     QStringLiteral("Unsupported URL scheme"));
        // A refused item gets no progress signal; one that was requested does.
        QCOMPARE(recorder.progress.count(), sent ? 2 : 1);
        QCOMPARE(recorder.completed.at(0).mid(0, 3), (QVariantList {false, 1, 1}));
        // Only the valid file is saved.
        QCOMPARE(tree(folder), QStringList {"ok.jpg"});
    }

    void writeFailures_data()
    {
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("error");

        // Two tmpfs mounts on the download folder: a read-only one of 1 MiB, and one of 256 KiB
        // that a 1 MiB file overflows.
        QTest::newRow("read-only folder")
            << QByteArray("size=1m") << true << "Failed to create local file";
        QTest::newRow("full disk")
            << QByteArray("size=256k") << false << "Failed to write local file";
    }

    void writeFailures()
    {
        QFETCH(QByteArray, options);
        QFETCH(bool, readOnly);
        QFETCH(QString, error);

        const QString folder = tmp(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(folder));
        // Mounted over the folder made just above; without permission, or where the mount would be
        // shared, the row is skipped.
        ScratchMount disk(folder, options, readOnly ? MS_RDONLY : 0);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.why()));

        ImageDownloader downloader;
        downloader.setDeviceAddress(QString::fromLatin1(kDevice));
        Recorder recorder(&downloader);
        // On a read-only folder both files fail to be created, one warning each; on a full disk
        // only the write of the big file fails.
        if (readOnly) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to create file:"));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to create file:"));
        } else {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to write file:"));
        }
        // The big file fills the small disk; the small one fits once the big one's bytes are gone.
        downloader.startDownload(folder,
                                 {served(QStringLiteral("big.fits"), 1024 * 1024),
                                  served(QStringLiteral("small.jpg"), 1000)});
        QVERIFY(recorder.waitCompleted());

        QCOMPARE(recorder.failed.count(), readOnly ? 2 : 1);
        QCOMPARE(recorder.failed.at(0), (QVariantList {"big.fits", error}));
        if (readOnly) {
            QCOMPARE(recorder.completed.at(0).mid(0, 3), (QVariantList {false, 0, 2}));
            // The local file is made before the request, so on read-only media nothing is asked of
            // the device.
            QCOMPARE(recorder.progress.count(), 0);
            QVERIFY(m_images->requests().isEmpty());
            QCOMPARE(tree(folder), QStringList());
        } else {
            // The partial file is gone, and its room serves the next file.
            QCOMPARE(recorder.completed.at(0).mid(0, 3), (QVariantList {false, 1, 1}));
            QCOMPARE(tree(folder), QStringList {"small.jpg"});
            QCOMPARE(readFile(folder + "/small.jpg"), content("small.jpg", 1000));
        }
    }

    // A device lists its images: it cannot make the computer fetch from
    // another host on its network and keep the answer as a picture, neither
    // by the address it lists nor by a redirect.
    void onlyTheDevicesFiles_data()
    {
        QTest::addColumn<QString>("raw"); // "redirect": the device redirects there
        QTest::addColumn<QString>("device"); // whose gallery starts the run
        QTest::addColumn<QString>("error");

        // The device address plays the device whose gallery is downloaded, the other server the
        // host the items try to reach.
        const QString device = QString::fromLatin1(kDevice);
        const QString other = QStringLiteral("http://127.0.0.3:3000/images/x.jpg");
        const QString notOnDevice = QStringLiteral("The image is not on the device (127.0.0.2)");
        // Another host, with or without a port, is refused before any request.
        QTest::newRow("another host") << other << device << notOnDevice;
        QTest::newRow("another host, no port")
            << "http://127.0.0.3/images/x.jpg" << device << notOnDevice;
        // The part before "@" is a user name; the host is what follows it, so this is still the
        // other host.
        QTest::newRow("the device's address as user name")
            << "http://127.0.0.2@127.0.0.3:3000/images/x.jpg" << device << notOnDevice;
        // HTTPS to the device itself is refused by scheme.
        QTest::newRow("https") << "https://127.0.0.2:3000/images/x.jpg" << device
                               << "Unsupported URL scheme";
        // Without a device address no item can be matched to it, so the valid file is refused too.
        QTest::newRow("no device given") << "http://127.0.0.2:3000/images/x.jpg" << QString()
                                         << "The image is not on the device (none given)";
        // The device is asked, answers with a redirect to the other host, and the redirect is
        // refused.
        QTest::newRow("redirected to another host") << "redirect" << device << "Insecure redirect";
    }

    void onlyTheDevicesFiles()
    {
        QFETCH(QString, raw);
        QFETCH(QString, device);
        QFETCH(QString, error);

        // A second server plays another host on the network, holding a real file.
        FakeImages other(QStringLiteral("127.0.0.3"));
        QVERIFY(other.start());
        other.addFile(QStringLiteral("/images/x.jpg"), content("x.jpg", 100));
        const bool redirected = raw == QLatin1String("redirect");
        if (redirected) {
            m_images->addFile(QStringLiteral("/images/r.jpg"), QByteArray());
            m_images->setBehaviour(
                QStringLiteral("/images/r.jpg"),
                {FakeImages::Behaviour::Redirect, 0, "http://127.0.0.3:3000/images/x.jpg"});
            raw = m_images->url(QStringLiteral("/images/r.jpg"));
        }

        const QString folder = tmp(QStringLiteral("dl"));
        ImageDownloader downloader;
        downloader.setDeviceAddress(device);
        Recorder recorder(&downloader);
        // A refused item logs before any request, a redirected one fails after its request to the
        // device.
        const char *logged = redirected ? "^Download failed for \"x.jpg\" : \"Insecure redirect\""
                                        : "^Refusing to download \"x.jpg\" from \"http.*\": ";
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(logged));
        // With no device given, the valid file is refused too and logs its own warning.
        if (device.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Refusing to download"));
        downloader.startDownload(folder, {image("x.jpg", raw), served(QStringLiteral("ok.jpg"))});
        QVERIFY(recorder.waitCompleted());

        QCOMPARE(recorder.failed.at(0), (QVariantList {"x.jpg", error}));
        // The other host was never contacted, in any row.
        QVERIFY(other.requests().isEmpty());
        if (device.isEmpty()) {
            // (false, 0, 2): both items refused, nothing saved.
            QCOMPARE(recorder.completed.at(0).mid(0, 3), (QVariantList {false, 0, 2}));
            QCOMPARE(tree(folder), QStringList());
        } else {
            QCOMPARE(recorder.completed.at(0).mid(0, 3), (QVariantList {false, 1, 1}));
            QCOMPARE(tree(folder), QStringList {"ok.jpg"});
        }
    }

    // Files that would never end, or never stop growing, fail on their own,
    // leave nothing behind, and the run goes on to its report; the next run
    // starts as any other.
    void filesThatFailOnTheirOwn_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("value");
        QTest::addColumn<QVariant>("listedSize");
        QTest::addColumn<QString>("error");

        using B = FakeImages::Behaviour;
        // The 30 s bounds run shrunk by the scale set in the test, while the messages still name
        // 30 s. StallAfter stops sending part way; DripHead sends its head too slowly to finish
        // within the bound.
        QTest::newRow("silent part way") << int(B::StallAfter) << 100000 << QVariant()
                                         << "Nothing received from the device for 30 s";
        QTest::newRow("head dripping") << int(B::DripHead) << 5 << QVariant()
                                       << "The device did not begin its answer within 30 s";
        // A head line that never ends is cut off at 65536 bytes.
        QTest::newRow("endless header line") << int(B::EndlessHead) << 0 << QVariant()
                                             << "Status line and headers larger than 65536 bytes";
        // A body that keeps coming fails once it exceeds the listed size.
        QTest::newRow("endless body, size listed")
            << int(B::EndlessBody) << 0 << QVariant(300000)
            << "The file is larger than the 300000 bytes the device listed";
        // The listed size is given as text here and still read as 10; the 500000-byte file exceeds
        // it.
        QTest::newRow("announced longer than listed")
            << int(B::Serve) << 0 << QVariant(QStringLiteral("10"))
            << "The file is larger than the 10 bytes the device listed";
        // A compressed answer that the request did not ask for fails.
        QTest::newRow("compressed, not asked for") << int(B::Compressed) << 0 << QVariant()
                                                   << "Compressed answer, which was not asked for";
        // An answer without a length ends where the device closes it, so one
        // cut short is whole on the wire: only the listed size tells.
        QTest::newRow("no length, closed short of the listed size")
            << int(B::CloseDelimited) << 1000 << QVariant(5000)
            << "The file ended after 1000 of the 5000 bytes the device listed";
        // The device sends its 500000 bytes whole, but the listed 600000 makes the file short.
        QTest::newRow("announced shorter than listed")
            << int(B::Serve) << 0 << QVariant(600000)
            << "The file ended after 500000 of the 600000 bytes the device listed";
    }

    void filesThatFailOnTheirOwn()
    {
        QFETCH(int, kind);
        QFETCH(int, value);
        QFETCH(QVariant, listedSize);
        QFETCH(QString, error);

        // The 30 s bound in 1.5 s.
        Timing::setScale(0.05);
        const QString name = QStringLiteral("bad.fits");
        // The bad file holds 500000 bytes; how it is served comes from the row.
        m_images->addFile("/images/" + name, content(name, 500000));
        m_images->setBehaviour("/images/" + name, {FakeImages::Behaviour::Kind(kind), value, {}});
        // The bad file sits between two good ones, with its listed size, if any, from the row.
        const QVariantList items {
            served(QStringLiteral("a.jpg")),
            image(name, m_images->url("/images/" + name), QStringLiteral("uuid-2"), listedSize),
            served(QStringLiteral("c.jpg"))};
        const QString folder = tmp(QStringLiteral("dl"));

        ImageDownloader downloader;
        downloader.setDeviceAddress(QString::fromLatin1(kDevice));
        Recorder recorder(&downloader);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Download failed for \"bad.fits\" : "));
        downloader.startDownload(folder, items);
        QVERIFY(recorder.waitCompleted());

        QCOMPARE(recorder.failed.size(), 1);
        QCOMPARE(recorder.failed.at(0), (QVariantList {name, error}));
        QCOMPARE(recorder.completed.at(0).mid(0, 3), (QVariantList {false, 2, 1}));
        // Nothing of the bad file is left.
        QCOMPARE(tree(folder), (QStringList {"a.jpg", "c.jpg"}));
        QVERIFY(!downloader.isDownloading());

        // A fresh recorder for a second run on the same downloader, which must succeed as if the
        // first had gone well.
        Recorder next(&downloader);
        downloader.startDownload(folder, {served(QStringLiteral("d.jpg"))});
        QVERIFY(next.waitCompleted());
        QCOMPARE(next.completed.at(0).mid(0, 3), (QVariantList {true, 1, 0}));
    }

    // Without a listed size, an answer without a length is all there is to
    // go by: what came before the close is the file.
    void answersWithoutALength_data()
    {
        QTest::addColumn<int>("sent");
        QTest::addColumn<QVariant>("listedSize");

        // The device sends all 5000 bytes it listed before closing, so the file is whole.
        QTest::newRow("all of the listed size") << 5000 << QVariant(5000);
        // With no listed size, the 1000 bytes before the close are taken as the whole file.
        QTest::newRow("no size listed") << 1000 << QVariant();
    }

    void answersWithoutALength()
    {
        QFETCH(int, sent);
        QFETCH(QVariant, listedSize);

        const QString path = QStringLiteral("/images/plain.fits");
        m_images->addFile(path, content("plain.fits", 5000));
        m_images->setBehaviour(path, {FakeImages::Behaviour::CloseDelimited, sent, {}});
        const QString folder = tmp(QStringLiteral("dl"));

        ImageDownloader downloader;
        downloader.setDeviceAddress(QString::fromLatin1(kDevice));
        Recorder recorder(&downloader);
        downloader.startDownload(
            folder,
            {image("plain.fits", m_images->url(path), QStringLiteral("uuid-1"), listedSize)});
        QVERIFY(recorder.waitCompleted());

        QCOMPARE(recorder.completed.at(0).mid(0, 3), (QVariantList {true, 1, 0}));
        // The saved file is the first sent bytes of the content.
        QCOMPARE(readFile(folder + "/plain.fits"), content("plain.fits", 5000).left(sent));
    }

    // The local file changes while its download is held part way: only the
    // very file the downloader created, holding every byte, counts as saved,
    // and a failure removes that file alone, never one the user put in its
    // place.
    void localFileChangedInFlight_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("end"); // how the held download then ends
        QTest::addColumn<QStringList>("failures"); // "name: error"
        QTest::addColumn<QStringList>("after"); // below the temporary folder

        // The expected error when the local file was removed or replaced.
        const QString changed = QStringLiteral(
            "held.fits: The local file was removed or replaced during the download");
        const QString cut
            = QStringLiteral("held.fits: Connection closed before the whole answer arrived");
        // With nothing changed, both files are saved.
        QTest::newRow("nothing") << ""
                                 << "release" << QStringList()
                                 << QStringList {"dl", "dl/b.jpg", "dl/held.fits"};
        // The held file fails and, with the folder gone, the next file cannot be created; the
        // folder is not made again, so nothing is left at all.
        QTest::newRow("folder removed")
            << "remove folder"
            << "release" << QStringList {changed, "b.jpg: Failed to create local file"}
            << QStringList();
        // A new empty folder in its place: the held file fails, but the next file is saved into
        // the new folder.
        QTest::newRow("folder replaced")
            << "replace folder"
            << "release" << QStringList {changed} << QStringList {"dl", "dl/b.jpg"};
        // The file removed from under the download fails it and is not recreated.
        QTest::newRow("file removed")
            << "remove file"
            << "release" << QStringList {changed} << QStringList {"dl", "dl/b.jpg"};
        // Written to through its path past where the download's own writes
        // end: its bytes are not the device's.
        QTest::newRow("file grown by another writer")
            << "grow file"
            << "release" << QStringList {changed} << QStringList {"dl", "dl/b.jpg"};
        // The user's file of the same name keeps its own bytes while the held download fails.
        QTest::newRow("the user's file in its place")
            << "replace file"
            << "release" << QStringList {changed} << QStringList {"dl", "dl/b.jpg", "dl/held.fits"};
        // When the answer is cut, the cut is the error reported, and the user's file still stays.
        QTest::newRow("the user's file in its place, answer cut")
            << "replace file"
            << "cut" << QStringList {cut} << QStringList {"dl", "dl/b.jpg", "dl/held.fits"};
        // Cancelling fails the held file, b.jpg is never fetched, and the user's file stays.
        QTest::newRow("the user's file in its place, cancelled")
            << "replace file"
            << "cancel" << QStringList {"held.fits: Operation canceled"}
            << QStringList {"dl", "dl/held.fits"};
    }

    void localFileChangedInFlight()
    {
        QFETCH(QString, change);
        QFETCH(QString, end);
        QFETCH(QStringList, failures);
        QFETCH(QStringList, after);

        // held.fits sends 1000 of its 200000 bytes, then waits until the test releases it, cuts
        // it, or the run is cancelled.
        const QVariantList items {served(QStringLiteral("held.fits"), 200000),
                                  served(QStringLiteral("b.jpg"))};
        m_images->setBehaviour(QStringLiteral("/images/held.fits"),
                               {FakeImages::Behaviour::HoldAfter, 1000, {}});
        const QString folder = tmp(QStringLiteral("dl"));
        const QString held = folder + "/held.fits";
        const QByteArray users = "the user's own held.fits";

        ImageDownloader downloader;
        downloader.setDeviceAddress(QString::fromLatin1(kDevice));
        Recorder recorder(&downloader);
        // One warning per expected failure, from a download failing or a file not being created.
        for (qsizetype i = 0; i < failures.size(); ++i)
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression("^(Download failed for|Failed to create file:)"));
        downloader.startDownload(folder, items);
        // Changes are made only once the first 1000 bytes are on disk.
        QTRY_COMPARE(QFileInfo(held).size(), 1000);

        // The folder is removed while the downloader still holds the file inside it open.
        if (change == QLatin1String("remove folder") || change == QLatin1String("replace folder"))
            QVERIFY(QDir(folder).removeRecursively());
        if (change == QLatin1String("replace folder"))
            QVERIFY(QDir().mkpath(folder));
        if (change == QLatin1String("remove file") || change == QLatin1String("replace file"))
            QVERIFY(QFile::remove(held));
        if (change == QLatin1String("grow file")) {
            QFile file(held);
            // Append starts writing at the end, past the 1000 bytes the download has written.
            QVERIFY(file.open(QIODevice::Append));
            file.write(QByteArray(300000, 'x'));
        }
        if (change == QLatin1String("replace file")) {
            QFile file(held);
            // NewOnly proves the old file is gone; the user's file is a different file under the
            // same path.
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::NewOnly));
            file.write(users);
        }

        if (end == QLatin1String("release"))
            m_images->releaseHeld();
        else if (end == QLatin1String("cut"))
            m_images->cutHeld();
        else
            downloader.cancelDownload();
        QVERIFY(recorder.waitCompleted());

        QStringList failed;
        for (const QVariantList &failure : std::as_const(recorder.failed))
            failed.append(failure.at(0).toString() + ": " + failure.at(1).toString());
        QCOMPARE(failed, failures);
        // The run counts as successful exactly when no file failed.
        QCOMPARE(recorder.completed.at(0).at(0).toBool(), failures.isEmpty());
        QCOMPARE(recorder.completed.at(0).at(2).toInt(), failures.size());
        QCOMPARE(tree(tmp()), after);
        // A user's file in the held file's place keeps its bytes; otherwise a kept held.fits holds
        // all 200000 bytes.
        if (change == QLatin1String("replace file"))
            QCOMPARE(readFile(held), users);
        else if (after.contains(QStringLiteral("dl/held.fits")))
            QCOMPARE(readFile(held), content("held.fits", 200000));
    }

    void cancel()
    {
        // The middle file stalls after 100000 of its 500000 bytes.
        const QVariantList items {served(QStringLiteral("a.jpg")),
                                  served(QStringLiteral("b.jpg"), 500000),
                                  served(QStringLiteral("c.jpg"))};
        m_images->setBehaviour(QStringLiteral("/images/b.jpg"),
                               {FakeImages::Behaviour::StallAfter, 100000, {}});
        const QString folder = tmp(QStringLiteral("dl"));

        ImageDownloader downloader;
        downloader.setDeviceAddress(QString::fromLatin1(kDevice));
        Recorder recorder(&downloader);
        downloader.startDownload(folder, items);
        // What arrived of the stalled file is on the disk already.
        QTRY_COMPARE(QFileInfo(folder + "/b.jpg").size(), 100000);
        // The stalled file is the current one.
        QCOMPARE(downloader.currentFileName(), QStringLiteral("b.jpg"));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Download failed for \"b.jpg\""));
        // Cancelling reports synchronously: the log is complete as soon as the call returns, and
        // c.jpg was never started.
        downloader.cancelDownload();
        QCOMPARE(recorder.log,
                 (QStringList {"downloading 1", "progress a.jpg", "progress b.jpg", "failed b.jpg",
                               "downloading 0", "completed"}));
        // The cancelled file fails with the text Qt gives for a cancelled operation.
        QCOMPARE(recorder.failed.at(0), (QVariantList {"b.jpg", "Operation canceled"}));
        QCOMPARE(recorder.completed.at(0),
                 (QVariantList {false, 1, 1, QStringLiteral("Download cancelled by user")}));
        // The partial b.jpg is removed and a.jpg kept.
        QCOMPARE(tree(folder), QStringList {"a.jpg"});

        // A new run at once: the pause the cancelled run left behind must not
        // start a second file beside the new run's first.
        recorder.log.clear();
        // c.jpg now stalls after 10 bytes, so the new run stays on its first file.
        m_images->setBehaviour(QStringLiteral("/images/c.jpg"),
                               {FakeImages::Behaviour::StallAfter, 10, {}});
        downloader.startDownload(folder, {items.at(2), served(QStringLiteral("d.jpg"))});
        const QStringList firstOfTheNewRun {"/images/a.jpg", "/images/b.jpg", "/images/c.jpg"};
        // c.jpg is the first request of the new run.
        QTRY_COMPARE_WITH_TIMEOUT(m_images->requestedPaths(), firstOfTheNewRun, Waits::BoundMs);
        // Past the pause the cancelled run left behind, nothing else started.
        QTest::qWait(300);
        // d.jpg was not started beside c.jpg.
        QCOMPARE(m_images->requestedPaths(), firstOfTheNewRun);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Download failed for \"c.jpg\""));
        downloader.cancelDownload();
        // Gives a late request time to arrive before the requests are counted.
        QTest::qWait(250);
        QCOMPARE(recorder.log,
                 (QStringList {"downloading 1", "progress c.jpg", "failed c.jpg", "downloading 0",
                               "completed"}));
        // The spy holds both runs, so the second run's completion is the last entry: (false, 0,
        // 1).
        QCOMPARE(recorder.completed.last(),
                 (QVariantList {false, 0, 1, QStringLiteral("Download cancelled by user")}));
        // Three requests in all: a, b and c, never d.
        QCOMPARE(m_images->requests().size(), 3);
        // c.jpg's partial file is removed too.
        QCOMPARE(tree(folder), QStringList {"a.jpg"});
    }
};

VEXARO_NETNS_TEST_MAIN(tst_ImageDownloader)
#include "tst_imagedownloader.moc"
