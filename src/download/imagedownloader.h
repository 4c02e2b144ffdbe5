#pragma once

#include <QObject>

// Fetches the images the user selected in the gallery into a local folder.
class ImageDownloader : public QObject
{
    Q_OBJECT

public:
    explicit ImageDownloader(QObject *parent = nullptr);
};
