// The datagram reader and writers on their own, without sockets.
#include "dnsbuilder.h"

#include "mdns/mdnslink.h"
#include "mdns/mdnsmessage.h"
#include "mdns/mdnsresponse.h"
#include "mdns/qmdns.h"

#include <QtTest>

using namespace dns;

namespace {

// Every message text that collectMessage receives, in arrival order; malformed() clears it before
// each read it checks.
QStringList g_messages;

// Keeps only the text and drops the type and context; malformed() installs it around its two reads
// and then restores the handler it replaced.
void collectMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages.append(message);
}

// Pairs come out in the QMap's sorted key order and are joined by commas, so an empty key sorts
// first: {"", "device", "flag"} gives "=,device=vexaro,flag=".
QString describe(const QMap<QString, QString> &txt)
{
    QStringList pairs;
    for (auto it = txt.cbegin(); it != txt.cend(); ++it)
        pairs.append(it.key() + QLatin1Char('=') + it.value());
    return pairs.join(QLatin1Char(','));
}

// One line per report, in the order of emission.
QStringList describe(const mdns::ResponseReports &reports)
{
    // Each service becomes type|instance|host|address|port|txt, and the host line, if any, follows
    // all services, so an expected list fixes both the fields and their order.
    QStringList lines;
    for (const mdns::ServiceReport &s : reports.services)
        lines.append(QStringList {s.serviceType, s.serviceName, s.host, s.address.toString(),
                                  QString::number(s.port), describe(s.txtRecords)}
                         .join(QLatin1Char('|')));
    // A host line appears only when the read produced a host report.
    if (reports.host) {
        QStringList addresses;
        for (const QHostAddress &a : reports.host->addresses())
            addresses.append(a.toString());
        lines.append(QStringLiteral("host|%1|%2|%3")
                         .arg(reports.host->hostName(), addresses.join(QLatin1Char(',')))
                         .arg(reports.host->lookupId()));
    }
    return lines;
}

// The service type most rows give as pending when they expect a service report.
const QString kHttp = QStringLiteral("_http._tcp.local");

// The answer the engine's responder writes for myhost.local.
QByteArray myhostAnswer(const QByteArray &first = "myhost", quint16 questions = 0)
{
    // Flags 0x8000, the given question count, one answer and two additional records: an A record
    // for first.local, then AAAA and NSEC records whose names are pointer(12), the offset just
    // past the 12-byte header, where the A record's name starts when no question bytes come first.
    return header(0x8000, questions, 1, 2) + record(name({first, "local"}), A, ipv4("10.0.0.5"))
        + record(pointer(12), AAAA, ipv6("fe80::1")) + record(pointer(12), NSEC, QByteArray());
}

} // namespace

// Each slot pairs with its _data slot, which builds the rows that QtTest feeds to it one at a
// time.
class TestMdnsResponse : public QObject
{
    Q_OBJECT

private slots:
    void crafted_data();
    void crafted();
    void malformed_data();
    void malformed();
    void sender_data();
    void sender();
    void qualifyName_data();
    void qualifyName();
    void hostResponse_data();
    void hostResponse();
    void queryHostName_data();
    void queryHostName();
};

// Columns: the raw datagram, the service type waiting for answers (empty for none), the host name
// being looked up (empty for none), and the report lines expected.
void TestMdnsResponse::crafted_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("serviceType");
    QTest::addColumn<QString>("lookupHost");
    QTest::addColumn<QStringList>("reports");

    // %1 takes the address and %2 the TXT description; the instance, host and port 8624 stay the
    // same in every row that uses it.
    const QString found
        = QStringLiteral("_http._tcp.local|cam._http._tcp.local|vx1.local|%1|8624|%2");

    QTest::newRow("compressed PTR, SRV, TXT, A")
        << serviceAnswer("cam", "vx1", 8624, "10.0.0.20") << kHttp << QString()
        << QStringList {found.arg("10.0.0.20", "device=vexaro")};

    const QByteArray inst = name({"cam", "_http", "_tcp", "local"});
    const QByteArray host = name({"vx1", "local"});
    const QByteArray ptr = record(name({"_http", "_tcp", "local"}), PTR, inst, 1);
    const QByteArray srv = record(inst, SRV, srvData(8624, host));
    const QByteArray txt = record(inst, TXT, txtData({"device=vexaro"}));
    // The records come in reverse order, A before TXT before SRV before PTR, and are still joined
    // into one report, so the reader does not rely on their order in the datagram.
    QTest::newRow("A, TXT, SRV, PTR in full")
        << header(Response, 0, 4, 0) + record(host, A, ipv4("10.0.0.21")) + txt + srv + ptr << kHttp
        << QString() << QStringList {found.arg("10.0.0.21", "device=vexaro")};
    // One answer and three additional records: SRV, TXT and the AAAA address count even when they
    // come from the additional section.
    QTest::newRow("SRV and TXT as additional records")
        << header(Response, 0, 1, 3) + ptr + srv + txt + record(host, AAAA, ipv6("fe80::21"))
        << kHttp << QString() << QStringList {found.arg("fe80::21", "device=vexaro")};
    // Both address records name vx1.local, and the one read later replaces the earlier one
    // whatever its family; the next row swaps the order.
    QTest::newRow("A then AAAA: the last address wins")
        << header(Response, 0, 5, 0) + ptr + srv + txt + record(host, A, ipv4("10.0.0.22"))
            + record(host, AAAA, ipv6("fe80::22"))
        << kHttp << QString() << QStringList {found.arg("fe80::22", "device=vexaro")};
    QTest::newRow("AAAA then A: the last address wins")
        << header(Response, 0, 5, 0) + ptr + srv + txt + record(host, AAAA, ipv6("fe80::23"))
            + record(host, A, ipv4("10.0.0.23"))
        << kHttp << QString() << QStringList {found.arg("10.0.0.23", "device=vexaro")};
    // With no TXT record the last field is empty, not missing.
    QTest::newRow("no TXT: an empty map")
        << header(Response, 0, 3, 0) + ptr + srv + record(host, A, ipv4("10.0.0.24")) << kHttp
        << QString() << QStringList {found.arg("10.0.0.24", QString())};
    // "flag" becomes flag with an empty value, "" an empty key, "k=a=b" splits at its first '=',
    // and the later "device" value replaces the earlier one.
    QTest::newRow("TXT without '=', empty string, '=' in the value, repeated key")
        << header(Response, 0, 4, 0) + ptr + srv + record(host, A, ipv4("10.0.0.25"))
            + record(inst, TXT, txtData({"flag", "", "k=a=b", "device=old", "device=vexaro"}))
        << kHttp << QString()
        << QStringList {found.arg("10.0.0.25", "=,device=vexaro,flag=,k=a=b")};

    // Two instances in one datagram, reported in the order of their names.
    const QByteArray inst2 = name({"alpha", "_http", "_tcp", "local"});
    const QByteArray host2 = name({"vx2", "local"});
    // Eight records in all: PTR, SRV, TXT and A for cam on vx1, then the same four for alpha on
    // vx2; alpha is reported first although its records come last.
    QTest::newRow("two instances")
        << header(Response, 0, 8, 0) + ptr + srv + txt + record(host, A, ipv4("10.0.0.26"))
            + record(name({"_http", "_tcp", "local"}), PTR, inst2, 1)
            + record(inst2, SRV, srvData(3000, host2)) + record(inst2, TXT, txtData({"a=1"}))
            + record(host2, A, ipv4("10.0.0.27"))
        << kHttp << QString()
        << QStringList {"_http._tcp.local|alpha._http._tcp.local|vx2.local|"
                        "10.0.0.27|3000|a=1",
                        found.arg("10.0.0.26", "device=vexaro")};

    const QByteArray upper = name({"Cam", "_HTTP", "_TCP", "LOCAL"});
    // The PTR owner is lower case and its target upper case; the service still matches kHttp, the
    // instance keeps the spelling from the datagram, and with no TXT the last field is empty.
    QTest::newRow("service type in another letter case")
        << header(Response, 0, 3, 0) + record(name({"_http", "_tcp", "local"}), PTR, upper, 1)
            + record(upper, SRV, srvData(80, host)) + record(host, A, ipv4("10.0.0.28"))
        << kHttp << QString()
        << QStringList {"_http._tcp.local|Cam._HTTP._TCP.LOCAL|vx1.local|10.0.0.28|80|"};
    // The question name sits at offset 12; the PTR owner points there and its target is the label
    // "cam" followed by the same pointer, so names that point into the question section must
    // resolve.
    QTest::newRow("question section, then records that point into it")
        << header(Response, 1, 3, 0) + question(name({"_http", "_tcp", "local"}), PTR)
            + record(pointer(12), PTR, labels({"cam"}) + pointer(12), 1)
            + record(inst, SRV, srvData(8624, host)) + record(host, A, ipv4("10.0.0.29"))
        << kHttp << QString() << QStringList {found.arg("10.0.0.29", QString())};
    // The label carries the UTF-8 bytes c3 bc, and the report shows them decoded as one character.
    QTest::newRow("non-ASCII instance label")
        << header(Response, 0, 3, 0)
            + record(name({"_http", "_tcp", "local"}), PTR,
                     name({"Kamera \xc3\xbc", "_http", "_tcp", "local"}), 1)
            + record(name({"Kamera \xc3\xbc", "_http", "_tcp", "local"}), SRV, srvData(8624, host))
            + record(host, A, ipv4("10.0.0.30"))
        << kHttp << QString()
        << QStringList {QStringLiteral("_http._tcp.local|Kamera \u00fc._http._tcp.local|vx1.local|"
                                       "10.0.0.30|8624|")};

    // From here on each row expects nothing: no service type pending, a different type, port 0, an
    // A record for a host other than the SRV target, or a PTR with no SRV.
    QTest::newRow("no service type pending") << serviceAnswer("cam", "vx1", 8624, "10.0.0.31")
                                             << QString() << QString() << QStringList();
    QTest::newRow("another service type")
        << serviceAnswer("cam", "vx1", 8624, "10.0.0.32") << QStringLiteral("_ipp._tcp.local")
        << QString() << QStringList();
    QTest::newRow("port 0") << serviceAnswer("cam", "vx1", 0, "10.0.0.33") << kHttp << QString()
                            << QStringList();
    QTest::newRow("target without an address") << header(Response, 0, 4, 0) + ptr + srv + txt
            + record(name({"vx9", "local"}), A, ipv4("10.0.0.34"))
                                               << kHttp << QString() << QStringList();
    QTest::newRow("PTR without SRV")
        << header(Response, 0, 3, 0) + ptr + txt + record(host, A, ipv4("10.0.0.35")) << kHttp
        << QString() << QStringList();

    // The single-label lookup "myhost" matches myhost.local, and the lookup id reads back as -1.
    QTest::newRow("host answer") << myhostAnswer() << QString() << QStringLiteral("myhost")
                                 << QStringList {"host|myhost.local|10.0.0.5,fe80::1|-1"};
    QTest::newRow("host answer, lookup in another letter case")
        << myhostAnswer() << QString() << QStringLiteral("MyHost.LOCAL")
        << QStringList {"host|myhost.local|10.0.0.5,fe80::1|-1"};
    // The report carries the host name as the datagram writes it, a.local, not the name that was
    // asked for.
    QTest::newRow("host answer for a.b.local, asked as a.local")
        << myhostAnswer("a") << QString() << QStringLiteral("a.b.local")
        << QStringList {"host|a.local|10.0.0.5,fe80::1|-1"};
    QTest::newRow("answer about another host")
        << myhostAnswer("other") << QString() << QStringLiteral("myhost") << QStringList();
    QTest::newRow("host answer while no lookup is pending")
        << myhostAnswer() << QString() << QString() << QStringList();
    // The name and the AAAA record match the lookup, but without an A record no host report comes
    // out.
    QTest::newRow("host answer with only AAAA records")
        << header(0x8000, 0, 1, 1) + record(name({"myhost", "local"}), NSEC, QByteArray())
            + record(pointer(12), AAAA, ipv6("fe80::9"))
        << QString() << QStringLiteral("myhost") << QStringList();
}

void TestMdnsResponse::crafted()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, serviceType);
    QFETCH(QString, lookupHost);
    QFETCH(QStringList, reports);

    // Comparing line lists checks every field and the order of the reports together.
    QCOMPARE(describe(mdns::readResponse(data, serviceType, lookupHost)), reports);
    // Nothing is remembered: the same datagram reports the same again.
    QCOMPARE(describe(mdns::readResponse(data, serviceType, lookupHost)), reports);
}

// Each row pairs a datagram with the one log line expected when verbose; an empty line only
// requires silence and no report.
void TestMdnsResponse::malformed_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("line");

    // Each row breaks an answer that would otherwise be reported.
    const QByteArray good = serviceAnswer("cam", "vx1", 8624, "10.0.0.40");
    // Checks that the unbroken answer does report a service, so silence in a row comes from its
    // break and nothing else.
    QCOMPARE(mdns::readResponse(good, kHttp, QString()).services.size(), 1);
    // body holds the answer's four records without the header; withCounts puts a new header with
    // the given question and record counts in front of whatever follows.
    const QByteArray body = good.mid(12);
    const auto withCounts = [&](quint16 questions, quint16 records, const QByteArray &rest) {
        return header(Response, questions, records, 0) + rest;
    };
    const char *const pastEnd = "Malformed mDNS packet: Label length exceeds packet size";
    const char *const loop = "Malformed mDNS packet: Compression loop detected";
    const char *const truncated = "Malformed mDNS packet: Record exceeds packet size";

    // With only the header left, nothing is reported and no particular line is required.
    QTest::newRow("header only") << good.left(12) << QString();
    QTest::newRow("header and one byte") << good.left(13) << pastEnd;
    // The header counts five records but only four follow, so reading the fifth runs out of bytes.
    QTest::newRow("more records counted than present") << withCounts(0, 5, body) << truncated;
    // Counting a question makes the reader take the first record's bytes as a question, which
    // shifts every later field until a data length overruns the datagram.
    QTest::newRow("a question counted but absent")
        << withCounts(1, 4, body) << "Malformed mDNS packet: RDLENGTH exceeds packet size";
    // After the question name only three zero bytes follow, where type and class need four.
    QTest::newRow("question without type and class")
        << withCounts(1, 0, name({"_http", "_tcp", "local"}) + QByteArray(3, '\0')) << truncated;
    // The extra label announces 0x20, that is 32 bytes, but only "xyz" follows.
    QTest::newRow("label past the end")
        << withCounts(0, 5, body + QByteArray("\x20xyz", 4)) << pastEnd;
    // The name's label is complete, but the zero octet that ends the name is missing, so the next
    // length would be read past the end.
    QTest::newRow("name without its zero octet")
        << withCounts(0, 5, body + labels({"abc"})) << pastEnd;
    // The fifth record's name is followed by nine zero bytes, one short of the ten that type,
    // class, TTL and data length take.
    QTest::newRow("record cut inside its fixed fields")
        << withCounts(0, 5, body + name({"x"}) + QByteArray(9, '\0')) << truncated;
    // The replacement header is 12 bytes like the original, so good.size() is the offset of the
    // appended name, and the pointer there points to itself.
    QTest::newRow("pointer to itself")
        << withCounts(0, 5,
                      body + pointer(static_cast<int>(good.size())) + u16(A) + u16(1) + u32(0)
                          + u16(4) + ipv4("10.0.0.41"))
        << loop;
    // labels({"a"}) takes two bytes and a pointer two more, so "b" starts at at + 4: "a" leads to
    // "b" and "b" back to "a".
    const int at = static_cast<int>(good.size());
    QTest::newRow("two pointers to each other")
        << withCounts(0, 5,
                      body + labels({"a"}) + pointer(at + 4) + labels({"b"}) + pointer(at) + u16(A)
                          + u16(1) + u32(0) + u16(4) + ipv4("10.0.0.42"))
        << loop;
    // 0xc0 opens a two-byte pointer whose second byte is missing.
    QTest::newRow("pointer cut in half")
        << withCounts(0, 5, body + QByteArray(1, '\xc0'))
        << "Malformed mDNS packet: Compression pointer out of bounds";
    // The SRV target names the host by a pointer to the A record behind it.
    {
        QByteArray forward = header(Response, 0, 3, 0);
        const QByteArray inst = name({"cam", "_http", "_tcp", "local"});
        forward += record(name({"_http", "_tcp", "local"}), PTR, inst, 1);
        const int srvAt = static_cast<int>(forward.size());
        // The A record starts after the SRV owner name, ten bytes of fixed fields, six of
        // priority, weight and port, and the two-byte pointer itself; pointing forward to it is
        // reported as a loop.
        const int aAt = srvAt + static_cast<int>(inst.size()) + 10 + 6 + 2;
        forward += record(inst, SRV, srvData(8624, pointer(aAt)));
        forward += record(name({"vx1", "local"}), A, ipv4("10.0.0.43"));
        QTest::newRow("forward pointer") << forward << loop;
    }
    // Dropping four bytes and adding two leaves the last record's data shorter than its length
    // field says.
    QTest::newRow("RDLENGTH past the end") << good.left(good.size() - 4) + QByteArray(2, '\0')
                                           << "Malformed mDNS packet: RDLENGTH exceeds packet size";
    {
        QByteArray longName = header(Response, 0, 1, 0);
        QByteArray labelsPart;
        // Five labels of one length byte and 50 letters make 255 bytes, and _http, _tcp, local and
        // the zero octet add 18, giving 273.
        for (int i = 0; i < 5; ++i)
            labelsPart += labels({QByteArray(50, 'a' + i)});
        longName += record(labelsPart + name({"_http", "_tcp", "local"}), A, ipv4("10.0.0.44"));
        QTest::newRow("name over 255 bytes")
            << longName << "Malformed mDNS packet: Name exceeds 255 bytes";
    }

    // Building blocks for the rows below, matching the ones in crafted_data.
    const QByteArray inst = name({"cam", "_http", "_tcp", "local"});
    const QByteArray host = name({"vx1", "local"});
    const QByteArray ptr = record(name({"_http", "_tcp", "local"}), PTR, inst, 1);
    const QByteArray srv = record(inst, SRV, srvData(8624, host));
    const QByteArray a = record(host, A, ipv4("10.0.0.45"));
    // Short address records enter no address, so their targets stay unreported.
    QTest::newRow("short A") << header(Response, 0, 3, 0) + ptr + srv
            + record(host, A, ipv4("10.0.0.45").left(3))
                             << QString();
    // Fifteen address bytes instead of sixteen, with the same result as the short A row.
    QTest::newRow("short AAAA") << header(Response, 0, 3, 0) + ptr + srv
            + record(host, AAAA, ipv6("fe80::45").left(15))
                                << QString();
    // The SRV data keeps only its first six bytes, the three fixed fields and no target, and is
    // refused with this line.
    QTest::newRow("short SRV") << header(Response, 0, 3, 0) + ptr
            + record(inst, SRV, srvData(8624, host).left(6))
            + a << "Malformed SRV record: Not enough data for priority, weight, port";
    // The SRV data ends nine bytes in, partway through the target name, and the name's remaining
    // bytes follow outside the record; the row expects this to be logged as a label running past
    // the end.
    QTest::newRow("SRV target running past its record") << header(Response, 0, 3, 0) + ptr
            + record(inst, SRV, srvData(8624, host).left(9)) + QByteArray("\x01x") + host.mid(2)
            + u16(A) + u16(1) + u32(0) + u16(4)
            + ipv4("10.0.0.45") << pastEnd;
    // The TXT string announces 0x0f, that is 15 bytes, but "device=vexaro" has 13.
    QTest::newRow("TXT string past its record") << header(Response, 0, 4, 0) + ptr + srv
            + record(inst, TXT, QByteArray("\x0f") + "device=vexaro")
            + a << "Malformed TXT record: Length exceeds packet size";
    // Read as a pointer, 0x41 0x00 would leave type and class in place.
    QTest::newRow("byte 0x41 in a question")
        << withCounts(1, 4, QByteArray("\x41\x00", 2) + u16(PTR) + u16(1) + body)
        << "Malformed mDNS packet: Invalid label type";
    QTest::newRow("byte 0xbf in a question")
        << withCounts(1, 4, QByteArray("\xbf\x00", 2) + u16(PTR) + u16(1) + body)
        << "Malformed mDNS packet: Invalid label type";
    {
        // The A record names its host through 130 pointers, each pointing
        // at the one before it, parked in a record of an unknown type.
        QByteArray chained = header(Response, 0, 4, 0) + ptr;
        // hostAt is the offset of the SRV target: the header and PTR, the SRV owner name, ten
        // fixed bytes and six of priority, weight and port.
        const int hostAt = static_cast<int>(chained.size() + inst.size()) + 10 + 6;
        chained += srv;
        int previous = hostAt;
        QByteArray chain;
        // The chain's data starts after the SRV, the five-byte name "pad" and ten fixed bytes;
        // pointer i points at pointer i-1, and the first one points at the SRV target.
        const int chainAt = static_cast<int>(chained.size()) + 5 + 10;
        for (int i = 0; i < 130; ++i) {
            chain += pointer(previous);
            previous = chainAt + 2 * i;
        }
        // Every pointer points backward, yet reaching the A record's owner takes 131 jumps and is
        // reported as a loop, so the reader stops following pointers before that many.
        chained
            += record(name({"pad"}), 99, chain) + record(pointer(previous), A, ipv4("10.0.0.46"));
        QTest::newRow("chain of 130 pointers") << chained << loop;
    }
}

// Reads the same datagram twice, first with verbose output off and then on, capturing log lines
// under a private handler; the handler and the verbose switch are restored before any check can
// fail.
void TestMdnsResponse::malformed()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, line);

    const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
    g_messages.clear();
    qMDNS::setVerbose(false);
    const mdns::ResponseReports quiet = mdns::readResponse(data, kHttp, QStringLiteral("myhost"));
    const QStringList quietLines = g_messages;
    qMDNS::setVerbose(true);
    const mdns::ResponseReports loud = mdns::readResponse(data, kHttp, QStringLiteral("myhost"));
    qMDNS::setVerbose(false);
    qInstallMessageHandler(previous);

    // Neither read may report a service or a host, whatever the switch.
    QCOMPARE(describe(quiet), QStringList());
    QCOMPARE(describe(loud), QStringList());
    // Dropped quietly: nothing at all without the verbose switch, the one
    // line about the fault with it.
    QCOMPARE(quietLines, QStringList());
    // The verbose read must have logged the expected text among its lines, and any failure prints
    // everything it logged.
    if (!line.isEmpty())
        QVERIFY2(g_messages.contains(line), qPrintable(g_messages.join(QLatin1Char('\n'))));
    // Neither read may log a line about a found service.
    QVERIFY(!g_messages.filter(QStringLiteral("Found mDNS service")).size());
}

void TestMdnsResponse::sender_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("onLink");

    QTest::newRow("IPv4 loopback") << "127.0.0.1" << true;
    QTest::newRow("IPv6 loopback") << "::1" << true;
    QTest::newRow("inside a local IPv4 subnet") << "192.168.7.200" << true;
    QTest::newRow("IPv4-mapped, inside the subnet") << "::ffff:192.168.7.9" << true;
    QTest::newRow("next IPv4 subnet") << "192.168.8.1" << false;
    QTest::newRow("public IPv4") << "203.0.113.5" << false;
    QTest::newRow("IPv4-mapped, outside") << "::ffff:203.0.113.5" << false;
    QTest::newRow("IPv6 link-local") << "fe80::1234" << true;
    QTest::newRow("IPv6 link-local with scope") << "fe80::1234%vxt0" << true;
    QTest::newRow("inside a local IPv6 prefix") << "2001:db8:0:1::99" << true;
    QTest::newRow("outside the local IPv6 prefix") << "2001:db8:0:2::99" << false;
    QTest::newRow("IPv4 link-local, not a local subnet") << "169.254.3.4" << false;
}

void TestMdnsResponse::sender()
{
    QFETCH(QString, sender);
    QFETCH(bool, onLink);

    QNetworkAddressEntry ipv4;
    ipv4.setIp(QHostAddress(QStringLiteral("192.168.7.10")));
    ipv4.setPrefixLength(24);
    QNetworkAddressEntry ipv6;
    ipv6.setIp(QHostAddress(QStringLiteral("2001:db8:0:1::10")));
    ipv6.setPrefixLength(64);
    QCOMPARE(mdns::isOnLinkSender(QHostAddress(sender), {ipv4, ipv6}), onLink);
}

// Single labels gain ".local", names with a dot are kept as given in any letter case, a trailing
// dot gives an empty string, and an empty name gives ".local".
void TestMdnsResponse::qualifyName_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("qualified");

    QTest::newRow("single label") << "myhost"
                                  << "myhost.local";
    QTest::newRow("already local") << "myhost.local"
                                   << "myhost.local";
    QTest::newRow("other letter case") << "MyHost.LOCAL"
                                       << "MyHost.LOCAL";
    QTest::newRow("other domain") << "printer.office"
                                  << "printer.office";
    QTest::newRow("trailing dot") << "myhost.local."
                                  << "";
    QTest::newRow("empty") << ""
                           << ".local";
}

void TestMdnsResponse::qualifyName()
{
    QFETCH(QString, given);
    QFETCH(QString, qualified);
    QCOMPARE(mdns::qualifyName(given), qualified);
}

void TestMdnsResponse::hostResponse_data()
{
    QTest::addColumn<QString>("ipv4");
    QTest::addColumn<QStringList>("ipv6");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray answer = header(0x8000, 0, 1, 0, 0x1234).mid(0, 10);
    // The expected datagram: flags 0x8000, id 0x1234, one answer and the given number of
    // additional records; the A record owns myhost.local, and each AAAA and the closing NSEC name
    // it through pointer(12).
    const auto response = [](quint16 additional, const char *ipv4Address,
                             const QList<const char *> &ipv6Addresses) {
        QByteArray bytes = header(0x8000, 0, 1, additional, 0x1234)
            + record(name({"myhost", "local"}), A, ipv4(ipv4Address), 0x8001, 120);
        for (const char *address : ipv6Addresses)
            bytes += record(pointer(12), AAAA, ipv6(address), 0x8001, 120);
        return bytes + record(pointer(12), NSEC, QByteArray(), 0x8001, 120);
    };
    QTest::newRow("one IPv4, two IPv6") << "10.0.0.5" << QStringList {"fe80::1", "2001:db8::1"}
                                        << response(3, "10.0.0.5", {"fe80::1", "2001:db8::1"});
    QTest::newRow("no IPv6") << "10.0.0.5" << QStringList() << response(1, "10.0.0.5", {});
    QTest::newRow("no IPv4") << "" << QStringList {"fe80::1"}
                             << response(2, "0.0.0.0", {"fe80::1"});
}

void TestMdnsResponse::hostResponse()
{
    QFETCH(QString, ipv4);
    QFETCH(QStringList, ipv6);
    QFETCH(QByteArray, expected);

    QList<QHostAddress> ipv6Addresses;
    for (const QString &address : ipv6)
        ipv6Addresses.append(QHostAddress(address));
    const QHostAddress ipv4Address = ipv4.isEmpty() ? QHostAddress() : QHostAddress(ipv4);
    const QByteArray bytes = mdns::buildHostResponse(
        0x1234, QStringLiteral("myhost"), QStringLiteral("local"), 120, ipv4Address, ipv6Addresses);
    QCOMPARE(bytes.toHex(), expected.toHex());
    // 12 header bytes, 28 for the A record (a 14-byte name plus 14 bytes of fixed fields and
    // address), 28 per AAAA (2-byte pointer, 10, 16) and 12 for the empty NSEC; with two IPv6
    // addresses that makes 108.
    QCOMPARE(bytes.size(), 12 + 14 + 14 + 28 * ipv6.size() + 12);

    // What the responder writes, the engine's own host lookup reads back.
    const mdns::ResponseReports reports
        = mdns::readResponse(bytes, QString(), QStringLiteral("myhost"));
    QVERIFY(reports.host);
    QStringList read;
    for (const QHostAddress &a : reports.host->addresses())
        read.append(a.toString());
    QCOMPARE(read, QStringList {ipv4.isEmpty() ? QStringLiteral("0.0.0.0") : ipv4} + ipv6);
}

// The expected names show the rule by example: the first two labels joined by a dot, nothing for a
// single label, and, with three labels, the rest after the first kept as raw bytes with their
// length octet.
void TestMdnsResponse::queryHostName_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QString>("name");

    const QByteArray head = header(0, 0, 1, 0, 7);
    QTest::newRow("two labels") << head + question(name({"MYHOST", "local"}), A) << "MYHOST.local";
    QTest::newRow("one label") << head + question(name({"myhost"}), A) << "";
    QTest::newRow("three labels keep a length octet")
        << head + question(name({"a", "b", "local"}), A) << "a.b\x05local";
    // A first label that claims 16 bytes but has 4 gives an empty name, while a cut second label
    // keeps what is there.
    QTest::newRow("cut inside the first label") << head + QByteArray("\x10myho") << "";
    QTest::newRow("second label without its end") << head + labels({"myhost"}) + "\x05loc"
                                                  << "myhost.loc";
}

void TestMdnsResponse::queryHostName()
{
    QFETCH(QByteArray, query);
    QFETCH(QString, name);
    QCOMPARE(mdns::queryHostName(query), name);
}

QTEST_GUILESS_MAIN(TestMdnsResponse)
#include "tst_mdnsresponse.moc"
