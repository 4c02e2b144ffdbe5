// The fake device's file services: the sub-folders of a folder, a folder's
// listing with sizes, and the deletion of a file.
//
// State key "videoFolders": an object from a folder's full path to the list
// of its files, each {"name", "size"}. A folder's sub-folders are the other
// keys one level below it. Missing, it is made on first use under
// "/home/<hostname>/Videos" (defaultVideoFolders) and kept, so deletions
// change what later listings show. Tests may set their own tree.
//
// State key "refusedFolders": an object from a folder's full path to the
// message with which both its services refuse it, as a device does a folder
// it may not read ({"result": false, "message": ...}).
//
// State key "folderFlood": {"root", "folders", "files", "captureEvery"}: the
// folder "root" has `folders` sub-folders (f000001, ...), given by name, and
// it and each of them list `files` names (c0000001.ser, ...) without paths
// or sizes, every `captureEvery`-th a capture file and the others not (0:
// none is). More than any page can keep, in answers under the cap on one.
// It stands beside "videoFolders", and takes precedence.
//
// State key "deleteReplies": an object from a file's full path to the answer
// its deletion gets instead of the normal one, {"status", "body" (sent as
// it stands), "delete" (bool: whether the file goes all the same)}.
#include "fakedevice.h"

#include <QJsonArray>

#include <memory>
#include <optional>

namespace {

const QString VideoFolders = QStringLiteral("videoFolders");

QJsonObject file(const QString &name, qint64 size)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("size"), size}};
}

QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString lastSegment(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString requestedPath(const RecordedRequest &request)
{
    QString path = request.json().value(QStringLiteral("directory")).toString();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QJsonArray subFolders(const QJsonObject &tree, const QString &folder)
{
    QJsonArray folders;
    for (auto it = tree.begin(); it != tree.end(); ++it) {
        if (it.key() != folder && parentOf(it.key()) == folder)
            folders.append(QJsonObject {{QStringLiteral("name"), lastSegment(it.key())},
                                        {QStringLiteral("path"), it.key()}});
    }
    return folders;
}

FakeReply refusal(const QString &message)
{
    return FakeReply::json(
        QJsonObject {{QStringLiteral("result"), false}, {QStringLiteral("message"), message}});
}

// The flooded folder or one of its sub-folders.
bool inFlood(const QJsonObject &flood, const QString &folder)
{
    const QString root = flood.value(QStringLiteral("root")).toString();
    return !root.isEmpty()
        && (folder == root
            || (parentOf(folder) == root && lastSegment(folder).startsWith(QLatin1Char('f'))));
}

// Written as bytes: a QJsonArray of 150,000 entries would cost the fake,
// which shares its thread with the code under test, far more than sending.
QByteArray floodFolders(const QJsonObject &flood)
{
    const int count = flood.value(QStringLiteral("folders")).toInt();
    QByteArray body = "{\"result\":true,\"folders\":[";
    for (int n = 1; n <= count; ++n) {
        if (n > 1)
            body += ',';
        body += "{\"name\":\"f" + QByteArray::number(n).rightJustified(6, '0') + "\"}";
    }
    return body + "]}";
}

QByteArray floodListing(const QJsonObject &flood)
{
    const int count = flood.value(QStringLiteral("files")).toInt();
    const int every = flood.value(QStringLiteral("captureEvery")).toInt();
    QByteArray body = "{\"result\":true,\"files\":[";
    for (int n = 1; n <= count; ++n) {
        if (n > 1)
            body += ',';
        body += "{\"file\":\"c" + QByteArray::number(n).rightJustified(7, '0')
            + (every > 0 && n % every == 0 ? ".ser" : ".txt") + "\"}";
    }
    return body + "]}";
}

QJsonObject defaultVideoFolders(const QString &hostname)
{
    const QString root = QStringLiteral("/home/%1/Videos").arg(hostname);
    const qint64 mebibyte = 1024 * 1024;
    return {
        {root,
         QJsonArray {file(QStringLiteral("jupiter_2024-03-01.ser"), 250 * mebibyte),
                     file(QStringLiteral("Saturn.SER"), 1536),
                     file(QStringLiteral("notes.txt"), 812)}},
        {root + QStringLiteral("/night1"),
         QJsonArray {file(QStringLiteral("m42.ser"), 5 * mebibyte / 2),
                     file(QStringLiteral("m42.ser.bak"), 1024)}},
        {root + QStringLiteral("/night2"), QJsonArray {}},
        // Two levels down: never listed by a walk of the root.
        {root + QStringLiteral("/night1/deep"),
         QJsonArray {file(QStringLiteral("deep.ser"), 4096)}},
    };
}

} // namespace

void FakeDevice::installFileRoutes()
{
    // The refusal of a folder the test made unreadable, or none.
    const auto refused = [this](const QString &folder) -> std::optional<FakeReply> {
        const QJsonValue message
            = state.value(QStringLiteral("refusedFolders")).toObject().value(folder);
        if (message.isUndefined())
            return std::nullopt;
        return refusal(message.toString());
    };
    // The flood's answers, made once for the flood they were made for.
    struct FloodAnswers
    {
        QJsonObject flood;
        QByteArray folders;
        QByteArray listing;
    };
    const auto floodAnswers = [this, made = std::make_shared<FloodAnswers>()] {
        const QJsonObject flood = state.value(QStringLiteral("folderFlood")).toObject();
        if (flood != made->flood)
            *made = {flood, floodFolders(flood), floodListing(flood)};
        return made;
    };
    const auto tree = [this] {
        if (!state.contains(VideoFolders))
            state.insert(VideoFolders,
                         defaultVideoFolders(state.value(QStringLiteral("hostname")).toString()));
        return state.value(VideoFolders).toObject();
    };

    setRoute(ManagementPort, "POST", QStringLiteral("/api/info/directoryfolders"),
             [tree, refused, floodAnswers](const RecordedRequest &request) {
                 const QJsonObject folders = tree();
                 const QString folder = requestedPath(request);
                 if (const auto answer = refused(folder))
                     return *answer;
                 if (const auto flood = floodAnswers(); inFlood(flood->flood, folder))
                     return folder == flood->flood.value(QStringLiteral("root")).toString()
                         ? FakeReply(200, flood->folders)
                         : FakeReply::json(
                             QJsonObject {{QStringLiteral("result"), true},
                                          {QStringLiteral("folders"), QJsonArray {}}});
                 if (!folders.contains(folder))
                     return refusal(QStringLiteral("No such directory"));
                 return FakeReply::json(
                     QJsonObject {{QStringLiteral("result"), true},
                                  {QStringLiteral("folders"), subFolders(folders, folder)}});
             });

    setRoute(
        ManagementPort, "POST", QStringLiteral("/api/info/directory"),
        [tree, refused, floodAnswers](const RecordedRequest &request) {
            const QJsonObject folders = tree();
            const QString folder = requestedPath(request);
            if (const auto answer = refused(folder))
                return *answer;
            if (const auto flood = floodAnswers(); inFlood(flood->flood, folder))
                return FakeReply(200, flood->listing);
            if (!folders.contains(folder))
                return refusal(QStringLiteral("No such directory"));
            const bool stat = request.json().value(QStringLiteral("stat")).toBool();
            const auto entry = [stat](const QString &name, const QString &path, qint64 size) {
                QJsonObject entry {{QStringLiteral("file"), name}, {QStringLiteral("path"), path}};
                if (stat)
                    entry.insert(QStringLiteral("stat"),
                                 QJsonObject {{QStringLiteral("st_size"), size}});
                return entry;
            };
            // Sub-folders come first, as a directory listing gives them.
            QJsonArray files;
            for (const QJsonValue &sub : subFolders(folders, folder)) {
                const QJsonObject object = sub.toObject();
                files.append(entry(object.value(QStringLiteral("name")).toString(),
                                   object.value(QStringLiteral("path")).toString(), 4096));
            }
            for (const QJsonValue &value : folders.value(folder).toArray()) {
                const QJsonObject object = value.toObject();
                const QString name = object.value(QStringLiteral("name")).toString();
                files.append(entry(name, folder + QLatin1Char('/') + name,
                                   object.value(QStringLiteral("size")).toInteger()));
            }
            return FakeReply::json(
                QJsonObject {{QStringLiteral("result"), true}, {QStringLiteral("files"), files}});
        });

    setRoute(
        ManagementPort, "POST", QStringLiteral("/api/system/deletefile"),
        [this, tree](const RecordedRequest &request) {
            QJsonObject folders = tree();
            const QString path = requestedPath(request);
            const auto remove = [&] {
                const QString folder = parentOf(path);
                QJsonArray files = folders.value(folder).toArray();
                for (qsizetype i = 0; i < files.size(); ++i) {
                    if (files.at(i).toObject().value(QStringLiteral("name")).toString()
                        == lastSegment(path)) {
                        files.removeAt(i);
                        folders.insert(folder, files);
                        state.insert(VideoFolders, folders);
                        return true;
                    }
                }
                return false;
            };
            const QJsonObject scripted
                = state.value(QStringLiteral("deleteReplies")).toObject().value(path).toObject();
            if (!scripted.isEmpty()) {
                if (scripted.value(QStringLiteral("delete")).toBool())
                    remove();
                return FakeReply {scripted.value(QStringLiteral("status")).toInt(200),
                                  scripted.value(QStringLiteral("body")).toString().toUtf8(),
                                  "application/json"};
            }
            if (remove())
                return FakeReply::json(QJsonObject {{QStringLiteral("result"), true}});
            return refusal(QStringLiteral("No such file"));
        });
}
