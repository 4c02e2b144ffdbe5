/*
 * Tests the log helpers from core/logging.h and the switch parser from core/startup.h by calling
 * them directly, without starting the program. The format rows build a QMessageLogContext by hand,
 * pass a fixed time to formatLogLine and compare the exact bytes. The time rows set TZ and then
 * run logTime on a new thread. The switch rows build a C-style argv and ask hasVerboseSwitch
 * whether it holds the switch.
 */
#include "core/logging.h"
#include "core/startup.h"

#include <QtTest>

class tst_Logging : public QObject
{
    Q_OBJECT

private slots:
    void lineFormat_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("line");
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");

        QTest::newRow("own warning, no context")
            << int(QtWarningMsg) << QByteArray() << 0 << QByteArray()
            << QStringLiteral("Device offline")
            << QStringLiteral("[14:03:07.045] WARNING: Device offline (:0, )\n");
        QTest::newRow("debug with context")
            << int(QtDebugMsg) << QByteArray("a.cpp") << 12 << QByteArray("void f()")
            << QStringLiteral("x")
            << QStringLiteral("[14:03:07.045] DEBUG: x (a.cpp:12, void f())\n");
        QTest::newRow("info") << int(QtInfoMsg) << QByteArray() << 0 << QByteArray()
                              << QStringLiteral("i")
                              << QStringLiteral("[14:03:07.045] INFO: i (:0, )\n");
        QTest::newRow("critical") << int(QtCriticalMsg) << QByteArray() << 0 << QByteArray()
                                  << QStringLiteral("c")
                                  << QStringLiteral("[14:03:07.045] CRITICAL: c (:0, )\n");
        // Percent signs in the message, file and function all reach the line unchanged; none of
        // them is filled in as an argument marker.
        QTest::newRow("placeholders stay")
            << int(QtWarningMsg) << QByteArray("%1.cpp") << 3 << QByteArray("%5")
            << QStringLiteral("%1 and %2")
            << QStringLiteral("[14:03:07.045] WARNING: %1 and %2 (%1.cpp:3, %5)\n");
    }

    void lineFormat()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, file);
        QFETCH(int, line);
        QFETCH(QByteArray, function);
        QFETCH(QString, message);
        QFETCH(QString, expected);

        // Empty columns become null pointers, which is the context a message gets when it carries
        // no source information.
        const QMessageLogContext context(file.isEmpty() ? nullptr : file.constData(), line,
                                         function.isEmpty() ? nullptr : function.constData(),
                                         nullptr);
        QCOMPARE(
            QString::fromUtf8(formatLogLine(QtMsgType(type), "14:03:07.045", context, message)),
            expected);
    }

    // The time of a line is the local time of day, also in a zone half an
    // hour off the whole hours, also after midnight; each thread keeps what
    // it learnt of the zone, so each zone gets a thread of its own here.
    void lineTime_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("moment"); // UTC
        QTest::addColumn<QByteArray>("expected");

        // Noon UTC with 7 ms; in UTC the line shows exactly that time, milliseconds padded to
        // three digits.
        const QDateTime noon(QDate(2024, 1, 15), QTime(12, 0, 0, 7), Qt::UTC);
        QTest::newRow("UTC") << QByteArray("UTC") << noon << QByteArray("12:00:00.007");
        // Kolkata is UTC+5:30, so 12:00:00.007 UTC reads 17:30:00.007.
        QTest::newRow("half an hour off")
            << QByteArray("Asia/Kolkata") << noon << QByteArray("17:30:00.007");
        // New York is UTC-5 in January, so 03:04:05.678 UTC on the 15th is 22:04:05.678 on the
        // 14th; only the time of day is printed.
        QTest::newRow("behind, the day before")
            << QByteArray("America/New_York")
            << QDateTime(QDate(2024, 1, 15), QTime(3, 4, 5, 678), Qt::UTC)
            << QByteArray("22:04:05.678");
        // Berlin is UTC+2 in July, so 23:59:59.999 UTC reads 01:59:59.999 on the next day.
        QTest::newRow("summer time")
            << QByteArray("Europe/Berlin")
            << QDateTime(QDate(2024, 7, 1), QTime(23, 59, 59, 999), Qt::UTC)
            << QByteArray("01:59:59.999");
    }

    void lineTime()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, moment);
        QFETCH(QByteArray, expected);

        // isNull tells an unset TZ from an empty one, so the restore below puts back exactly what
        // was there.
        const QByteArray zoneBefore = qgetenv("TZ");
        qputenv("TZ", zone);
        QByteArray time;
        // TZ is set before this thread starts, so the new thread learns the zone of this row. The
        // lambda captures by reference, which holds because wait() returns before anything it
        // captures goes out of scope.
        QScopedPointer<QThread> thread(
            QThread::create([&] { time = logTime(moment.toMSecsSinceEpoch()); }));
        thread->start();
        thread->wait();
        if (zoneBefore.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zoneBefore);
        QCOMPARE(time, expected);
    }

    void verboseSwitch_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("verbose");

        QTest::newRow("none") << QStringList() << false;
        QTest::newRow("--verbose") << QStringList {QStringLiteral("--verbose")} << true;
        QTest::newRow("-v") << QStringList {QStringLiteral("-v")} << true;
        QTest::newRow("-v last") << QStringList {QStringLiteral("a"), QStringLiteral("b"),
                                                 QStringLiteral("-v")}
                                 << true;
        QTest::newRow("--verbose middle")
            << QStringList {QStringLiteral("a"), QStringLiteral("--verbose"), QStringLiteral("b")}
            << true;
        // The match is case-sensitive: -V and --Verbose do not count.
        QTest::newRow("-V") << QStringList {QStringLiteral("-V")} << false;
        QTest::newRow("--Verbose") << QStringList {QStringLiteral("--Verbose")} << false;
        // Only the exact words "--verbose" and "-v" count; a value, an extra dash or a doubled
        // letter makes a different argument.
        QTest::newRow("--verbose=1") << QStringList {QStringLiteral("--verbose=1")} << false;
        QTest::newRow("---verbose") << QStringList {QStringLiteral("---verbose")} << false;
        QTest::newRow("-verbose") << QStringList {QStringLiteral("-verbose")} << false;
        QTest::newRow("--v") << QStringList {QStringLiteral("--v")} << false;
        QTest::newRow("-vv") << QStringList {QStringLiteral("-vv")} << false;
    }

    void verboseSwitch()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, verbose);

        // The program name itself is never the switch.
        QList<QByteArray> storage {QByteArray("-v")};
        // storage owns the bytes and argv holds pointers into them, so storage must not grow or
        // change after the loop below fills argv.
        for (const QString &arg : args)
            storage.append(arg.toUtf8());
        QList<char *> argv;
        for (QByteArray &arg : storage)
            argv.append(arg.data());
        QCOMPARE(hasVerboseSwitch(int(argv.size()), argv.data()), verbose);
    }
};

// A plain test main, with no NetnsGuard check and no GUI application object.
QTEST_GUILESS_MAIN(tst_Logging)
#include "tst_logging.moc"
