#include "localpaths.h"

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

void LocalPaths::registerQmlType()
{
    qmlRegisterSingletonType<LocalPaths>(
        "VexaroTools", 1, 0, "LocalPaths",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new LocalPaths; });
}
