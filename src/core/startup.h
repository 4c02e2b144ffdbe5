#pragma once

#include <QUrl>

// The main window document as the QML module ships it.
QUrl mainWindowUrl();

// True when an argument after the program name is exactly "--verbose" or "-v".
bool hasVerboseSwitch(int argc, char *argv[]);

// The whole life of the program: start-up, event loop, teardown. Returns the
// exit code. The URL is a parameter so a test build can point it elsewhere.
int runApplication(int argc, char *argv[], const QUrl &mainUrl = mainWindowUrl());
