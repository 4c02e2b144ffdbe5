#include "thememanager.h"

ThemeManager::ThemeManager(QObject *parent)
    : QObject(parent)
{
}
