/*
 * Reads the dark and auto flags from the per-user store on construction. While auto is set,
 * palette changes caught by the application-wide event filter recompute the dark flag from the
 * system palette without storing it. An explicit choice stores both flags and stops following the
 * system. Every colour getter reads only the dark flag, so one themeChanged signal refreshes all
 * colour bindings.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QSettings>
#include <QtQml/qqmlregistration.h>

// The colour scheme of the user interface: dark or light, either following
// the system palette or fixed by the user and remembered between runs.
class ThemeManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isDarkTheme READ isDarkTheme WRITE setIsDarkTheme NOTIFY isDarkThemeChanged)
    Q_PROPERTY(bool isAutoTheme READ isAutoTheme NOTIFY isAutoThemeChanged)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor NOTIFY themeChanged)
    Q_PROPERTY(QColor surfaceColor READ surfaceColor NOTIFY themeChanged)
    Q_PROPERTY(QColor primaryColor READ primaryColor NOTIFY themeChanged)
    Q_PROPERTY(QColor onPrimaryColor READ onPrimaryColor NOTIFY themeChanged)
    Q_PROPERTY(QColor secondaryColor READ secondaryColor NOTIFY themeChanged)
    Q_PROPERTY(QColor dangerColor READ dangerColor NOTIFY themeChanged)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY themeChanged)
    Q_PROPERTY(QColor secondaryTextColor READ secondaryTextColor NOTIFY themeChanged)
    Q_PROPERTY(QColor borderColor READ borderColor NOTIFY themeChanged)
    Q_PROPERTY(QColor statusBarColor READ statusBarColor NOTIFY themeChanged)

public:
    explicit ThemeManager(QObject *parent = nullptr);

    bool isDarkTheme() const { return m_isDarkTheme; }
    // Read-only from QML: setIsDarkTheme clears it only when the value really changes, since
    // passing the current value returns early.
    bool isAutoTheme() const { return m_isAutoTheme; }
    void setIsDarkTheme(bool dark);

    // Primary, onPrimary, secondary and danger give the same colour in both themes.
    QColor backgroundColor() const;
    QColor surfaceColor() const;
    QColor primaryColor() const;
    QColor onPrimaryColor() const;
    QColor secondaryColor() const;
    QColor dangerColor() const;
    QColor textColor() const;
    QColor secondaryTextColor() const;
    QColor borderColor() const;
    QColor statusBarColor() const;

    // Always returns the base result, so no event is swallowed.
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void isDarkThemeChanged();
    void isAutoThemeChanged();
    void themeChanged();

public slots:
    void toggleTheme();

private slots:
    void onSystemThemeChanged();

private:
    void loadSettings();
    void saveSettings();
    // Dark when the window colour is less light than its text, e.g. a window of lightness 26 under
    // text of 226.
    bool systemPrefersDark() const;
    void updateFromSystemTheme();

    QColor pick(const char *dark, const char *light) const;

    // Both defaults are overwritten from the store in the constructor; the store's own defaults
    // match them.
    bool m_isDarkTheme = false;
    bool m_isAutoTheme = true;
    QSettings m_settings;
};
