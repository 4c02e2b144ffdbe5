#include "logging.h"

#include <QDateTime>
#include <QString>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

namespace {

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "DEBUG";
    case QtInfoMsg:
        return "INFO";
    case QtWarningMsg:
        return "WARNING";
    case QtCriticalMsg:
        return "CRITICAL";
    case QtFatalMsg:
        return "FATAL";
    }
    return "DEBUG";
}

} // namespace

QString formatLogLine(QtMsgType type, const QString &time, const QMessageLogContext &context,
                      const QString &message)
{
    // Multi-argument arg() fills every placeholder in one pass, so a "%1" in
    // the message or the file name is never substituted again.
    const QString format = QStringLiteral("[%1] ") + QLatin1String(levelName(type))
        + QStringLiteral(": %2 (%3:%4, %5)\n");
    return format.arg(time, message, context.file ? QString::fromUtf8(context.file) : QString(),
                      QString::number(context.line),
                      context.function ? QString::fromUtf8(context.function) : QString());
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString time = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"));
    {
        QTextStream err(stderr);
        err.setEncoding(QStringConverter::Utf8);
        err << formatLogLine(type, time, context, message);
        err.flush();
    }
    if (type == QtFatalMsg)
        std::abort();
}
