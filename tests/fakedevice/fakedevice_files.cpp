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
// State key "deleteReplies": an object from a file's full path to the answer
// its deletion gets instead of the normal one, {"status", "body" (sent as
// it stands), "delete" (bool: whether the file goes all the same)}.
#include "fakedevice.h"

#include <QJsonArray>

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
    const auto tree = [this] {
        if (!state.contains(VideoFolders))
            state.insert(VideoFolders,
                         defaultVideoFolders(state.value(QStringLiteral("hostname")).toString()));
        return state.value(VideoFolders).toObject();
    };

    setRoute(ManagementPort, "POST", QStringLiteral("/api/info/directoryfolders"),
             [tree, refused](const RecordedRequest &request) {
                 const QJsonObject folders = tree();
                 const QString folder = requestedPath(request);
                 if (const auto answer = refused(folder))
                     return *answer;
                 if (!folders.contains(folder))
                     return refusal(QStringLiteral("No such directory"));
                 return FakeReply::json(
                     QJsonObject {{QStringLiteral("result"), true},
                                  {QStringLiteral("folders"), subFolders(folders, folder)}});
             });

    setRoute(
        ManagementPort, "POST", QStringLiteral("/api/info/directory"),
        [tree, refused](const RecordedRequest &request) {
            const QJsonObject folders = tree();
            const QString folder = requestedPath(request);
            if (const auto answer = refused(folder))
                return *answer;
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
