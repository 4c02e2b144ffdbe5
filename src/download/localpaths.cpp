/*
 * Converts between folder dialog URLs, stored local paths and text the user types, and publishes
 * these static helpers to QML as one singleton; none of them keeps state between calls.
 */
#include "localpaths.h"

#include <QDir>
#include <QFileInfo>
#include <QtQml>

QString LocalPaths::fromUrl(const QUrl &url)
{
    if (url.isLocalFile())
        return url.toLocalFile();
    return url.toString();
}

QUrl LocalPaths::toUrl(const QString &path)
{
    if (path.isEmpty())
        return {};
    return QUrl::fromLocalFile(path);
}

QUrl LocalPaths::startFolder(const QString &path)
{
    if (path.isEmpty())
        return {};
    QString folder = QDir::cleanPath(QDir(path).absolutePath());
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            return {};
        folder = parent;
    }
    return QUrl::fromLocalFile(folder);
}

QString LocalPaths::typedFolder(const QString &text)
{
    QString path = text.trimmed();
    if (path == QLatin1String("~"))
        path = QDir::homePath();
    else if (path.startsWith(QLatin1String("~/")) || path.startsWith(QLatin1String("~\\")))
        path = QDir::homePath() + path.mid(1);
    if (path.isEmpty() || QDir::isRelativePath(path))
        return {};
    return QDir::cleanPath(path);
}

void LocalPaths::registerQmlType()
{
    qmlRegisterSingletonType<LocalPaths>(
        "VexaroTools", 1, 0, "LocalPaths",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new LocalPaths; });
}
