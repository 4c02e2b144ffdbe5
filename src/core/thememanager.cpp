#include "thememanager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

ThemeManager::ThemeManager(QObject *parent)
    : QObject(parent)
    , m_settings(QStringLiteral("Vexaro"), QStringLiteral("Discovery"))
{
    loadSettings();
    // Palette changes are delivered to the application object, so the
    // application must exist before the theme manager.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
    if (m_isAutoTheme)
        updateFromSystemTheme();
}

void ThemeManager::setIsDarkTheme(bool dark)
{
    if (dark == m_isDarkTheme)
        return;
    m_isDarkTheme = dark;
    // Any choice by the user ends following the system, for this and later runs.
    m_isAutoTheme = false;
    saveSettings();
    emit isDarkThemeChanged();
    emit isAutoThemeChanged();
    emit themeChanged();
}

void ThemeManager::toggleTheme()
{
    setIsDarkTheme(!m_isDarkTheme);
}

void ThemeManager::onSystemThemeChanged()
{
    if (m_isAutoTheme)
        updateFromSystemTheme();
}

bool ThemeManager::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application object sees the events of every object;
    // only the application's own palette change concerns the theme.
    if (watched == QCoreApplication::instance()
        && event->type() == QEvent::ApplicationPaletteChange)
        onSystemThemeChanged();
    return QObject::eventFilter(watched, event);
}

void ThemeManager::loadSettings()
{
    m_isAutoTheme = m_settings.value(QStringLiteral("isAutoTheme"), true).toBool();
    m_isDarkTheme = m_settings.value(QStringLiteral("isDarkTheme"), false).toBool();
}

void ThemeManager::saveSettings()
{
    m_settings.setValue(QStringLiteral("isAutoTheme"), m_isAutoTheme);
    m_settings.setValue(QStringLiteral("isDarkTheme"), m_isDarkTheme);
}

bool ThemeManager::systemPrefersDark() const
{
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness()
        < palette.color(QPalette::WindowText).lightness();
}

void ThemeManager::updateFromSystemTheme()
{
    const bool dark = systemPrefersDark();
    if (dark == m_isDarkTheme)
        return;
    // Following the system is not a choice of the user: nothing is stored.
    m_isDarkTheme = dark;
    emit isDarkThemeChanged();
    emit themeChanged();
}

QColor ThemeManager::pick(const char *dark, const char *light) const
{
    return QColor(QLatin1String(m_isDarkTheme ? dark : light));
}

QColor ThemeManager::backgroundColor() const
{
    return pick("#1a1a1a", "#f5f6fa");
}

QColor ThemeManager::surfaceColor() const
{
    return pick("#2d3748", "#ffffff");
}

QColor ThemeManager::primaryColor() const
{
    return pick("#ff6600", "#ff6600");
}

QColor ThemeManager::onPrimaryColor() const
{
    return pick("#ffffff", "#ffffff");
}

QColor ThemeManager::secondaryColor() const
{
    return pick("#0098cc", "#0098cc");
}

QColor ThemeManager::dangerColor() const
{
    return pick("#cf021b", "#cf021b");
}

QColor ThemeManager::textColor() const
{
    return pick("#e2e8f0", "#2c3e50");
}

QColor ThemeManager::secondaryTextColor() const
{
    return pick("#9ca3af", "#6b7280");
}

QColor ThemeManager::borderColor() const
{
    return pick("#4b5563", "#e5e7eb");
}

QColor ThemeManager::statusBarColor() const
{
    return pick("#374151", "#f8f9ff");
}
