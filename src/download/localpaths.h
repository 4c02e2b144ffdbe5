#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

// Converts between the folder URLs of the platform's folder dialog and the
// local paths the image downloader stores. A file URL carries percent escapes
// ("%20", non-ASCII names), so only QUrl reads it into the right path; cutting
// "file://" off the text would keep the escapes.
class LocalPaths : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The local path of a file URL ("C:/Data/Astro" on Windows); any other
    // URL as its text.
    Q_INVOKABLE static QString fromUrl(const QUrl &url);
    // The file URL of a local path; empty for an empty path.
    Q_INVOKABLE static QUrl toUrl(const QString &path);
    // Where a folder dialog opens for `path`: the file URL of the nearest
    // folder at or above it that exists (a download folder is made only by
    // the first download); empty when there is none.
    Q_INVOKABLE static QUrl startFolder(const QString &path);

    // The folder a text typed by the user names, as a clean absolute path: a
    // leading "~" stands for the home folder ("~", "~/Astro"). Empty for an
    // empty text and for a relative path, which is refused: resolved
    // against the program's working directory it put files where the user
    // could not find them, and any other base would be a guess the user
    // cannot see.
    Q_INVOKABLE static QString typedFolder(const QString &text);

    // Publishes the singleton "LocalPaths" in the module "VexaroTools" 1.0.
    static void registerQmlType();
};
