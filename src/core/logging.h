#pragma once

#include <QtGlobal>

class QByteArray;
class QMessageLogContext;
class QString;

// Writes every message of the process as one line on standard error:
// "[hh:mm:ss.zzz] LEVEL: message (file:line, function)". A fatal message
// aborts the process once its line is out.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Builds the line messageHandler writes (UTF-8), without the time lookup, so
// the format can be checked on its own.
QByteArray formatLogLine(QtMsgType type, const QByteArray &time, const QMessageLogContext &context,
                         const QString &message);

// The local time of day of a moment, as the log line gives it: "hh:mm:ss.zzz".
QByteArray logTime(qint64 msecsSinceEpoch);
