#pragma once

#include <QtGlobal>

class QMessageLogContext;
class QString;

// Writes every message of the process as one line on standard error:
// "[hh:mm:ss.zzz] LEVEL: message (file:line, function)". A fatal message
// aborts the process once its line is out.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Builds the line messageHandler writes, without the time lookup, so the
// format can be checked on its own.
QString formatLogLine(QtMsgType type, const QString &time, const QMessageLogContext &context,
                      const QString &message);
