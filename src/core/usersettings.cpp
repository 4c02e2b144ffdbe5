/*
 * Gives QML one checked value from the per-user store, read afresh at each call.
 */
#include "usersettings.h"

#include <QSettings>
#include <QtQml>
#include <QUrl>

QString UserSettings::directEthernetHelpVideoUrl() const
{
    const QSettings settings(QStringLiteral("Vexaro"), QStringLiteral("Discovery"));
    const QString value
        = settings.value(QStringLiteral("directEthernetHelpVideoUrl")).toString().trimmed();
    const QUrl url(value, QUrl::TolerantMode);
    // QUrl gives the scheme in lower case.
    const bool web
        = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    // "mailto:x" fails the scheme test and "https:" alone has no host; each gives an empty string.
    if (!url.isValid() || !web || url.host().isEmpty())
        return QString();
    return url.toString(QUrl::FullyEncoded);
}

void UserSettings::registerQmlType()
{
    // The engine takes ownership of the object the factory returns.
    qmlRegisterSingletonType<UserSettings>(
        "VexaroTools", 1, 0, "UserSettings",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new UserSettings; });
}
