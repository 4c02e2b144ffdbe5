#pragma once

#include <QUrl>

// The main window document as the QML module ships it.
QUrl mainWindowUrl();

// True when an argument after the program name is exactly "--verbose" or "-v".
bool hasVerboseSwitch(int argc, char *argv[]);

// Raises the process's soft limit of open descriptors to its hard limit. A
// legal subnet scan of a /23 holds about 2,040 connections at once, past the
// usual soft limit of 1,024. Does nothing where the platform has no such
// limit.
void raiseDescriptorLimit();

// The whole life of the program: start-up, event loop, teardown. Returns the
// exit code. The URL is a parameter so a test build can point it elsewhere.
int runApplication(int argc, char *argv[], const QUrl &mainUrl = mainWindowUrl());
