// The pages' own requests (qml/components/DeviceHttp.js names them by these
// entries' names). The bounds follow what each page shows or keeps:
//   - a version, a name or a date is drawn on one line: 255 characters
//     hold every real one (a file name has at most 255 bytes) and cost the
//     window nothing to lay out;
//   - a change line or a device's message is a sentence or a paragraph:
//     1,000 and 2,000 characters;
//   - what goes back to the device, or to the device's pictures, is kept
//     whole: an image's id and addresses, a file's or a folder's path;
//   - a list the page shows all of is cut where no real device comes near
//     it, one it shows a few of at the few it shows;
//   - the count of every list whose cut a page reports is kept always, so
//     that no number of other cuts ahead of it can hide it;
//   - the fields a page reads are kept first in an object cut, so that a
//     device's extra keys cannot push them out: those of the sample, and
//     `fields`, the ones an ordinary answer may leave out (alternatives);
//     where the page reads a text, a list or an object is none: the
//     sample's texts, and `texts`, the alternatives;
//   - a reading keeps in all what the page shows of the largest real
//     answer, and no more (AnswerBounds::budget): the default, 256 lists
//     and objects, 4,096 items and 256 Ki characters, holds every answer
//     but the change logs (50 versions of 50 changes), the video folders
//     (199 of them) and a folder's 5,000 capture files; the image list's
//     images are bounded one by one, and all together, as they are handed
//     to the gallery.
#include "requesttable.h"

namespace {

// The page's answers are read as its script parser read them: a bare value
// is an answer.
AnswerBounds pageBounds(int items, int text)
{
    AnswerBounds bounds;
    bounds.items = items;
    bounds.text = text;
    bounds.bareValues = true;
    return bounds;
}

// A folder listing's capture files (".ser"), which are all the video
// browser shows, kept first: a folder of thousands of other files must not
// push them out. Counts the capture files.
std::unique_ptr<AnswerChoice> captureFilesFirst(const QJsonObject &, qsizetype max)
{
    return wantedFirst(max, true, [](const QJsonValue &item) {
        const QJsonObject entry = item.toObject();
        // The name the page reads: the first of these that is set.
        QJsonValue name = entry.value(QStringLiteral("file"));
        for (const char *key : {"name", "filename"}) {
            if (name.isUndefined() || name.isNull() || name == QJsonValue(false)
                || name == QJsonValue(QString()))
                name = entry.value(QLatin1String(key));
        }
        return name.isString()
            && name.toString().endsWith(QLatin1String(".ser"), Qt::CaseInsensitive);
    });
}

constexpr int Line = 255;
constexpr int ChangeLine = 1000;
constexpr int Message = 2000;

QList<RequestEntry> makePageEntries()
{
    QList<RequestEntry> entries;

    // The system versions the device keeps. The dialog offers 50 of them:
    // those nearest the running one, whatever the device's order.
    RequestEntry subvolumes;
    subvolumes.name = QStringLiteral("rollback.subvolumes");
    subvolumes.path = QStringLiteral("/api/software/delta/subvolumes");
    subvolumes.bounds = pageBounds(20, Line);
    subvolumes.bounds.rules = {
        AnswerRule::at(QStringLiteral("/payload/subvolumes"))
            .items(50)
            .chosenBy(nearestSystemVersions)
            .countAlways(),
    };
    subvolumes.sample = R"({"result": true, "payload": {"active_version": "2.1.0",
        "subvolumes": ["@system-2.0.0", "@home", "@system-2.1.0"]}})";
    entries.append(subvolumes);

    // The change logs, keyed by version, wrapped in "payload" or not. The
    // dialog names the versions it offers (and the wrapping), which are
    // kept first; each version's 50 first changes.
    RequestEntry changelogs;
    changelogs.name = QStringLiteral("rollback.changelogs");
    changelogs.path = QStringLiteral("/api/software/delta/changelogs");
    changelogs.bounds = pageBounds(20, Line);
    changelogs.bounds.fields = {"releaseDate"};
    // Unwrapped, a version's fields are one step nearer the top.
    changelogs.bounds.texts = {"/*/release_title", "/*/release_date", "/*/releaseDate",
                               "/*/*/releaseDate", "/*/changelog/*"};
    // 60 versions of 50 changes of 1,000 characters, each in an object.
    changelogs.bounds.budget = {256, 8192, 60 * 50 * ChangeLine + 64 * 1024};
    changelogs.bounds.rules = {
        AnswerRule::at(QString()).items(60).namedKeysFirst(),
        AnswerRule::at(QStringLiteral("/payload")).items(60).namedKeysFirst(),
        AnswerRule::at(QStringLiteral("/payload/*/changelog"))
            .items(50)
            .text(ChangeLine)
            .countAlways(),
        AnswerRule::at(QStringLiteral("/*/changelog")).items(50).text(ChangeLine).countAlways(),
    };
    changelogs.sample = R"({"result": true, "payload": {"2.1.0": {"release_title": "Spring",
        "release_date": "2024-03-01", "changelog": ["**Faster** focus", "New filters"]}}})";
    entries.append(changelogs);

    // The image list, which the gallery shows whole: it grows with what the
    // device holds (some 380 bytes an image, so that its 32 MiB cap holds
    // about 88,000); 100,000 is past every list the cap lets through but
    // one of empty entries. Each image's metadata holds a dozen values.
    RequestEntry images;
    images.name = QStringLiteral("gallery.images");
    images.port = 3000;
    images.path = QStringLiteral("/images");
    images.bounds = pageBounds(20, Line);
    images.bounds.maxBytes = 32 * 1024 * 1024;
    images.bounds.rules = {
        AnswerRule::at(QStringLiteral("/data")).items(100000).countAlways(),
        AnswerRule::at(QStringLiteral("/data/*/metadata")).items(50),
        AnswerRule::at(QStringLiteral("/data/*/metadata/uuid")).whole(),
        AnswerRule::at(QStringLiteral("/data/*/src")).whole(),
        AnswerRule::at(QStringLiteral("/data/*/raw")).whole(),
        AnswerRule::at(QStringLiteral("/data/*/thumbnail")).whole(),
    };
    images.imageListAt = QStringLiteral("/data");
    // An image is an object and its metadata; its texts are its id, its
    // three addresses (each at most ImageList::MaxText where the list
    // keeps it) and a dozen lines. All 100,000 together hold what the 32 MiB
    // answer can.
    images.bounds.sinkItem = {8, 128, 64 * 1024};
    images.bounds.sinkTotal = {3 * 100000, 30 * 100000, 32 * 1024 * 1024};
    images.sample = R"({"success": true, "data": [{"metadata": {"uuid": "a1b2",
        "filename": "M31_Light_001.fits", "filesize": 16777216, "frame": "Light",
        "xbinning": 1, "ybinning": 1, "date-obs": "2024-03-01T21:04:05.123",
        "filter": "L", "exptime": 30, "ccd-temp": -10.5},
        "src": "http://vexaro.local:3000/images/a1b2/src",
        "raw": "http://vexaro.local:3000/images/a1b2/raw",
        "thumbnail": "http://vexaro.local:3000/images/a1b2/thumbnail"}]})";
    entries.append(images);

    RequestEntry storage;
    storage.name = QStringLiteral("gallery.storage");
    storage.path = QStringLiteral("/api/info/disk-utilization");
    storage.bounds = pageBounds(20, Line);
    storage.sample = R"({"result": true, "payload": {"total": "64000000000", "used": "1000000"}})";
    entries.append(storage);

    RequestEntry deleteImages;
    deleteImages.name = QStringLiteral("gallery.deleteImages");
    deleteImages.method = "POST";
    deleteImages.port = 3000;
    deleteImages.path = QStringLiteral("/images/bulk-delete");
    deleteImages.answers = RequestEntry::Answers::Each;
    deleteImages.bounds = pageBounds(20, Message);
    deleteImages.sample = R"({"success": false, "message": "The disk is read-only"})";
    entries.append(deleteImages);

    RequestEntry deleteImage = deleteImages;
    deleteImage.name = QStringLiteral("gallery.deleteImage");
    deleteImage.method = "DELETE";
    deleteImage.path = QStringLiteral("/images/*");
    entries.append(deleteImage);

    // A folder's sub-folders, where the video browser's walk goes next, a
    // request each: the walk visits 200 folders at most, the folder itself
    // and 199 below it.
    RequestEntry folders;
    folders.name = QStringLiteral("videos.folders");
    folders.method = "POST";
    folders.path = QStringLiteral("/api/info/directoryfolders");
    folders.bounds = pageBounds(20, Line);
    folders.bounds.fields = {"folder", "fullpath"};
    folders.bounds.budget = {512, 8192, 2 * 1024 * 1024};
    folders.bounds.rules = {
        AnswerRule::at(QStringLiteral("/folders")).items(199).countAlways(),
        // Each is joined into the path of the next request.
        AnswerRule::at(QStringLiteral("/folders/*/path")).whole(),
        AnswerRule::at(QStringLiteral("/folders/*/fullpath")).whole(),
        AnswerRule::at(QStringLiteral("/folders/*/name")).whole(),
        AnswerRule::at(QStringLiteral("/folders/*/folder")).whole(),
    };
    folders.sample = R"({"result": true, "folders": [{"name": "2024-03-01",
        "path": "/home/vexaro/Videos/2024-03-01"}]})";
    entries.append(folders);

    // One folder's files, of which the browser shows the capture files:
    // they are kept first, 5,000 of them, as many as the walk keeps in all
    // (a night's captures are a few hundred).
    RequestEntry files;
    files.name = QStringLiteral("videos.files");
    files.method = "POST";
    files.path = QStringLiteral("/api/info/directory");
    files.bounds = pageBounds(20, Line);
    files.bounds.fields = {"name", "filename", "fullpath", "size", "message"};
    files.bounds.texts = {"/files/*/name", "/files/*/filename", "/files/*/fullpath", "/message"};
    // Each file an object with its stat object (a file system's own has a
    // dozen fields) and a few fields.
    files.bounds.budget = {2 * 5000 + 256, 128 * 1024, 4 * 1024 * 1024};
    files.bounds.rules = {
        AnswerRule::at(QStringLiteral("/files"))
            .items(5000)
            .chosenBy(captureFilesFirst)
            .countAlways(),
        AnswerRule::at(QStringLiteral("/files/*/path")).whole(),
        AnswerRule::at(QStringLiteral("/files/*/fullpath")).whole(),
        AnswerRule::at(QStringLiteral("/message")).text(Message),
    };
    files.sample = R"({"result": true, "files": [{"file": "jupiter_0001.ser",
        "path": "/home/vexaro/Videos/jupiter_0001.ser", "stat": {"st_size": 104857600,
        "st_mtime": 1709326800}}]})";
    entries.append(files);

    RequestEntry deleteFile;
    deleteFile.name = QStringLiteral("videos.deleteFile");
    deleteFile.method = "POST";
    deleteFile.path = QStringLiteral("/api/system/deletefile");
    deleteFile.answers = RequestEntry::Answers::Each;
    deleteFile.bounds = pageBounds(20, Message);
    deleteFile.bounds.fields = {"success"};
    deleteFile.sample = R"({"result": true})";
    entries.append(deleteFile);

    return entries;
}

} // namespace

const QList<RequestEntry> &pageRequestEntries()
{
    static const QList<RequestEntry> entries = withSampleFields(makePageEntries());
    return entries;
}
