#pragma once

#include <QObject>

// The colour scheme of the user interface.
class ThemeManager : public QObject
{
    Q_OBJECT

public:
    explicit ThemeManager(QObject *parent = nullptr);
};
