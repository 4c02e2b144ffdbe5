#include "imagedownloader.h"

ImageDownloader::ImageDownloader(QObject *parent)
    : QObject(parent)
{
}
