#include "logging.h"

#include <QDateTime>
#include <QString>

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

constexpr qint64 DayMs = 24 * 60 * 60 * 1000;
// Every UTC offset in use is a multiple of a quarter hour, and so is every
// change of one: an offset read once holds to the next quarter hour at least.
constexpr qint64 QuarterHourMs = 15 * 60 * 1000;

void putDigits(char *at, qint64 value, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        at[i] = char('0' + value % 10);
        value /= 10;
    }
}

} // namespace

QByteArray logTime(qint64 msecsSinceEpoch)
{
    // Asking the time zone for every line costs a failure burst (hundreds of
    // lines at once) a third of the GUI thread; each thread asks once per
    // quarter hour instead.
    thread_local qint64 offsetMs = 0;
    thread_local qint64 validFrom = 0;
    thread_local qint64 validUntil = 0;
    if (msecsSinceEpoch < validFrom || msecsSinceEpoch >= validUntil) {
        offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).offsetFromUtc()) * 1000;
        validFrom
            = msecsSinceEpoch - (msecsSinceEpoch % QuarterHourMs + QuarterHourMs) % QuarterHourMs;
        validUntil = validFrom + QuarterHourMs;
    }
    const qint64 ms = ((msecsSinceEpoch + offsetMs) % DayMs + DayMs) % DayMs;
    QByteArray time("hh:mm:ss.zzz");
    char *text = time.data();
    putDigits(text, ms / 3600000, 2);
    putDigits(text + 3, ms / 60000 % 60, 2);
    putDigits(text + 6, ms / 1000 % 60, 2);
    putDigits(text + 9, ms % 1000, 3);
    return time;
}

QByteArray formatLogLine(QtMsgType type, const QByteArray &time, const QMessageLogContext &context,
                         const QString &message)
{
    // Put together piece by piece, in one pass: a "%1" in the message or the
    // file name stays as it is.
    QByteArray line;
    line.reserve(message.size() + 64);
    line += '[';
    line += time;
    line += "] ";
    line += levelName(type);
    line += ": ";
    line += message.toUtf8();
    line += " (";
    if (context.file)
        line += context.file;
    line += ':';
    line += QByteArray::number(context.line);
    line += ", ";
    if (context.function)
        line += context.function;
    line += ")\n";
    return line;
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QByteArray line
        = formatLogLine(type, logTime(QDateTime::currentMSecsSinceEpoch()), context, message);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    if (type == QtFatalMsg)
        std::abort();
}
