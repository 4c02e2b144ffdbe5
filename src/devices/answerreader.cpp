#include "answerreader.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <QThreadPool>
#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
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

QList<qsizetype> nearestSystemVersions(const QJsonArray &list, const QJsonObject &parent,
                                       qsizetype max, qsizetype &counted)
{
    static const QString prefix = QStringLiteral("@system-");
    struct Version
    {
        qsizetype index;
        std::vector<double> parts;
    };
    std::vector<Version> versions;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonValue entry = list.at(i);
        if (!entry.isString())
            continue;
        const QString name = entry.toString();
        if (name.size() > prefix.size() && name.startsWith(prefix))
            versions.push_back({i, versionParts(QStringView(name).mid(prefix.size()))});
    }
    counted = qsizetype(versions.size());
    // Oldest first; the active version's place among them is where it
    // would stand, whether or not the device lists it.
    std::stable_sort(versions.begin(), versions.end(), [](const Version &x, const Version &y) {
        return compareParts(x.parts, y.parts) < 0;
    });
    const std::vector<double> active
        = versionParts(parent.value(QStringLiteral("active_version")).toString());
    const auto place = std::lower_bound(versions.begin(), versions.end(), active,
                                        [](const Version &x, const std::vector<double> &version) {
                                            return compareParts(x.parts, version) < 0;
                                        });
    // Outwards from that place: the newer side first at each step.
    qsizetype above = place - versions.begin();
    qsizetype below = above - 1;
    const qsizetype size = qsizetype(versions.size());
    QList<qsizetype> kept;
    while (kept.size() < max && (above < size || below >= 0)) {
        if (above < size)
            kept.append(versions[size_t(above++)].index);
        if (kept.size() < max && below >= 0)
            kept.append(versions[size_t(below--)].index);
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

namespace {

// One step of a rule's pointer, split once per reading.
struct Pattern
{
    QStringList steps;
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

class Bounder
{
public:
    static constexpr qsizetype MaxCuts = 100;

    Bounder(const AnswerBounds &bounds, const QStringList &namedKeys, QVariantMap &cuts)
        : m_bounds(bounds)
        , m_namedKeys(namedKeys)
        , m_cuts(cuts)
    {
        for (const AnswerRule &rule : bounds.rules)
            m_patterns.push_back({stepsOf(rule.pointer), &rule});
    }

    QJsonValue top(const QJsonValue &value)
    {
        AliveList alive;
        for (int i = 0; i < int(m_patterns.size()); ++i)
            alive.append({i, 0});
        bool changed = false;
        return bound(value, QJsonObject(), alive, m_bounds.text, changed);
    }

private:
    // One step of the path to a value: a key, or a list's index.
    struct Step
    {
        QString key;
        qsizetype index = -1;

        QString text() const { return index < 0 ? key : QString::number(index); }
    };

    // The rules alive below a step, from those alive above it.
    AliveList below(const AliveList &alive, const Step &step) const
    {
        AliveList next;
        for (const Alive &a : alive) {
            const QStringList &steps = m_patterns[size_t(a.pattern)].steps;
            if (a.matched < steps.size()
                && (steps.at(a.matched) == QLatin1String("*")
                    || steps.at(a.matched) == step.text()))
                next.append({a.pattern, a.matched + 1});
        }
        return next;
    }

    const AnswerRule *ruleHere(const AliveList &alive) const
    {
        for (const Alive &a : alive) {
            const Pattern &pattern = m_patterns[size_t(a.pattern)];
            if (a.matched == pattern.steps.size())
                return pattern.rule;
        }
        return nullptr;
    }

    // A cut's count, under its pointer. A list of thousands of objects each
    // cut would make the counts a list as long: past MaxCuts they are not
    // kept. A value is counted before what it holds, so the counts of the
    // outer lists, those a page reads, are always among them.
    void record(const AnswerRule *rule, qsizetype sent)
    {
        if (m_cuts.size() < MaxCuts || (rule && rule->countKept))
            m_cuts.insert(pointerHere(), sent);
    }

    QString pointerHere() const
    {
        QString pointer;
        for (const Step &step : m_path) {
            QString escaped = step.text();
            escaped.replace(QLatin1Char('~'), QLatin1String("~0"))
                .replace(QLatin1Char('/'), QLatin1String("~1"));
            pointer += QLatin1Char('/') + escaped;
        }
        return pointer;
    }

    QJsonValue bound(const QJsonValue &value, const QJsonObject &parent, const AliveList &alive,
                     int inheritedText, bool &changed)
    {
        const AnswerRule *rule = ruleHere(alive);
        const int text
            = rule && rule->maxText != AnswerRule::Inherit ? rule->maxText : inheritedText;
        const int items
            = rule && rule->maxItems != AnswerRule::Inherit ? rule->maxItems : m_bounds.items;
        switch (value.type()) {
        case QJsonValue::String: {
            const QString original = value.toString();
            if (text == AnswerRule::Whole || original.size() <= text)
                return value;
            changed = true;
            return cutText(original, text);
        }
        case QJsonValue::Array:
            return boundList(value.toArray(), parent, alive, rule, items, text, changed);
        case QJsonValue::Object:
            return boundObject(value.toObject(), alive, rule, items, text, changed);
        default:
            return value;
        }
    }

    QJsonValue boundList(const QJsonArray &list, const QJsonObject &parent, const AliveList &alive,
                         const AnswerRule *rule, int items, int text, bool &changed)
    {
        QList<qsizetype> kept;
        const bool cut = list.size() > items;
        if (cut) {
            qsizetype counted = list.size();
            if (rule && rule->chooser) {
                kept = rule->chooser(list, parent, items, counted);
                if (kept.size() > items)
                    kept.resize(items);
            } else {
                kept.reserve(items);
                for (qsizetype i = 0; i < items; ++i)
                    kept.append(i);
            }
            record(rule, counted);
        }
        const qsizetype count = cut ? kept.size() : list.size();
        QJsonArray result;
        bool anyChanged = cut;
        for (qsizetype n = 0; n < count; ++n) {
            const qsizetype i = cut ? kept.at(n) : n;
            const Step step {QString(), i};
            m_path.push_back(step);
            bool itemChanged = false;
            const QJsonValue item
                = bound(list.at(i), QJsonObject(), below(alive, step), text, itemChanged);
            m_path.pop_back();
            if (itemChanged && !anyChanged) {
                // The items before this one are kept as they came.
                for (qsizetype m = 0; m < n; ++m)
                    result.append(list.at(cut ? kept.at(m) : m));
                anyChanged = true;
            }
            if (anyChanged)
                result.append(item);
        }
        if (!anyChanged)
            return list;
        changed = true;
        return result;
    }

    QJsonValue boundObject(const QJsonObject &object, const AliveList &alive,
                           const AnswerRule *rule, int items, int text, bool &changed)
    {
        QStringList keys;
        const bool cut = object.size() > items;
        if (cut) {
            QSet<QString> named;
            const auto keepFirst = [&](const QStringList &wanted) {
                for (const QString &key : wanted) {
                    if (keys.size() < items && object.contains(key) && !named.contains(key)) {
                        keys.append(key);
                        named.insert(key);
                    }
                }
            };
            if (rule && rule->keysNamedFirst)
                keepFirst(m_namedKeys);
            keepFirst(m_bounds.fields);
            for (auto it = object.constBegin(); it != object.constEnd() && keys.size() < items;
                 ++it) {
                if (!named.contains(it.key()))
                    keys.append(it.key());
            }
            record(rule, object.size());
        } else {
            keys = object.keys();
        }
        QJsonObject result;
        bool anyChanged = cut;
        for (const QString &key : std::as_const(keys)) {
            const QString shownKey = text == AnswerRule::Whole ? key : cutText(key, text);
            // The pointers of the cuts below name the key as the page sees
            // it: a key of megabytes would otherwise be copied into each.
            const Step step {shownKey};
            m_path.push_back(step);
            bool itemChanged = false;
            const QJsonValue item
                = bound(object.value(key), object, below(alive, step), text, itemChanged);
            m_path.pop_back();
            if (shownKey != key)
                itemChanged = true;
            // Two keys that read alike once cut: the first stays.
            if (!result.contains(shownKey))
                result.insert(shownKey, item);
            anyChanged = anyChanged || itemChanged;
        }
        if (!anyChanged)
            return object;
        changed = true;
        return result;
    }

    const AnswerBounds &m_bounds;
    const QStringList &m_namedKeys;
    QVariantMap &m_cuts;
    std::vector<Pattern> m_patterns;
    std::vector<Step> m_path;
};

// Hands the items of the list at `steps` below `value` to the sink, and
// leaves the list empty there.
void handOver(QJsonValue &value, QStringList steps, const AnswerItemSink &sink)
{
    if (steps.isEmpty()) {
        if (!value.isArray())
            return;
        const QJsonArray list = value.toArray();
        value = QJsonArray();
        for (const QJsonValue &item : list)
            sink.take(item);
        return;
    }
    if (!value.isObject())
        return;
    const QString key = steps.takeFirst();
    QJsonObject object = value.toObject();
    const auto found = object.find(key);
    if (found == object.end())
        return;
    QJsonValue inner = *found;
    *found = QJsonValue();
    handOver(inner, steps, sink);
    object.insert(key, inner);
    value = object;
}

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
    qsizetype start = 0;
    while (start < body.size() && QChar::isSpace(uchar(body.at(start))))
        ++start;
    read.blank = start == body.size();
    read.excerpt = excerptOf(body, start);

    QJsonParseError error;
    QJsonValue value;
    const bool bare
        = bounds.bareValues && !read.blank && body.at(start) != '{' && body.at(start) != '[';
    if (bare) {
        // The parser reads objects and lists only: a bare value is read as
        // the one item of a list.
        body.insert(0, '[');
        body.append(']');
        const QJsonDocument document = QJsonDocument::fromJson(body, &error);
        body = QByteArray();
        if (error.error == QJsonParseError::NoError && document.array().size() != 1) {
            error.error = QJsonParseError::GarbageAtEnd;
        } else {
            value = document.array().at(0);
        }
    } else {
        QJsonDocument document = QJsonDocument::fromJson(body, &error);
        body = QByteArray();
        value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    }
    read.errorText = error.errorString();
    if (error.error != QJsonParseError::NoError)
        return read;
    read.outcome = AnswerRead::Answer;
    Bounder bounder(bounds, namedKeys, read.cuts);
    read.value = bounder.top(value);
    if (sink)
        handOver(read.value, stepsOf(sink->pointer), *sink);
    return read;
}

QFuture<AnswerRead> readAnswerLater(QByteArray body, const AnswerBounds &bounds,
                                    const QStringList &namedKeys)
{
    return QtConcurrent::run(answerReaderPool(),
                             [body = std::move(body), bounds, namedKeys]() mutable {
                                 return readAnswer(std::move(body), bounds, namedKeys);
                             });
}
