// The readers of a device's HTTP answer on their own, without sockets: heads,
// fields, reason phrases, lengths, chunks, and whole answers fed in slices of
// every size, as a connection may cut them.
#include "devices/httpwire.h"

#include <QtTest>

using namespace httpwire;

namespace {

// Gathers what one run of readAnswer saw, so that each slicing of the same bytes can be compared
// field by field.
struct Outcome
{
    // Stays NeedMore when the bytes run out before the answer ends and no close is fed.
    ReadResult result = ReadResult::NeedMore;
    // Status of the last head that was finished; it stays 0 when the bytes end or fail before any
    // head is whole.
    int status = 0;
    QByteArray body;
    QString error;
    qsizetype consumed = 0; // of the last slice, when the answer ended in it
};

// Feeds `bytes` in slices of `slice` bytes (all at once for 0), then the end
// of the connection when `closeAfter` is set.
Outcome readAnswer(const QByteArray &bytes, int slice, bool closeAfter, bool headRequest = false)
{
    AnswerReader reader;
    reader.headRequest = headRequest;
    Outcome outcome;
    // A slice of 0 means one step over the whole buffer, and qMax keeps the step at least 1 so the
    // loop always advances; for 10 bytes and a slice of 7, the slices are bytes 0 to 6 and 7 to 9.
    const qsizetype step = slice > 0 ? slice : qMax<qsizetype>(1, bytes.size());
    for (qsizetype at = 0; at < bytes.size(); at += step) {
        const QByteArray data = bytes.mid(at, step);
        // pos is where read resumes inside this slice; it is kept across the inner loop, so a
        // slice that holds several heads and a body is worked through in order.
        qsizetype pos = 0;
        while (true) {
            // read appends body bytes to outcome.body, so the body grows across slices.
            outcome.result = read(reader, data, pos, outcome.body);
            // read stops after each head it finishes, even in the middle of a slice, so it is
            // called again on the rest of the slice; this is the only place the loop sees a
            // finished head, so the status is taken here.
            if (outcome.result == ReadResult::HeadRead) {
                outcome.status = reader.head.status;
                continue;
            }
            break;
        }
        // Done or Failed ends the answer and nothing more is fed, which is how the row with a
        // second answer behind the body checks that those bytes are not taken.
        if (outcome.result == ReadResult::Done || outcome.result == ReadResult::Failed) {
            outcome.consumed = pos;
            outcome.error = reader.error;
            return outcome;
        }
    }
    // Only a close turns an open-ended answer into Done, or an unfinished one into Failed, as the
    // rows "until the close" and "length cut short" expect.
    if (closeAfter)
        outcome.result = endOfInput(reader);
    outcome.error = reader.error;
    return outcome;
}

// A head of `count` distinct short names without values, as tight as a
// device can pack its fields; 9,969 of them fill the budget all but a little.
QByteArray manyFields(int count)
{
    // Each field name is its index in base 36 followed by a bare colon, so the names are distinct
    // and one to three characters long: 0 to 35 take one, 36 to 1295 take two, and 1296 to 9968
    // take three.
    QByteArray head = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < count; ++i)
        head += QByteArray::number(i, 36) + ":\r\n";
    // Content-Length is the field after the numbered ones, and the two-byte body lets the same
    // head serve as a whole answer in answers_data.
    return head + "Content-Length: 2\r\n\r\nok";
}

} // namespace

class tst_HttpWire : public QObject
{
    Q_OBJECT

private slots:
    void headEnd_data()
    {
        // end is the offset just past the blank line, where the body starts, or -1 when no blank
        // line has been seen yet.
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("end");

        // Traced: the status line ends at 17, the A line at 23 and the blank line at 25, which is
        // where "body" begins.
        QTest::newRow("CRLF") << QByteArray("HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody") << 0 << 25;
        // A bare LF counts as a line end: the lines end at 16 and 21, and the blank line ends at
        // 22.
        QTest::newRow("bare LF") << QByteArray("HTTP/1.1 200 OK\nA: b\n\nbody") << 0 << 22;
        QTest::newRow("mixed") << QByteArray("HTTP/1.1 200 OK\r\n\nbody") << 0 << 18;
        QTest::newRow("not yet") << QByteArray("HTTP/1.1 200 OK\r\nA: b\r\n") << 0 << -1;
        // CR CR LF holds only one line end, so no blank line follows it.
        QTest::newRow("a lone CR is no end") << QByteArray("X\r\r\n") << 0 << -1;
        // Starting at 15, which is the status line's own CR, the search still finds the blank line
        // that ends at 19.
        QTest::newRow("searched from the line end before")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\n") << 15 << 19;
    }

    void headEnd()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(int, from);
        QFETCH(int, end);
        QCOMPARE(httpwire::headEnd(buffer, from), qsizetype(end));
    }

    void readHead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<QStringList>("fields"); // "name=value", in order
        QTest::addColumn<QString>("error");

        const int final = int(HeadKind::Final);
        const int malformed = int(HeadKind::Malformed);
        QTest::newRow("plain") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n")
                               << final << 200 << QByteArray("OK")
                               << QStringList {"Content-Length=5"} << QString();
        QTest::newRow("no reason") << QByteArray("HTTP/1.0 404\r\n\r\n") << final << 404
                                   << QByteArray() << QStringList() << QString();
        // Empty lines before the status line are skipped.
        QTest::newRow("empty lines before the status line")
            << QByteArray("\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n") << final << 204
            << QByteArray("No Content") << QStringList() << QString();
        // A buffer of nothing but line ends is its own kind, OnlyLineEnds, and sets no error.
        QTest::newRow("only line ends") << QByteArray("\r\n\r\n") << int(HeadKind::OnlyLineEnds)
                                        << 0 << QByteArray() << QStringList() << QString();
        // Only the kind and the error are checked for an interim head; status and fields are
        // compared for Final heads alone.
        QTest::newRow("interim") << QByteArray("HTTP/1.1 100 Continue\r\n\r\n")
                                 << int(HeadKind::Interim) << 0 << QByteArray() << QStringList()
                                 << QString();
        // A 101 is refused as Malformed, with its own message, instead of being read as interim.
        QTest::newRow("protocol switch")
            << QByteArray("HTTP/1.1 101 Switching\r\nUpgrade: x\r\n\r\n") << malformed << 0
            << QByteArray() << QStringList() << QStringLiteral("Unexpected protocol switch");
        // Names match without regard to case: x-a and X-A join the first X-A with ", " in arrival
        // order, which keeps that field's spelling and its place before B.
        QTest::newRow("repeated fields merged, first spelling kept")
            << QByteArray("HTTP/1.1 200 OK\r\nX-A: 1\r\nB: 2\r\nx-a: 3\r\nX-A:4\r\n\r\n") << final
            << 200 << QByteArray("OK") << QStringList {"X-A=1, 3, 4", "B=2"} << QString();
        // A line that starts with blanks continues the field just above it, here the merged A, and
        // is joined by one space.
        QTest::newRow("folded line continues its own field")
            << QByteArray("HTTP/1.1 200 OK\r\nA: 1\r\nB: 2\r\na: 3\r\n  more\r\n\r\n") << final
            << 200 << QByteArray("OK") << QStringList {"A=1, 3 more", "B=2"} << QString();
        // A line with an empty name, a line with no colon and a line of blanks only are skipped
        // without failing the head.
        QTest::newRow("lines without a name are passed over")
            << QByteArray("HTTP/1.1 200 OK\r\n: v\r\nnocolon\r\n \r\nA: 1\r\n\r\n") << final << 200
            << QByteArray("OK") << QStringList {"A=1"} << QString();
        QTest::newRow("blanks around names and values")
            << QByteArray("HTTP/1.1 200 OK\r\n  A \t: \t1 \r\n\r\n") << final << 200
            << QByteArray("OK") << QStringList {"A=1"} << QString();
        // ESC and DEL are dropped from the reason, while the printable "[31m" that followed ESC
        // stays.
        QTest::newRow("control characters leave the reason")
            << QByteArray("HTTP/1.1 500 Bad\x1b[31m\x7f thing\r\n\r\n") << final << 500
            << QByteArray("Bad[31m thing") << QStringList() << QString();
        // A reason of 60,000 bytes is kept to its first 200 bytes, and the head does not fail.
        QTest::newRow("a long reason is cut at 200 bytes")
            << "HTTP/1.1 500 " + QByteArray(60000, 'r') + "\r\n\r\n"
            << final << 500 << QByteArray(200, 'r') << QStringList() << QString();
        // Each line also names its row. Text that is not HTTP, an HTTP/2 line, a status of other
        // than three digits, and a status below 100 all fail with the same message.
        for (const char *line : {"SSH-2.0-OpenSSH", "HTTP/2 200 OK", "HTTP/1.1 20 OK",
                                 "HTTP/1.1 2000 OK", "HTTP/1.1 abc OK", "HTTP/1.1 099 Low"})
            QTest::newRow(line) << QByteArray(line) + "\r\n\r\n"
                                << malformed << 0 << QByteArray() << QStringList()
                                << QStringLiteral("Malformed status line");
    }

    void readHead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, reason);
        QFETCH(QStringList, fields);
        QFETCH(QString, error);

        Head head;
        QString why;
        // The error text is compared even for good heads, so a Final head must leave why empty.
        QCOMPARE(int(httpwire::readHead(bytes, head, why)), kind);
        QCOMPARE(why, error);
        if (kind != int(HeadKind::Final))
            return;
        QCOMPARE(head.status, status);
        QCOMPARE(head.reason, reason);
        QStringList read;
        // Each field is flattened to name=value in stored order, so a single comparison checks
        // both the order and the merging.
        for (const Field &field : std::as_const(head.fields))
            read << QString::fromLatin1(field.name + '=' + field.value);
        QCOMPARE(read, fields);
    }

    // A head of thousands of distinct fields is read whole, each field once.
    void thousandsOfFields()
    {
        // The head runs 17 bytes of status line, 58,482 of numbered fields, 19 of Content-Length
        // and 2 of blank line, 58,520 in all, and the body adds 2 more.
        const QByteArray bytes = manyFields(9969);
        // The raw size is checked first, so a failure below cannot come from the bytes alone
        // exceeding kMaxHeadSize.
        QVERIFY(bytes.size() <= kMaxHeadSize);
        Head head;
        QString error;
        QCOMPARE(httpwire::readHead(bytes, head, error), HeadKind::Final);
        // That is 9,969 numbered fields plus Content-Length; none is merged, since every name
        // differs.
        QCOMPARE(head.fields.size(), 9969 + 1);
        QCOMPARE(head.fields.at(9968).name, QByteArray::number(9968, 36));
        // A lookup by the lower-case name finds the field spelled Content-Length.
        QCOMPARE(head.field("content-length"), QByteArray("2"));
    }

    void numbers_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("length"); // as a Content-Length
        QTest::addColumn<qint64>("chunk"); // as a chunk-size line

        QTest::newRow("zero") << QByteArray("0") << qint64(0) << qint64(0);
        // The same text is read two ways: 42 in decimal as a length, and 0x42 = 66 as a chunk
        // size.
        QTest::newRow("digits") << QByteArray("42") << qint64(42) << qint64(0x42);
        QTest::newRow("blanks") << QByteArray(" 42 ") << qint64(42) << qint64(0x42);
        // Hex digits in either case are accepted only as a chunk size.
        QTest::newRow("hex digits") << QByteArray("fF") << qint64(-1) << qint64(255);
        // In a chunk size, the text after ';' is an extension and is ignored, so "a" gives 10; a
        // length rejects the whole text.
        QTest::newRow("extension") << QByteArray("a;name=v") << qint64(-1) << qint64(10);
        // A length repeated with equal values, as merged fields produce, is accepted; unequal
        // values fail, and any comma fails a chunk size.
        QTest::newRow("repeated and equal") << QByteArray("7, 7") << qint64(7) << qint64(-1);
        QTest::newRow("repeated and not equal") << QByteArray("7, 8") << qint64(-1) << qint64(-1);
        // Neither reader accepts a sign or, below, a 0x prefix.
        QTest::newRow("sign") << QByteArray("-1") << qint64(-1) << qint64(-1);
        QTest::newRow("plus") << QByteArray("+1") << qint64(-1) << qint64(-1);
        QTest::newRow("hex prefix") << QByteArray("0x10") << qint64(-1) << qint64(-1);
        QTest::newRow("empty") << QByteArray("") << qint64(-1) << qint64(-1);
        // Fifteen digits is the most either reader takes; sixteen ones fail in both, even though
        // that value fits in qint64 as decimal and as hex.
        QTest::newRow("15 digits")
            << QByteArray(15, '9') << qint64(999999999999999) << qint64(0x999999999999999);
        QTest::newRow("16 digits") << QByteArray(16, '1') << qint64(-1) << qint64(-1);
    }

    void numbers()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, length);
        QFETCH(qint64, chunk);
        QCOMPARE(contentLength(text), length);
        QCOMPARE(chunkSize(text), chunk);
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("closeAfter");
        QTest::addColumn<bool>("headRequest");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");

        const int done = int(ReadResult::Done);
        const int failed = int(ReadResult::Failed);
        const QString chunks = QStringLiteral("Malformed chunked answer");
        // tooLarge is the exact message the reader gives for a head past the byte budget.
        const QString tooLarge = QStringLiteral("Status line and headers larger than 65536 bytes");

        // Only the Content-Length bytes are body; what follows is left unread, because readAnswer
        // stops feeding once Done.
        QTest::newRow("length, bytes behind it are not its own")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloHTTP/1.1") << false
            << false << done << 200 << QByteArray("hello") << QString();
        QTest::newRow("length zero") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")
                                     << false << false << done << 200 << QByteArray() << QString();
        // A 204 ends at its head, and the bytes after it are not body.
        QTest::newRow("no content, a body is ignored")
            << QByteArray("HTTP/1.1 204 No Content\r\n\r\nxyz") << false << false << done << 204
            << QByteArray() << QString();
        // With headRequest set, the head's Content-Length of 9 is not waited for.
        QTest::newRow("a HEAD request's answer has no body")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n") << false << true << done
            << 200 << QByteArray() << QString();
        // With neither a length nor chunking, the body runs to the close, so this row needs
        // closeAfter.
        QTest::newRow("until the close")
            << QByteArray("HTTP/1.0 200 OK\r\n\r\nall of it") << true << false << done << 200
            << QByteArray("all of it") << QString();
        // The ";x=1" extension is skipped and the trailer line is read and dropped; the body is
        // the two chunks joined.
        QTest::newRow("chunked, with extension and trailer")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "5;x=1\r\nhello\r\n6\r\n world\r\n0\r\nT: t\r\n\r\n")
            << false << false << done << 200 << QByteArray("hello world") << QString();
        QTest::newRow("transfer coding not chunked runs until the close")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nraw") << true << false
            << done << 200 << QByteArray("raw") << QString();
        // Two interim heads come before the final one, and only the 200 and its body are reported.
        QTest::newRow("interim heads first")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 P\r\n\r\n"
                          "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
            << false << false << done << 200 << QByteArray("ok") << QString();
        // The status is read before the length fails, so status is 200 with no body.
        QTest::newRow("malformed length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello") << false << false
            << failed << 200 << QByteArray() << QStringLiteral("Malformed Content-Length");
        QTest::newRow("chunk size no number")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << false
            << false << failed << 200 << QByteArray() << chunks;
        // The 2 bytes of chunk data are delivered, then "X" stands where a line end must be and
        // the answer fails; the "ok" already delivered stays.
        QTest::newRow("chunk data not ended by a line end")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nokX\r\n")
            << false << false << failed << 200 << QByteArray("ok") << chunks;
        // A chunk-size line of more than 2,000 bytes with no line end fails as bad chunking, not
        // as an oversize head.
        QTest::newRow("chunk-size line too long")
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;" + QByteArray(2000, 'e')
            << false << false << failed << 200 << QByteArray() << chunks;
        // 3,000 trailer lines of 25 bytes, 75,000 bytes in all, fail as bad chunking rather than
        // with tooLarge.
        QTest::newRow("endless trailer")
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n"
                + QByteArray("T: tttttttttttttttttttt\r\n").repeated(3000)
            << false << false << failed << 200 << QByteArray() << chunks;
        // A close before all 9 body bytes arrive fails the answer and keeps the 3 bytes that came.
        QTest::newRow("length cut short")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhel") << true << false
            << failed << 200 << QByteArray("hel")
            << QStringLiteral("Connection closed before the whole answer arrived");
        // A close inside the head fails with the shorter message, and no status has been read.
        QTest::newRow("closed inside the head")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-") << true << false << failed << 0
            << QByteArray() << QStringLiteral("Connection closed");
        // A header line of 70,000 bytes with no line end fails on the budget before any end is
        // found.
        QTest::newRow("endless header line")
            << "HTTP/1.1 200 OK\r\nX: " + QByteArray(70000, 'a') << false << false << failed << 0
            << QByteArray() << tooLarge;
        // Each 100 Continue head is 25 bytes, so 3,000 of them make 75,000, past the budget even
        // though each one alone is small.
        QTest::newRow("interim heads count towards the budget")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(3000) << false << false
            << failed << 0 << QByteArray() << tooLarge;
        // The same head that readHead accepts in thousandsOfFields must also pass through read in
        // every slicing.
        QTest::newRow("9,969 fields within the budget")
            << manyFields(9969) << false << false << done << 200 << QByteArray("ok") << QString();
    }

    // Every answer reads the same whether it comes whole, in slices, or a
    // byte at a time.
    void answers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, closeAfter);
        QFETCH(bool, headRequest);
        QFETCH(int, result);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);

        // Slices of 1 cut between every pair of bytes, 2 and 7 cut at shifting places, and 0 and
        // 4096 keep the smaller answers whole.
        for (const int slice : {0, 1, 2, 7, 4096}) {
            const Outcome outcome = readAnswer(bytes, slice, closeAfter, headRequest);
            // The slice size goes into each failure message, so a failure names the cut that
            // caused it.
            const QByteArray where = "slice " + QByteArray::number(slice);
            QVERIFY2(int(outcome.result) == result, where.constData());
            QVERIFY2(outcome.status == status, where.constData());
            QVERIFY2(outcome.body == body, where.constData());
            QVERIFY2(outcome.error == error, where.constData());
        }
    }

    // A redirect's heads and the final one share one budget.
    void budgetCarriedOver()
    {
        const QByteArray head = "HTTP/1.1 200 OK\r\nX: " + QByteArray(1000, 'x') + "\r\n\r\n";
        AnswerReader reader;
        // headBytes starts as what earlier heads spent; here that is one byte too many, so this
        // head takes the total one past kMaxHeadSize.
        reader.headBytes = kMaxHeadSize - head.size() + 1;
        qsizetype pos = 0;
        QByteArray body;
        QCOMPARE(read(reader, head, pos, body), ReadResult::Failed);

        AnswerReader fits;
        // Ending exactly at kMaxHeadSize after this head is still allowed.
        fits.headBytes = kMaxHeadSize - head.size();
        pos = 0;
        QCOMPARE(read(fits, head, pos, body), ReadResult::HeadRead);
        // read added this head's whole size to headBytes, and that total is what carries the
        // budget into the next head.
        QCOMPARE(fits.headBytes, kMaxHeadSize);
    }
};

QTEST_APPLESS_MAIN(tst_HttpWire)

#include "tst_httpwire.moc"
