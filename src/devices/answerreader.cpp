#include "answerreader.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QThreadPool>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

AnswerRule AnswerRule::at(const QString &pointer)
{
    AnswerRule rule;
    rule.pointer = pointer;
    return rule;
}

AnswerRule &AnswerRule::items(int maxItems)
{
    this->maxItems = maxItems;
    return *this;
}

AnswerRule &AnswerRule::text(int maxCharacters)
{
    maxText = maxCharacters;
    return *this;
}

AnswerRule &AnswerRule::whole()
{
    maxText = Whole;
    return *this;
}

AnswerRule &AnswerRule::chosenBy(AnswerChooser newChooser)
{
    chooser = newChooser;
    return *this;
}

AnswerRule &AnswerRule::namedKeysFirst()
{
    keysNamedFirst = true;
    return *this;
}

AnswerRule &AnswerRule::countAlways()
{
    countKept = true;
    return *this;
}

namespace {

QStringList stepsOf(const QString &pointer)
{
    QStringList steps = pointer.split(QLatin1Char('/'));
    // "" is the whole answer; "/a/b" gives "", "a", "b".
    steps.removeFirst();
    for (QString &step : steps)
        step.replace(QLatin1String("~1"), QLatin1String("/"))
            .replace(QLatin1String("~0"), QLatin1String("~"));
    return steps;
}

} // namespace

const AnswerRule *AnswerBounds::ruleAt(const QStringList &path) const
{
    for (const AnswerRule &rule : rules) {
        const QStringList steps = stepsOf(rule.pointer);
        if (steps.size() != path.size())
            continue;
        bool match = true;
        for (qsizetype i = 0; i < steps.size() && match; ++i)
            match = steps.at(i) == QLatin1String("*") || steps.at(i) == path.at(i);
        if (match)
            return &rule;
    }
    return nullptr;
}

qsizetype AnswerRead::sent(const QString &pointer) const
{
    const auto found = cuts.constFind(pointer);
    return found == cuts.constEnd() ? -1 : found->toLongLong();
}

QString cutText(const QString &text, int max)
{
    if (max <= 0 || text.size() <= max)
        return text;
    qsizetype kept = max;
    if (text.at(kept - 1).isHighSurrogate())
        --kept;
    return text.left(kept) + QChar(0x2026);
}

namespace {

bool hasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

// A number's decimal value, as its sign, its digits without the zeros
// before and after them, and the power of ten of the last: "-0.0150" and
// "-1.5e-2" alike give (true, "15", -3); zero gives no digits.
struct Decimal
{
    bool negative = false;
    QByteArray digits;
    qint64 exponent = 0;

    explicit Decimal(QByteArrayView text)
    {
        qsizetype at = 0;
        negative = at < text.size() && text.at(at) == '-';
        at += negative ? 1 : 0;
        bool fraction = false;
        for (; at < text.size(); ++at) {
            const char c = text.at(at);
            if (c == 'e' || c == 'E') {
                exponent += text.sliced(at + 1).toLongLong();
                break;
            }
            if (c == '.') {
                fraction = true;
                continue;
            }
            digits += c;
            exponent -= fraction ? 1 : 0;
        }
        qsizetype first = 0;
        while (first < digits.size() && digits.at(first) == '0')
            ++first;
        digits.remove(0, first);
        while (!digits.isEmpty() && digits.endsWith('0')) {
            digits.chop(1);
            ++exponent;
        }
    }

    bool operator==(const Decimal &other) const
    {
        if (digits.isEmpty() || other.digits.isEmpty())
            return digits.isEmpty() && other.digits.isEmpty();
        return negative == other.negative && digits == other.digits && exponent == other.exponent;
    }
};

// Whether `kept`, as it would be written back, is the number `listed`.
bool sameNumber(QByteArrayView listed, const QJsonValue &kept)
{
    // toInteger() gives its default only for a number that is not whole or
    // not within qint64.
    const qint64 whole = kept.toInteger(0);
    const QByteArray written = whole != 0 || kept.toInteger(1) == 0
        ? QByteArray::number(whole)
        : QByteArray::number(kept.toDouble(), 'g', QLocale::FloatingPointShortest);
    return Decimal(listed) == Decimal(written);
}

// The number a version part starts with, as the pages' script read it
// (parseInt): blanks, a sign, digits; 0 when there are none.
double versionPart(QStringView part)
{
    qsizetype i = 0;
    while (i < part.size() && part.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < part.size() && (part.at(i) == QLatin1Char('-') || part.at(i) == QLatin1Char('+'))) {
        negative = part.at(i) == QLatin1Char('-');
        ++i;
    }
    double value = 0;
    bool digits = false;
    for (; i < part.size() && part.at(i).isDigit() && part.at(i).unicode() < 128; ++i) {
        value = value * 10 + (part.at(i).unicode() - '0');
        digits = true;
    }
    return digits ? (negative ? -value : value) : 0;
}

// A version's parts, each as versionPart reads it, without the zeros at its
// end: "2.1.0" and "2.1" are level.
std::vector<double> versionParts(QStringView version)
{
    std::vector<double> parts;
    for (const QStringView part : version.split(QLatin1Char('.')))
        parts.push_back(versionPart(part));
    while (!parts.empty() && parts.back() == 0)
        parts.pop_back();
    return parts;
}

int compareParts(const std::vector<double> &a, const std::vector<double> &b)
{
    const size_t length = qMax(a.size(), b.size());
    for (size_t i = 0; i < length; ++i) {
        const double x = i < a.size() ? a[i] : 0;
        const double y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y ? 1 : -1;
    }
    return 0;
}

} // namespace

int compareVersionTexts(QStringView a, QStringView b)
{
    return compareParts(versionParts(a), versionParts(b));
}

namespace {

class WantedFirst final : public AnswerChoice
{
public:
    WantedFirst(qsizetype max, bool onlyWanted, std::function<bool(const QJsonValue &)> wanted)
        : m_max(max)
        , m_onlyWanted(onlyWanted)
        , m_wanted(std::move(wanted))
    {
    }

    void offer(qsizetype index, const QJsonValue &item) override
    {
        ++m_offered;
        if (m_wanted(item)) {
            ++m_counted;
            if (m_kept.size() < m_max)
                m_kept.append(index);
        } else if (!m_onlyWanted && m_others.size() < m_max) {
            m_others.append(index);
        }
    }

    QList<qsizetype> kept(qsizetype &counted) override
    {
        counted = m_onlyWanted ? m_counted : m_offered;
        QList<qsizetype> kept = m_kept;
        for (qsizetype i = 0; kept.size() < m_max && i < m_others.size(); ++i)
            kept.append(m_others.at(i));
        std::sort(kept.begin(), kept.end());
        return kept;
    }

private:
    const qsizetype m_max;
    const bool m_onlyWanted;
    const std::function<bool(const QJsonValue &)> m_wanted;
    qsizetype m_offered = 0;
    qsizetype m_counted = 0;
    QList<qsizetype> m_kept;
    QList<qsizetype> m_others;
};

class NearestVersions final : public AnswerChoice
{
public:
    NearestVersions(const QJsonObject &parent, qsizetype max)
        : m_max(max)
        , m_active(versionParts(parent.value(QStringLiteral("active_version")).toString()))
    {
    }

    void offer(qsizetype index, const QJsonValue &item) override
    {
        static const QString prefix = QStringLiteral("@system-");
        if (!item.isString())
            return;
        const QString name = item.toString();
        if (name.size() <= prefix.size() || !name.startsWith(prefix))
            return;
        ++m_counted;
        if (m_max <= 0)
            return;
        Version version {versionParts(QStringView(name).mid(prefix.size())), index};
        // The `max` oldest of those at or above the active version, and the
        // `max` newest of those below it: no more are ever kept.
        if (compareParts(version.parts, m_active) >= 0)
            keep(m_above, std::move(version),
                 [](const Version &x, const Version &y) { return x.before(y); });
        else
            keep(m_below, std::move(version),
                 [](const Version &x, const Version &y) { return y.before(x); });
    }

    QList<qsizetype> kept(qsizetype &counted) override
    {
        counted = m_counted;
        std::sort(m_above.begin(), m_above.end(),
                  [](const Version &x, const Version &y) { return x.before(y); });
        std::sort(m_below.begin(), m_below.end(),
                  [](const Version &x, const Version &y) { return y.before(x); });
        // Outwards from the active version: the newer side first at each step.
        QList<qsizetype> kept;
        size_t above = 0;
        size_t below = 0;
        while (kept.size() < m_max && (above < m_above.size() || below < m_below.size())) {
            if (above < m_above.size())
                kept.append(m_above[above++].index);
            if (kept.size() < m_max && below < m_below.size())
                kept.append(m_below[below++].index);
        }
        std::sort(kept.begin(), kept.end());
        return kept;
    }

private:
    struct Version
    {
        std::vector<double> parts;
        qsizetype index;

        // In version order, the device's order between equal versions.
        bool before(const Version &other) const
        {
            const int order = compareParts(parts, other.parts);
            return order != 0 ? order < 0 : index < other.index;
        }
    };

    // Keeps in `heap` the `m_max` first versions by `first`: its top is the
    // last of them.
    template<typename First> void keep(std::vector<Version> &heap, Version &&version, First first)
    {
        if (qsizetype(heap.size()) < m_max) {
            heap.push_back(std::move(version));
            std::push_heap(heap.begin(), heap.end(), first);
        } else if (first(version, heap.front())) {
            std::pop_heap(heap.begin(), heap.end(), first);
            heap.back() = std::move(version);
            std::push_heap(heap.begin(), heap.end(), first);
        }
    }

    const qsizetype m_max;
    const std::vector<double> m_active;
    qsizetype m_counted = 0;
    std::vector<Version> m_above;
    std::vector<Version> m_below;
};

} // namespace

std::unique_ptr<AnswerChoice> wantedFirst(qsizetype max, bool onlyWanted,
                                          std::function<bool(const QJsonValue &)> wanted)
{
    return std::make_unique<WantedFirst>(max, onlyWanted, std::move(wanted));
}

std::unique_ptr<AnswerChoice> nearestSystemVersions(const QJsonObject &parent, qsizetype max)
{
    return std::make_unique<NearestVersions>(parent, max);
}

namespace {

using ParseError = QJsonParseError::ParseError;

// One step of a rule's pointer, or of the sink's.
struct PatternStep
{
    bool any = false;
    QString key;
    // The step as a list's index, where it reads as one; -1 otherwise.
    qsizetype index = -1;

    bool matches(const QString *fullKey, qsizetype listIndex) const
    {
        return fullKey ? *fullKey == key : listIndex >= 0 && listIndex == index;
    }
};

std::vector<PatternStep> patternSteps(const QString &pointer, bool wildcards)
{
    std::vector<PatternStep> steps;
    for (const QString &text : stepsOf(pointer)) {
        PatternStep step;
        step.any = wildcards && text == QLatin1String("*");
        step.key = text;
        bool number = false;
        const qsizetype index = text.toLongLong(&number);
        if (number && index >= 0 && QString::number(index) == text)
            step.index = index;
        steps.push_back(step);
    }
    return steps;
}

struct Pattern
{
    std::vector<PatternStep> steps;
    // The rule it is of; nullptr for a place where a text is read.
    const AnswerRule *rule;
};

// A rule still on the way to the values it names: its pattern and how many
// of its steps the path so far has matched.
struct Alive
{
    int pattern;
    int matched;
};

using AliveList = QVarLengthArray<Alive, 8>;

// Where a value stands, and the bounds it is read within.
struct Place
{
    AliveList alive;
    const AnswerRule *rule = nullptr;
    // The value's own bound, if it is a text; Whole for none.
    int ownText = 0;
    // The bound of the texts inside it, keys included.
    int text = 0;
    int items = 0;
    // The lists and objects around it.
    int depth = 0;
    // How many steps of the sink's pointer lead here; -1 off its path.
    int sink = -1;
    // The object holding the value, for a chooser.
    const QJsonObject *parent = nullptr;
    // A text is read here: a list or object here is none.
    bool readsText = false;
};

// What a reading has kept so far, against a budget.
struct Tally
{
    qint64 containers = 0;
    qint64 items = 0;
    qint64 characters = 0;

    bool within(const AnswerBudget &budget) const
    {
        return containers < budget.containers && items < budget.items
            && characters < budget.characters;
    }
};

// An object's key and value as kept, while the object is read.
struct Member
{
    QString key;
    QJsonValue value;
    // Which members a cut object keeps: the least of (kind, order).
    std::pair<int, quint64> rank;
    // The cuts counted inside the value: their ids run from one to the other.
    quint64 cutsFrom = 0;
    quint64 cutsTo = 0;
    bool onSinkPath = false;
    // A list whose chooser reads its siblings, read at the object's end:
    // where it starts, -1 for none.
    qsizetype later = -1;
};

// Most objects hold a few members: those are kept on the stack.
using Members = QVarLengthArray<Member, 8>;

// Such a list's place, and its object's depth.
struct Later
{
    int member;
    int nesting;
    Place place;
};

// The rank of a key that is neither named nor a field: the least kept.
constexpr int OtherKey = 3;

// The members an object keeps while it is read: at most `bound`. Once the
// object is cut, a key of a better rank (the way to the sink, a named key,
// a field) takes the place of the least kept member; any other is passed
// over.
class KeptMembers
{
public:
    explicit KeptMembers(qsizetype bound)
        : m_bound(bound)
    {
    }

    qsizetype bound() const { return m_bound; }
    Member &at(int slot) { return m_members[slot]; }

    // The member under `key` as kept, or -1.
    int find(const QString &key) const
    {
        if (m_members.size() > Few)
            return m_byKey.value(key, -1);
        for (qsizetype i = 0; i < m_members.size(); ++i) {
            if (m_members[i].key == key)
                return int(i);
        }
        return -1;
    }

    // A place for a new key, or -1 for none; `dropped(slot)` is called
    // with the member that gives way, before it does.
    template<typename Dropped>
    int admit(const QString &key, std::pair<int, quint64> rank, bool onSinkPath, Dropped &&dropped)
    {
        int slot = int(m_members.size());
        if (slot < m_bound) {
            m_members.emplace_back();
        } else {
            if (m_bound == 0 || rank.first == OtherKey)
                return -1;
            if (!m_ranked) {
                for (qsizetype i = 0; i < m_members.size(); ++i)
                    m_ranks.insert({m_members[i].rank, int(i)});
                m_ranked = true;
            }
            const auto least = std::prev(m_ranks.end());
            if (!(rank < least->first))
                return -1;
            slot = least->second;
            m_ranks.erase(least);
            dropped(slot);
            m_byKey.remove(m_members[slot].key);
            m_members[slot] = Member();
        }
        Member &member = m_members[slot];
        member.key = key;
        member.rank = rank;
        member.onSinkPath = onSinkPath;
        if (m_ranked)
            m_ranks.insert({rank, slot});
        if (m_members.size() > Few && m_byKey.isEmpty()) {
            for (qsizetype i = 0; i < m_members.size(); ++i)
                m_byKey.insert(m_members[i].key, int(i));
        } else if (m_members.size() > Few) {
            m_byKey.insert(key, slot);
        }
        return slot;
    }

    // The members as kept (but for those read at the end, unless
    // `withLater`), in the order of their keys: an object's own, where each
    // goes at its end.
    QJsonObject object(bool withLater) const
    {
        QVarLengthArray<const Member *, 8> sorted;
        for (const Member &member : m_members) {
            if (withLater || member.later < 0)
                sorted.push_back(&member);
        }
        std::sort(sorted.begin(), sorted.end(),
                  [](const Member *x, const Member *y) { return x->key < y->key; });
        QJsonObject object;
        for (const Member *member : sorted)
            object.insert(member->key, member->value);
        return object;
    }

private:
    // Found by a look through so many; by a hash past them.
    static constexpr qsizetype Few = 16;

    const qsizetype m_bound;
    Members m_members;
    QHash<QString, int> m_byKey;
    // Those kept, least kept last, once the object is cut.
    std::set<std::pair<std::pair<int, quint64>, int>> m_ranks;
    bool m_ranked = false;
};

// A step of the path to the value being read, for the pointers of its cuts.
struct PathStep
{
    QString key; // as kept
    qsizetype index = -1; // a list's index; -1 for a key
    qsizetype length = 0; // of the step in a pointer
};

struct Cut
{
    QString pointer;
    qint64 sent;
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads an answer's bytes once, in order, as Qt's parser reads them (its
// faults are its faults), building only what the bounds keep. Every read is
// checked against the end. Lists and objects are built to MaxDepth and read
// past below it; past MaxNesting the answer is unreadable.
class Reader
{
public:
    Reader(const QByteArray &body, const AnswerBounds &bounds, const QStringList &namedKeys,
           const AnswerItemSink *sink)
        : m_data(body.constData())
        , m_size(body.size())
        , m_bounds(bounds)
        , m_sink(sink && sink->take ? sink : nullptr)
    {
        for (const AnswerRule &rule : bounds.rules)
            m_patterns.push_back({patternSteps(rule.pointer, true), &rule});
        for (const QString &text : bounds.texts)
            m_patterns.push_back({patternSteps(text, true), nullptr});
        for (qsizetype i = namedKeys.size() - 1; i >= 0; --i)
            m_named.insert(namedKeys.at(i), int(i));
        for (qsizetype i = bounds.fields.size() - 1; i >= 0; --i)
            m_fields.insert(bounds.fields.at(i), int(i));
        if (m_sink)
            m_sinkSteps = patternSteps(m_sink->pointer, false);
        // A key longer than every name it could match matches none: it is
        // read no further than its own bound needs.
        for (const QStringList *names : {&namedKeys, &bounds.fields}) {
            for (const QString &name : *names)
                m_longestName = qMax(m_longestName, name.size());
        }
        for (const Pattern &pattern : m_patterns) {
            for (const PatternStep &step : pattern.steps)
                m_longestName = qMax(m_longestName, step.key.size());
        }
        for (const PatternStep &step : m_sinkSteps)
            m_longestName = qMax(m_longestName, step.key.size());
    }

    // The answer's value, or the first fault met.
    ParseError read(bool bare, QJsonValue &value)
    {
        Place top;
        for (int i = 0; i < int(m_patterns.size()); ++i)
            top.alive.append({i, 0});
        settle(top, m_bounds.text);
        top.sink = m_sink ? 0 : -1;
        qsizetype at = 0;
        bool read = false;
        if (bare) {
            // As the pages' script parser read it: the one item of a list
            // (the caller closed it).
            qsizetype count = 0;
            read = readList(at, 1, [&](qsizetype &at, int nesting) {
                return count++ == 0 ? build(at, nesting, top, value) : skip(at, nesting);
            });
            if (read && count != 1)
                read = fail(QJsonParseError::GarbageAtEnd);
        } else {
            const char token = nextToken(at);
            if (token == '[')
                read = buildList(at, 1, top, value);
            else if (token == '{')
                read = buildObject(at, 1, top, value);
            else
                read = fail(QJsonParseError::IllegalValue);
        }
        if (read && eatSpace(at))
            fail(QJsonParseError::GarbageAtEnd);
        return m_error;
    }

    QVariantMap cuts() const
    {
        QVariantMap cuts;
        for (const std::map<quint64, Cut> *counted : {&m_counted, &m_always}) {
            for (const auto &[id, cut] : *counted)
                cuts.insert(cut.pointer, cut.sent);
        }
        return cuts;
    }

private:
    bool fail(ParseError error)
    {
        if (m_error == QJsonParseError::NoError)
            m_error = error;
        return false;
    }

    // The bytes, as Qt's parser reads them.

    bool eatSpace(qsizetype &at) const
    {
        while (at < m_size) {
            const char c = m_data[at];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                break;
            ++at;
        }
        return at < m_size;
    }

    // The next byte past blanks, taken whatever it is; 0 for one that is no
    // token, or for the end.
    char nextToken(qsizetype &at) const
    {
        if (!eatSpace(at))
            return 0;
        const char token = m_data[at++];
        switch (token) {
        case '[':
        case '{':
        case ':':
        case ',':
        case ']':
        case '}':
        case '"':
            return token;
        default:
            return 0;
        }
    }

    // The rest of "null", "true" or "false", which the answer must outlast.
    bool readLiteral(qsizetype &at, QLatin1String rest)
    {
        if (m_size - at < rest.size() + 1)
            return fail(QJsonParseError::IllegalValue);
        for (const char c : rest) {
            if (m_data[at++] != c)
                return fail(QJsonParseError::IllegalValue);
        }
        return true;
    }

    // A number, read as leniently as Qt's parser reads it: an integer that
    // fits in 64 bits stays exact, any other is a double. `value` may be
    // null.
    bool readNumber(qsizetype &at, QJsonValue *value)
    {
        const qsizetype start = at;
        bool integer = true;
        if (at < m_size && m_data[at] == '-')
            ++at;
        if (at < m_size && m_data[at] == '0') {
            ++at;
        } else {
            while (at < m_size && isDigit(m_data[at]))
                ++at;
        }
        if (at < m_size && m_data[at] == '.') {
            ++at;
            while (at < m_size && isDigit(m_data[at])) {
                integer = integer && m_data[at] == '0';
                ++at;
            }
        }
        if (at < m_size && (m_data[at] == 'e' || m_data[at] == 'E')) {
            integer = false;
            ++at;
            if (at < m_size && (m_data[at] == '-' || m_data[at] == '+'))
                ++at;
            while (at < m_size && isDigit(m_data[at]))
                ++at;
        }
        if (at >= m_size)
            return fail(QJsonParseError::TerminationByNumber);
        const QByteArray number = QByteArray::fromRawData(m_data + start, at - start);
        bool ok = false;
        if (integer) {
            const qlonglong whole = number.toLongLong(&ok);
            if (ok) {
                if (value)
                    *value = QJsonValue(qint64(whole));
                return true;
            }
        }
        const double fraction = number.toDouble(&ok);
        if (!ok)
            return fail(QJsonParseError::IllegalNumber);
        if (!value)
            return true;
        // One that is whole ("1.0", "1e5") is an integer too, as Qt's
        // parser kept it.
        if (fraction >= -0x1p63 && fraction < 0x1p63 && std::trunc(fraction) == fraction)
            *value = QJsonValue(qint64(fraction));
        else
            *value = QJsonValue(fraction);
        return true;
    }

    // An escape, from its backslash on.
    bool readEscape(qsizetype &at, char16_t &character) const
    {
        if (++at >= m_size)
            return false;
        const uchar escaped = uchar(m_data[at++]);
        switch (escaped) {
        case 'b':
            character = 0x08;
            break;
        case 'f':
            character = 0x0c;
            break;
        case 'n':
            character = 0x0a;
            break;
        case 'r':
            character = 0x0d;
            break;
        case 't':
            character = 0x09;
            break;
        case 'u':
            if (at > m_size - 4)
                return false;
            character = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = hexValue(m_data[at++]);
                if (digit < 0)
                    return false;
                character = char16_t(character << 4 | digit);
            }
            break;
        default:
            // '"', '\\', '/', and any other byte as itself, as Qt's parser
            // read it.
            character = escaped;
            break;
        }
        return true;
    }

    // The next quote or backslash; `high` gathers the bytes on the way, a
    // text's that is not ASCII has its top bit.
    qsizetype quoteOrEscape(qsizetype at, uchar &high) const
    {
        while (at < m_size && m_data[at] != '"' && m_data[at] != '\\')
            high |= uchar(m_data[at++]);
        return at;
    }

    // Bytes of a text, as UTF-8 (a byte that is none reads as U+FFFD), into
    // `text` as far as `keep` characters (-1: all).
    void appendBytes(QString &text, qsizetype from, qsizetype to, qsizetype keep, bool &complete,
                     bool keepMarks = false) const
    {
        if (from == to)
            return;
        // QString::fromUtf8() drops a byte-order mark that begins its bytes,
        // as Qt's parser drops one that begins a text without escapes. In a
        // text with escapes it keeps every one: so is it kept here.
        if (keepMarks && to - from >= 3 && std::memcmp(m_data + from, "\xEF\xBB\xBF", 3) == 0) {
            if (keep >= 0 && text.size() >= keep) {
                complete = false;
                return;
            }
            text += QChar(0xFEFF);
            from += 3;
            if (from == to)
                return;
        }
        if (keep < 0) {
            text += QString::fromUtf8(m_data + from, to - from);
            return;
        }
        const qsizetype room = keep - text.size();
        // No character takes more than three bytes of its own (one outside
        // the basic plane takes four for two): what a cut spoils at the end
        // lies past `room`.
        if (room <= 0) {
            complete = false;
            return;
        }
        qsizetype bytes = to - from;
        if (bytes > 3 * room + 4) {
            bytes = 3 * room + 4;
            complete = false;
        }
        text += QString::fromUtf8(m_data + from, bytes);
        if (text.size() > keep) {
            text.truncate(keep);
            complete = false;
        }
    }

    // A text, from past its opening quote, as Qt's parser reads it: to its
    // closing quote or its first escape, then again, escape by escape. Into
    // `text` (if any) as far as `keep` characters (-1: all); `complete` tells
    // whether that was all of it. A text of ASCII without escapes goes to
    // `plain` instead, where one is given, whole, as the bytes it is.
    bool readText(qsizetype &at, qsizetype keep, QString *text, bool *complete,
                  QLatin1String *plain = nullptr)
    {
        bool whole = true;
        uchar high = 0;
        const qsizetype start = at;
        qsizetype end = quoteOrEscape(at, high);
        if (end + 1 >= m_size)
            return fail(QJsonParseError::UnterminatedString);
        if (m_data[end] == '"') {
            if (plain && high < 0x80)
                *plain = QLatin1String(m_data + start, end - start);
            else if (text)
                appendBytes(*text, start, end, keep, whole);
            at = end + 1;
        } else {
            for (;;) {
                end = quoteOrEscape(at, high);
                if (text)
                    appendBytes(*text, at, end, keep, whole, true);
                at = end;
                if (at >= m_size || m_data[at] == '"')
                    break;
                char16_t character = 0;
                if (!readEscape(at, character))
                    return fail(QJsonParseError::IllegalEscapeSequence);
                if (!text)
                    continue;
                if (keep < 0 || text->size() < keep)
                    text->append(QChar(character));
                else
                    whole = false;
            }
            if (++at >= m_size)
                return fail(QJsonParseError::UnterminatedString);
        }
        if (complete)
            *complete = whole;
        return true;
    }

    // The grammar of a list, from past its '[': `item(at, nesting)` reads
    // each item.
    template<typename Item> bool readList(qsizetype &at, int nesting, Item &&item)
    {
        if (nesting > AnswerRead::MaxNesting)
            return fail(QJsonParseError::DeepNesting);
        if (!eatSpace(at))
            return fail(QJsonParseError::UnterminatedArray);
        if (m_data[at] == ']') {
            ++at;
            return true;
        }
        for (;;) {
            if (!eatSpace(at))
                return fail(QJsonParseError::UnterminatedArray);
            if (!item(at, nesting))
                return false;
            const char token = nextToken(at);
            if (token == ']')
                return true;
            if (token != ',')
                return fail(eatSpace(at) ? QJsonParseError::MissingValueSeparator
                                         : QJsonParseError::UnterminatedArray);
        }
    }

    // The grammar of an object, from past its '{': `key(at)` reads each key
    // from past its quote, `value(at, nesting)` its value.
    template<typename Key, typename Value>
    bool readObject(qsizetype &at, int nesting, Key &&key, Value &&value)
    {
        if (nesting > AnswerRead::MaxNesting)
            return fail(QJsonParseError::DeepNesting);
        char token = nextToken(at);
        while (token == '"') {
            if (!key(at))
                return false;
            if (nextToken(at) != ':')
                return fail(QJsonParseError::MissingNameSeparator);
            if (!eatSpace(at))
                return fail(QJsonParseError::UnterminatedObject);
            if (!value(at, nesting))
                return false;
            token = nextToken(at);
            if (token != ',')
                break;
            token = nextToken(at);
            if (token == '}')
                return fail(QJsonParseError::MissingObject);
        }
        if (token != '}')
            return fail(QJsonParseError::UnterminatedObject);
        return true;
    }

    // A scalar, from past its first byte `first`, checked; into `value`
    // where one is given.
    bool readScalar(char first, qsizetype &at, QJsonValue *value)
    {
        switch (first) {
        case 'n':
            return readLiteral(at, QLatin1String("ull")) && keep(value, QJsonValue::Null);
        case 't':
            return readLiteral(at, QLatin1String("rue")) && keep(value, true);
        case 'f':
            return readLiteral(at, QLatin1String("alse")) && keep(value, false);
        case ',':
            return fail(QJsonParseError::IllegalValue);
        case ']':
        case '}':
            return fail(QJsonParseError::MissingObject);
        default:
            --at;
            return readNumber(at, value);
        }
    }

    static bool keep(QJsonValue *value, const QJsonValue &scalar)
    {
        if (value)
            *value = scalar;
        return true;
    }

    // A key, from past its quote, and what parts it from its value.
    bool skipKey(qsizetype &at)
    {
        if (!readText(at, 0, nullptr, nullptr))
            return false;
        if (nextToken(at) != ':')
            return fail(QJsonParseError::MissingNameSeparator);
        if (!eatSpace(at))
            return fail(QJsonParseError::UnterminatedObject);
        return true;
    }

    // Past what follows a value in the lists and objects `open` (their
    // opening bytes, innermost last), those it closes taken off: to the next
    // value, or out of them all.
    bool skipAfterValue(qsizetype &at, QVarLengthArray<char, 64> &open)
    {
        while (!open.isEmpty()) {
            const char token = nextToken(at);
            if (open.last() == '[') {
                if (token == ']') {
                    open.removeLast();
                    continue;
                }
                if (token != ',')
                    return fail(eatSpace(at) ? QJsonParseError::MissingValueSeparator
                                             : QJsonParseError::UnterminatedArray);
                return eatSpace(at) || fail(QJsonParseError::UnterminatedArray);
            }
            if (token == '}') {
                open.removeLast();
                continue;
            }
            if (token != ',')
                return fail(QJsonParseError::UnterminatedObject);
            const char next = nextToken(at);
            if (next == '}')
                return fail(QJsonParseError::MissingObject);
            if (next != '"')
                return fail(QJsonParseError::UnterminatedObject);
            return skipKey(at);
        }
        return true;
    }

    // A value, at a byte that is no blank, checked and passed over by the
    // grammar readList() and readObject() read, but without recursion: what
    // is open is a stack of bytes, whatever the depth. `nesting` is the
    // depth of the list or object holding it; `items` gets the number of
    // items of the list or object it is, if it is one.
    bool skip(qsizetype &at, int nesting, qsizetype *items = nullptr)
    {
        QVarLengthArray<char, 64> open;
        qsizetype count = 0;
        for (;;) {
            if (open.size() == 1)
                ++count;
            const char first = m_data[at++];
            if (first == '"') {
                if (!readText(at, 0, nullptr, nullptr))
                    return false;
            } else if (first == '[' || first == '{') {
                if (nesting + open.size() + 1 > AnswerRead::MaxNesting)
                    return fail(QJsonParseError::DeepNesting);
                open.append(first);
                if (first == '[') {
                    if (!eatSpace(at))
                        return fail(QJsonParseError::UnterminatedArray);
                    if (m_data[at] != ']')
                        continue;
                    ++at;
                } else {
                    const char token = nextToken(at);
                    if (token == '"') {
                        if (!skipKey(at))
                            return false;
                        continue;
                    }
                    if (token != '}')
                        return fail(QJsonParseError::UnterminatedObject);
                }
                open.removeLast();
            } else if (!readScalar(first, at, nullptr)) {
                return false;
            }
            if (!skipAfterValue(at, open))
                return false;
            if (open.isEmpty())
                break;
        }
        if (items)
            *items = count;
        return true;
    }

    // A value, at a byte that is no blank, built within its place's bounds.
    // `nesting` is the depth of the list or object holding it.
    bool build(qsizetype &at, int nesting, const Place &place, QJsonValue &value)
    {
        const char first = m_data[at++];
        // Where a text is read, a list or object is none: not a tree for
        // the page to draw as text, nor one to hold.
        if (place.readsText && (first == '[' || first == '{')) {
            value = QJsonValue(QJsonValue::Null);
            return skip(--at, nesting);
        }
        switch (first) {
        case '"':
            return buildText(at, place, value);
        case '[':
            return buildList(at, nesting + 1, place, value);
        case '{':
            return buildObject(at, nesting + 1, place, value);
        default: {
            const qsizetype start = at - 1;
            if (!readScalar(first, at, &value))
                return false;
            // A number that goes back to the device is kept as it wrote it
            // or not at all: digits a double cannot hold would name another
            // number there.
            if (isWhole(place) && value.isDouble()
                && !sameNumber(QByteArrayView(m_data + start, at - start), value))
                value = QJsonValue(QJsonValue::Null);
            return true;
        }
        }
    }

    static bool isWhole(const Place &place)
    {
        return place.rule && place.rule->maxText == AnswerRule::Whole;
    }

    bool buildText(qsizetype &at, const Place &place, QJsonValue &value)
    {
        QString text;
        QLatin1String plain;
        // A text kept whole cannot be cut: one longer than the budget has
        // room for is none. It is read no further than that room.
        const bool whole = place.ownText <= 0;
        // No text is longer than the body.
        const qint64 room = whole
            ? qMin<qint64>(roomFor(&AnswerBudget::characters, &Tally::characters), m_size)
            : 0;
        const qsizetype keep = whole ? qsizetype(room) + 1 : place.ownText + 1;
        const qsizetype start = at;
        bool complete = true;
        if (!readText(at, keep, &text, &complete, &plain))
            return false;
        if (whole) {
            const qint64 size = plain.data() ? plain.size() : costOf(text);
            // A whole text goes back to the device: one that would not go
            // back as the device wrote it would name something else there
            // (a lone surrogate is written "?", a byte that is not UTF-8
            // U+FFFD), so it is none.
            if (!complete || size > room
                || (isWhole(place) && !plain.data()
                    && (!QByteArrayView(m_data + start, at - 1 - start).isValidUtf8()
                        || hasLoneSurrogate(text)))) {
                value = QJsonValue(QJsonValue::Null);
                return true;
            }
            charge(0, 0, size);
            value = plain.data() ? QJsonValue(plain) : QJsonValue(text);
            return true;
        }
        // A text of ASCII is kept as its bytes, one a character, but for
        // its cut.
        if (plain.data() && plain.size() <= place.ownText)
            value = QJsonValue(plain);
        else if (plain.data())
            value = cutText(QString::fromLatin1(plain.left(place.ownText + 1)), place.ownText);
        else
            value = cutText(text, place.ownText);
        charge(0, 0,
               plain.data() ? qMin<qsizetype>(plain.size(), place.ownText + 1)
                            : costOf(value.toString()));
        return true;
    }

    // What a kept text costs the budget: its characters, but where it is
    // handed to the sink, which holds its texts as UTF-8, its bytes there. A
    // byte that is not UTF-8 comes out as U+FFFD, three bytes: counted by
    // characters, a list of such bytes would take three times its answer.
    qint64 costOf(const QString &text) const
    {
        if (!m_handing)
            return text.size();
        qint64 bytes = 0;
        for (const QChar c : text)
            bytes += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 || c.isSurrogate() ? 2 : 3;
        return bytes;
    }

    // The rule that names a place, and the bounds it gives; texts inherit
    // `inheritedText` but where the rule says otherwise.
    void settle(Place &place, int inheritedText) const
    {
        for (const Alive &alive : place.alive) {
            const Pattern &pattern = m_patterns[size_t(alive.pattern)];
            if (alive.matched != int(pattern.steps.size()))
                continue;
            if (!pattern.rule)
                place.readsText = true;
            else if (!place.rule)
                place.rule = pattern.rule;
        }
        const AnswerRule *rule = place.rule;
        if (rule && rule->maxText == AnswerRule::Whole)
            place.readsText = true;
        const bool ownText = rule && rule->maxText != AnswerRule::Inherit;
        place.ownText = ownText ? rule->maxText : inheritedText;
        // A whole text is the rule's place alone: what is inside a list or
        // object there is cut as anywhere else.
        place.text = ownText && rule->maxText != AnswerRule::Whole ? rule->maxText : inheritedText;
        place.items
            = rule && rule->maxItems != AnswerRule::Inherit ? rule->maxItems : m_bounds.items;
    }

    // The place one step below: under a key (nullptr for one too long to
    // name anything) or at a list's index.
    Place below(const Place &place, const QString *key, qsizetype index) const
    {
        Place next;
        for (const Alive &alive : place.alive) {
            const std::vector<PatternStep> &steps = m_patterns[size_t(alive.pattern)].steps;
            if (alive.matched < int(steps.size())) {
                const PatternStep &step = steps[size_t(alive.matched)];
                if (step.any || step.matches(key, index))
                    next.alive.append({alive.pattern, alive.matched + 1});
            }
        }
        settle(next, place.text);
        next.depth = place.depth + 1;
        if (place.sink >= 0 && place.sink < int(m_sinkSteps.size())
            && m_sinkSteps[size_t(place.sink)].matches(key, index))
            next.sink = place.sink + 1;
        return next;
    }

    bool isSink(const Place &place) const
    {
        return m_sink && place.sink == int(m_sinkSteps.size());
    }

    void pushKey(const QString &key)
    {
        qsizetype length = 1 + key.size();
        for (const QChar c : key)
            length += c == QLatin1Char('~') || c == QLatin1Char('/') ? 1 : 0;
        m_path.push_back({key, -1, length});
        m_pointerLength += length;
    }

    void pushIndex(qsizetype index)
    {
        qsizetype length = 2;
        for (qsizetype rest = index / 10; rest > 0; rest /= 10)
            ++length;
        m_path.push_back({QString(), index, length});
        m_pointerLength += length;
    }

    void popStep()
    {
        m_pointerLength -= m_path.back().length;
        m_path.pop_back();
    }

    QString pointerHere() const
    {
        QString pointer;
        pointer.reserve(m_pointerLength);
        for (const PathStep &step : m_path) {
            pointer += QLatin1Char('/');
            if (step.index >= 0) {
                pointer += QString::number(step.index);
                continue;
            }
            for (const QChar c : step.key) {
                if (c == QLatin1Char('~'))
                    pointer += QLatin1String("~0");
                else if (c == QLatin1Char('/'))
                    pointer += QLatin1String("~1");
                else
                    pointer += c;
            }
        }
        return pointer;
    }

    // Counts a cut of the value being read, whose list or object has `id`.
    // The cuts kept are the first MaxCuts in the device's order (a value
    // before those inside it, each before the next), but for those whose
    // rule counts always; a cut before others takes the place of the last.
    void record(quint64 id, const Place &place, qsizetype sent)
    {
        if (m_scouting > 0)
            return;
        const bool always = place.rule && place.rule->countKept;
        if (!always) {
            if (m_pointerLength > AnswerRead::MaxPointer)
                return;
            if (qsizetype(m_counted.size() + m_always.size()) >= AnswerRead::MaxCuts) {
                if (m_counted.empty() || m_counted.rbegin()->first < id)
                    return;
                m_counted.erase(std::prev(m_counted.end()));
            }
        }
        (always ? m_always : m_counted).emplace(id, Cut {pointerHere(), sent});
    }

    // The cuts counted inside a value no longer kept.
    void forget(const Member &member)
    {
        for (std::map<quint64, Cut> *counted : {&m_counted, &m_always})
            counted->erase(counted->lower_bound(member.cutsFrom),
                           counted->lower_bound(member.cutsTo));
    }

    // The budget of one of `items` items.
    AnswerBudget shareOf(qsizetype items) const
    {
        const AnswerBudget &budget = m_bounds.budget;
        return {qMax<qint64>(1, budget.containers / items), qMax<qint64>(1, budget.items / items),
                qMax<qint64>(1, budget.characters / items)};
    }

    // Counts what was just kept, where it is kept: in the value, in an item
    // a chooser is offered, or in one handed to the sink.
    void charge(qint64 containers, qint64 items, qint64 characters)
    {
        const auto add = [&](Tally &tally) {
            tally.containers += containers;
            tally.items += items;
            tally.characters += characters;
        };
        if (m_scouting > 0) {
            add(m_scout);
        } else if (m_handing) {
            add(m_item);
            add(m_handed);
        } else {
            add(m_kept);
        }
    }

    // What the budget has left, of its lists and objects, items or
    // characters, where the next value is kept.
    qint64 roomFor(qint64 AnswerBudget::*most, qint64 Tally::*kept) const
    {
        qint64 room = 0;
        if (m_scouting > 0)
            room = m_scoutBudget.*most - m_scout.*kept;
        else if (m_handing)
            room = qMin(m_bounds.sinkItem.*most - m_item.*kept,
                        m_bounds.sinkTotal.*most - m_handed.*kept);
        else
            room = m_bounds.budget.*most - m_kept.*kept;
        return qMax<qint64>(room, 0);
    }

    // A list's or object's bound, within what the budget has left: a bound
    // longer than the budget's (the sink's list, whose items each have a
    // budget of their own) is no leave to keep past it.
    qsizetype boundOf(const Place &place, bool sinking) const
    {
        const qsizetype bound = qMax(place.items, 0);
        return sinking && m_scouting == 0
            ? bound
            : qsizetype(qMin<qint64>(bound, roomFor(&AnswerBudget::items, &Tally::items)));
    }

    // The budget where the next list or object would be kept is spent.
    bool spent() const
    {
        if (m_scouting > 0)
            return !m_scout.within(m_scoutBudget);
        if (m_handing)
            return !m_item.within(m_bounds.sinkItem) || !m_handed.within(m_bounds.sinkTotal);
        return !m_kept.within(m_bounds.budget);
    }

    // A list or object deeper than MaxDepth, or past the budget, from past
    // its opening byte: kept empty, its items counted.
    bool keepEmpty(qsizetype &at, int nesting, const Place &place, QJsonValue &value, bool isList)
    {
        qsizetype items = 0;
        if (!skip(--at, nesting - 1, &items))
            return false;
        value = isList ? QJsonValue(QJsonArray()) : QJsonValue(QJsonObject());
        const quint64 id = m_nextId++;
        if (items > 0)
            record(id, place, items);
        return true;
    }

    bool buildList(qsizetype &at, int nesting, const Place &place, QJsonValue &value)
    {
        if (place.depth >= AnswerRead::MaxDepth || spent())
            return keepEmpty(at, nesting, place, value, true);
        charge(1, 0, 0);
        const quint64 id = m_nextId++;
        const bool sinking = isSink(place);
        const qsizetype items = boundOf(place, sinking);
        const AnswerChooser chooser = place.rule ? place.rule->chooser : nullptr;

        // A chooser sees every item, as it would be kept, before any is:
        // the list is read twice, its items dropped the first time.
        bool chosen = false;
        QList<qsizetype> kept;
        qsizetype counted = 0;
        if (chooser && items > 0) {
            const qsizetype start = at;
            const std::unique_ptr<AnswerChoice> choice
                = chooser(place.parent ? *place.parent : QJsonObject(), items);
            qsizetype count = 0;
            ++m_scouting;
            const bool read = readList(at, nesting, [&](qsizetype &at, int nesting) {
                // Each item offered is dropped once offered: each has its
                // share of the budget, as if the list were kept whole.
                if (m_scouting == 1) {
                    m_scout = Tally();
                    m_scoutBudget = shareOf(items);
                }
                QJsonValue item;
                if (!build(at, nesting, below(place, nullptr, count), item))
                    return false;
                choice->offer(count++, item);
                return true;
            });
            --m_scouting;
            if (!read)
                return false;
            if (count > items) {
                chosen = true;
                kept = choice->kept(counted);
                std::sort(kept.begin(), kept.end());
                kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
                kept.erase(std::remove_if(kept.begin(), kept.end(),
                                          [count](qsizetype i) { return i < 0 || i >= count; }),
                           kept.end());
                if (kept.size() > items)
                    kept.resize(items);
            }
            at = start;
        }

        QJsonArray list;
        qsizetype count = 0;
        qsizetype next = 0;
        const bool read = readList(at, nesting, [&](qsizetype &at, int nesting) {
            const qsizetype index = count++;
            const bool keep = chosen ? next < kept.size() && kept.at(next) == index : index < items;
            if (!keep)
                return skip(at, nesting);
            ++next;
            QJsonValue item;
            pushIndex(index);
            const bool handed = sinking && m_scouting == 0;
            if (handed) {
                m_item = Tally();
                m_handing = true;
            } else {
                charge(0, 1, 0);
            }
            const bool built = build(at, nesting, below(place, nullptr, index), item);
            if (handed)
                m_handing = false;
            popStep();
            if (!sinking)
                list.append(item);
            else if (handed)
                m_sink->take(item);
            return built;
        });
        if (!read)
            return false;
        if (chosen)
            record(id, place, counted);
        else if (count > items)
            record(id, place, count);
        value = list;
        return true;
    }

    std::pair<int, quint64> rankOf(const Place &place, const QString *key, bool onSinkPath,
                                   quint64 arrival) const
    {
        if (onSinkPath)
            return {0, 0};
        if (key) {
            if (place.rule && place.rule->keysNamedFirst) {
                const auto named = m_named.constFind(*key);
                if (named != m_named.cend())
                    return {1, quint64(*named)};
            }
            const auto field = m_fields.constFind(*key);
            if (field != m_fields.cend())
                return {2, quint64(*field)};
        }
        return {OtherKey, arrival};
    }

    // A member's value, built under its key as kept.
    bool buildMember(qsizetype &at, int nesting, const Place &place, Member &member)
    {
        pushKey(member.key);
        member.cutsFrom = m_nextId;
        const bool built = build(at, nesting, place, member.value);
        member.cutsTo = m_nextId;
        popStep();
        return built;
    }

    bool buildObject(qsizetype &at, int nesting, const Place &place, QJsonValue &value)
    {
        if (place.depth >= AnswerRead::MaxDepth || spent())
            return keepEmpty(at, nesting, place, value, false);
        charge(1, 0, 0);
        const quint64 id = m_nextId++;
        KeptMembers kept(boundOf(place, false));
        // The lists whose choosers read their siblings, read at the end.
        std::vector<Later> later;
        qsizetype count = 0;
        // A key is read as far as its bound needs, or as every name it
        // could match does.
        const qsizetype keyKeep
            = place.text > 0 ? qMax<qsizetype>(place.text, m_longestName) + 1 : -1;
        QString key;
        bool wholeKey = true;

        // A member no longer kept, and what was counted inside it.
        const auto drop = [&](int slot) {
            forget(kept.at(slot));
            kept.at(slot).later = -1;
            later.erase(std::remove_if(later.begin(), later.end(),
                                       [slot](const Later &list) { return list.member == slot; }),
                        later.end());
        };
        const auto readKey = [&](qsizetype &at) {
            key.clear();
            return readText(at, keyKeep, &key, &wholeKey);
        };
        const auto readMember = [&](qsizetype &at, int nesting) {
            const QString *fullKey = wholeKey ? &key : nullptr;
            const QString shown = cutText(key, place.text);
            const Place next = below(place, fullKey, -1);
            int slot = kept.find(shown);
            if (slot >= 0) {
                // The last of equal keys counts, as Qt's parser had it (keys
                // that read alike once cut are equal); on the way to the
                // sink the first does: what was handed out stays so.
                if (kept.at(slot).onSinkPath)
                    return skip(at, nesting);
                drop(slot);
            } else {
                ++count;
                const bool onSinkPath = next.sink >= 0;
                slot = kept.admit(shown, rankOf(place, fullKey, onSinkPath, quint64(count)),
                                  onSinkPath, drop);
                if (slot < 0)
                    return skip(at, nesting);
                charge(0, 1, shown.size());
            }
            Member &member = kept.at(slot);
            member.value = QJsonValue();
            member.cutsFrom = member.cutsTo = 0;
            if (next.rule && next.rule->chooser && m_data[at] == '[') {
                member.later = at;
                later.push_back({slot, nesting, next});
                return skip(at, nesting);
            }
            return buildMember(at, nesting, next, member);
        };
        if (!readObject(at, nesting, readKey, readMember))
            return false;

        if (!later.empty()) {
            const QJsonObject parent = kept.object(false);
            for (Later &list : later) {
                Member &member = kept.at(list.member);
                qsizetype from = member.later;
                member.later = -1;
                list.place.parent = &parent;
                if (!buildMember(from, list.nesting, list.place, member))
                    return false;
            }
        }
        if (count > kept.bound())
            record(id, place, count);
        value = kept.object(true);
        return true;
    }

    const char *m_data;
    const qsizetype m_size;
    ParseError m_error = QJsonParseError::NoError;
    const AnswerBounds &m_bounds;
    const AnswerItemSink *m_sink;
    std::vector<Pattern> m_patterns;
    std::vector<PatternStep> m_sinkSteps;
    QHash<QString, int> m_named;
    QHash<QString, int> m_fields;
    qsizetype m_longestName = 0;
    // Reading a chooser's list the first time: nothing is counted or handed
    // out.
    int m_scouting = 0;
    // What is kept against the entry's budget; what each item a chooser is
    // offered takes, against its share of it; what the item being handed to
    // the sink takes, and all those handed, against the sink's.
    Tally m_kept;
    Tally m_scout;
    AnswerBudget m_scoutBudget;
    Tally m_item;
    Tally m_handed;
    bool m_handing = false;
    // Each list and object built has the next, in the device's order.
    quint64 m_nextId = 0;
    std::map<quint64, Cut> m_counted;
    std::map<quint64, Cut> m_always;
    std::vector<PathStep> m_path;
    qsizetype m_pointerLength = 0;
};

QString excerptOf(const QByteArray &body, qsizetype start)
{
    // Enough bytes for MaxExcerpt characters of any UTF-8 text.
    QString text = QString::fromUtf8(body.mid(start, AnswerRead::MaxExcerpt * 4));
    if (text.size() > AnswerRead::MaxExcerpt)
        text.truncate(AnswerRead::MaxExcerpt);
    return text;
}

} // namespace

QThreadPool *answerReaderPool()
{
    // A few threads of their own: a long answer being read never waits
    // behind the pictures' decoders, nor they behind it.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        p->setObjectName(QStringLiteral("Answer readers"));
        // A reading uses its request's entry, and the table goes as the
        // program ends: the program waits for the readings under way as
        // it closes.
        qAddPostRoutine([] { answerReaderPool()->waitForDone(); });
        return p;
    }();
    return pool;
}

AnswerRead readAnswer(QByteArray body, const AnswerBounds &bounds, const QStringList &namedKeys,
                      const AnswerItemSink *sink)
{
    AnswerRead read;
    read.bytes = body.size();
    if (body.size() > bounds.maxBytes) {
        read.tooLarge = true;
        read.blank = false;
        read.errorText = QStringLiteral("response larger than %1 bytes").arg(bounds.maxBytes);
        return read;
    }
    // A byte-order mark says only that the text is UTF-8: Qt's parser passes
    // over it, and so does every reading, a bare value's and a text's too.
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    qsizetype start = 0;
    while (start < body.size() && QChar::isSpace(uchar(body.at(start))))
        ++start;
    read.blank = start == body.size();
    read.excerpt = excerptOf(body, start);

    const bool bare
        = bounds.bareValues && !read.blank && body.at(start) != '{' && body.at(start) != '[';
    // A bare value is read as the one item of a list, as the pages' parser
    // read it: the list's end is the body's.
    if (bare)
        body.append(']');
    QJsonValue value;
    QJsonParseError error;
    error.offset = 0;
    {
        Reader reader(body, bounds, namedKeys, sink);
        error.error = reader.read(bare, value);
        if (error.error == QJsonParseError::NoError)
            read.cuts = reader.cuts();
    }
    body = QByteArray();
    read.errorText = error.errorString();
    if (error.error != QJsonParseError::NoError)
        return read;
    read.outcome = AnswerRead::Answer;
    read.value = value;
    return read;
}
