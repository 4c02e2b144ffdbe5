#pragma once

// The one reader of a device's JSON answers, for the device manager and the
// pages alike. It turns an answer's bytes into two of the three outcomes the
// system knows (a network error is the caller's, who has no bytes to give):
// unreadable, or an answer. What it keeps of an answer is bounded by what
// the request declares in its entry of the request table (requesttable.h):
//
//  - every list, and every object, is cut to a number of items, and the cut
//    is counted: AnswerRead::cuts holds, under the JSON pointer of each list
//    or object cut ("/payload/subvolumes"), how many items the device sent;
//  - every text, object keys included, is cut to a number of characters and
//    ends in "…" when it was cut; a text that goes back to the device (an
//    image's id, a file's path) is declared whole and kept as it came;
//  - a list or object deeper than MaxDepth is kept empty, and counted;
//  - a reading keeps at most the entry's budget in all: the lists and
//    objects, their items and the characters of their texts and keys,
//    summed over the whole value. A list or object met once any of the
//    three is spent is kept empty, and counted, as one past MaxDepth: a
//    tree within every list's bound still grows with the body, which a
//    bound per list cannot stop. A list or object keeps no more items
//    than the budget has left when it opens, whatever its bound (but the
//    list handed to a sink, whose items have budgets of their own), the
//    cut counted. A text kept whole that the budget has no
//    room left for is none. Each item a chooser is offered is read within
//    its share of the budget (the budget over the list's bound); each item
//    handed to a sink within the sink's budgets, one for each item and one
//    for them all;
//  - a list or object where a text is read (a name, an id, an address: a
//    place the entry's sample holds a text, or a rule keeps whole) is none
//    (null), not a tree;
//  - which items of a cut list are kept is the first ones in the device's
//    order, unless the rule names a chooser (the versions nearest the active
//    one, the capture files first); a cut object keeps first the request's
//    named keys where its rule asks for them (an object keyed by version
//    keeps the versions the page offers), then the fields its reader reads,
//    then the others in the device's order.
//
// It reads the bytes in order and builds only what it keeps: an item past a
// cut is checked and passed over, never built (a list a chooser picks from
// is read twice, each item built to be offered and dropped). So the time
// and memory of a reading grow with the body alone, whatever its shape, and
// no deeper than MaxDepth calls. It reads as
// Qt's parser did, with its words for a fault ("unterminated object"), but
// for one thing: a byte that is not UTF-8 inside a text spoils that text
// alone (U+FFFD in its place), not the answer.
//
// Reading runs where it is called: the device manager and the pages' transport
// run it on answerReaderPool() and take the bounded value back through the
// one hand-off (handoff.h). The body is freed where the reading ran.
//
// How a request declares its bounds (see requesttable_pages.cpp for whole
// entries):
//     AnswerBounds bounds;
//     bounds.items = 20;            // any list or object
//     bounds.text = 300;            // any text
//     bounds.rules = {
//         AnswerRule::at("/payload/subvolumes").items(50).chosenBy(nearestSystemVersions),
//         AnswerRule::at("/data/*/metadata/uuid").whole(),   // "*": any key or index
//         AnswerRule::at("/*/changelog").items(50).text(1000),
//     };
// A rule's `items` bounds the list or object it names; its `text` bounds
// every text in that value, its own and those inside it, keys included,
// unless a rule further down says otherwise. `whole()` is for one text: a
// list or object found where it points is cut as any other value, with the
// text bound of the place above. The first rule that names a value is the
// one that counts.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

// Which items of a list longer than its bound are kept, when the device's
// first ones are not what the user needs most. The reader offers it every
// item of the list in turn, each as it is kept (bounded), and then asks
// which to keep; it holds what it needs of a few times `max` items at most,
// however long the list.
class AnswerChoice
{
public:
    virtual ~AnswerChoice() = default;
    // The item at `index`, in the device's order.
    virtual void offer(qsizetype index, const QJsonValue &item) = 0;
    // The indexes kept, in ascending order, at most `max` of them; sets
    // `counted` to the number of items of the kind it keeps that the list
    // holds (what the page says was left out is `counted` less those kept).
    virtual QList<qsizetype> kept(qsizetype &counted) = 0;
};

// Makes the choice for one list. `parent` is the object holding the list,
// as kept (empty for a list at the top or in a list), where a sibling field
// says what to keep near: the reader reads such a list after the rest of
// its object.
using AnswerChooser = std::unique_ptr<AnswerChoice> (*)(const QJsonObject &parent, qsizetype max);

struct AnswerRule
{
    static constexpr int Inherit = -1;
    // A text kept as the device sent it: it goes back to the device. For
    // the text at the rule's place alone, not those inside a list or
    // object found there. A text or number there that would not go back as
    // the device wrote it (a lone surrogate, a byte that is not UTF-8,
    // digits a double cannot hold) is null: sent back, it would name
    // something else.
    static constexpr int Whole = 0;

    static AnswerRule at(const QString &pointer);
    AnswerRule &items(int maxItems);
    AnswerRule &text(int maxCharacters);
    AnswerRule &whole();
    AnswerRule &chosenBy(AnswerChooser chooser);
    AnswerRule &namedKeysFirst();
    // The count of a cut here is kept however many other cuts came before:
    // a page reads it. Only for places whose number the lists above them
    // bound (each a list that is itself cut).
    AnswerRule &countAlways();

    // The JSON pointer of the values it names, "*" standing for any one key
    // or index; "" names the whole answer.
    QString pointer;
    int maxItems = Inherit;
    int maxText = Inherit;
    AnswerChooser chooser = nullptr;
    bool keysNamedFirst = false;
    bool countKept = false;
};

// What a reading keeps at most, summed over everything it keeps: lists and
// objects, their items (a list's values, an object's members) and the
// characters of their texts and keys.
struct AnswerBudget
{
    qint64 containers = 256;
    qint64 items = 4096;
    qint64 characters = 256 * 1024;
};

struct AnswerBounds
{
    // Answers larger than this are not read: they count as unreadable.
    qint64 maxBytes = 4 * 1024 * 1024;
    // Any list or object, and any text, that no rule names.
    int items = 100;
    int text = 300;
    // A bare value at the top (null, a number, a text) is an answer, as the
    // pages' script parser read it; otherwise it is unreadable, as the
    // device manager's parser always had it.
    bool bareValues = false;
    // The keys its reader reads, at any depth: an object cut keeps those it
    // holds first (after the request's named keys, where its rule asks for
    // them), so that keys that come before them cannot push them out.
    QStringList fields;
    QList<AnswerRule> rules;
    // The places where a text is read, as rules' pointers ("*" for any key
    // or index); a rule that keeps a text whole names one too.
    QStringList texts;
    // The whole value kept; and, for a list handed to an item sink, each
    // item handed and all of them together (those are dropped as they go).
    AnswerBudget budget;
    AnswerBudget sinkItem;
    AnswerBudget sinkTotal;

    // The rule that names the value at `path` (its keys and indexes in
    // turn), the first that does; nullptr for none.
    const AnswerRule *ruleAt(const QStringList &path) const;
};

// An answer read once.
struct AnswerRead
{
    enum Outcome {
        Unreadable, // not JSON, or larger than the request's cap
        Answer, // a JSON value, bounded
    };

    // How much of the body `excerpt` keeps, for log lines and messages.
    static constexpr int MaxExcerpt = 200;
    // The lists and objects kept inside one another: every real answer
    // holds a few. One deeper is kept empty, and counted as cut.
    static constexpr int MaxDepth = 32;
    // Deeper than Qt's parser read is unreadable ("too deeply nested").
    static constexpr int MaxNesting = 1024;
    // The counts of cuts kept, but for those whose rule counts always.
    static constexpr int MaxCuts = 100;
    // A cut whose pointer is longer (in characters) is not counted, but
    // where its rule counts always: its keys, each cut to its bound, can
    // still add up, deep down.
    static constexpr int MaxPointer = 2048;

    Outcome outcome = Unreadable;
    // The parser's own words ("no error occurred" for an answer), or the
    // size refusal.
    QString errorText;
    QJsonValue value;
    // Each list or object cut, by its JSON pointer: how many items the
    // device sent (for a list whose rule chooses, the items of the kind
    // chosen), under the pointer of the value as kept (a key cut as the
    // page sees it). At most MaxCuts of them, but for those whose rule
    // counts always: those the first in the device's order, a value before
    // those inside it, so an outer list's count is always there.
    QVariantMap cuts;
    // The body from its first non-blank character, at most MaxExcerpt
    // characters of it: what a log line or a message may quote.
    QString excerpt;
    // The body's length in bytes.
    qint64 bytes = 0;
    // The body held nothing, or nothing but white space.
    bool blank = true;
    // Refused for its size: the body was not parsed.
    bool tooLarge = false;

    bool isObject() const { return outcome == Answer && value.isObject(); }
    bool isArray() const { return outcome == Answer && value.isArray(); }
    QJsonObject object() const { return value.toObject(); }
    QJsonArray array() const { return value.toArray(); }
    // How many items the device sent in the list or object at `pointer`,
    // or -1 when it was not cut.
    qsizetype sent(const QString &pointer) const;
};

// Where a caller takes the items of one list as they are read, instead of
// in the value: no whole document of a long list is ever built.
struct AnswerItemSink
{
    // The list's JSON pointer ("/data"): no "*" in it. Where duplicate keys
    // lead to it, the first counts: what was handed out stays handed out.
    QString pointer;
    // Each item kept (the first `items`, or those a chooser keeps), bounded
    // as in the value, in order; the reader drops it then. The list is empty
    // in the value, and its cut is counted as usual. Runs where the reading
    // runs. An answer may prove unreadable after some items were handed
    // out: a caller keeps what it took only for an answer.
    std::function<void(const QJsonValue &item)> take;
};

// Reads `body` within `bounds`. `namedKeys` are the keys the request wants
// kept first in the objects whose rule asks for them.
AnswerRead readAnswer(QByteArray body, const AnswerBounds &bounds,
                      const QStringList &namedKeys = {}, const AnswerItemSink *sink = nullptr);

// The reader's own threads, for a caller that reads there with more to do
// beside (the pages' transport makes the gallery's image list there too).
class QThreadPool;
QThreadPool *answerReaderPool();

// A text cut to `max` characters, "…" marking the cut; never between the
// two halves of a character outside the basic plane.
QString cutText(const QString &text, int max);

// Versions compared part by part ("2.10" above "2.9"), each part the number
// it starts with, else 0: 1, -1 or 0.
int compareVersionTexts(QStringView a, QStringView b);

// A choice of the items `wanted` picks, first, in the device's order; then,
// unless `onlyWanted`, as many others as there is room for. Counts the
// wanted items alone when `onlyWanted`, else all.
std::unique_ptr<AnswerChoice> wantedFirst(qsizetype max, bool onlyWanted,
                                          std::function<bool(const QJsonValue &)> wanted);

// A list of system subvolumes ("@system-2.0.1", "@home") kept near the
// version in the parent's "active_version": the system versions nearest it
// in version order, the newer one first where two are as near; other
// subvolumes are not kept when the list is cut. Counts the system versions.
std::unique_ptr<AnswerChoice> nearestSystemVersions(const QJsonObject &parent, qsizetype max);
