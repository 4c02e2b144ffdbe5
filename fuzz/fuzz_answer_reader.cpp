// Feeds arbitrary bytes to the reader of a device's JSON answers. The first
// byte of the input picks the entry of the request table whose bounds the
// reading is within (and so whether a bare value is an answer).
//  - Read with bounds that keep everything, the outcome is Qt's parser's,
//    in its words, and so is the value (up to MaxDepth), but for a byte that
//    is not UTF-8 inside a text, which spoils that text alone.
//  - Read within the entry's bounds, the outcome is the same, and what is
//    handed over stays bounded: no more lists and objects than its budget.
#include "common/grownanswers.h"
#include "devices/answerreader.h"
#include "devices/requesttable.h"

#include "fuzzcheck.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <climits>
#include <cstddef>
#include <cstdint>

namespace {

// Qt's parser on the body, a bare value read as the pages' reader reads it
// (after a byte-order mark, which Qt's parser passes over).
QJsonParseError::ParseError qtRead(QByteArray body, bool bareValues, QJsonValue &value)
{
    if (bareValues && body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    qsizetype start = 0;
    while (start < body.size() && QChar::isSpace(uchar(body.at(start))))
        ++start;
    const bool bare
        = bareValues && start < body.size() && body.at(start) != '{' && body.at(start) != '[';
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bare ? '[' + body + ']' : body, &error);
    if (error.error != QJsonParseError::NoError)
        return error.error;
    if (bare && document.array().size() != 1)
        return QJsonParseError::GarbageAtEnd;
    value = bare             ? document.array().at(0)
        : document.isArray() ? QJsonValue(document.array())
                             : QJsonValue(document.object());
    return QJsonParseError::NoError;
}

// The lists and objects of a value that hold anything.
qint64 containersOf(const QJsonValue &value)
{
    qint64 count = 0;
    if (value.isArray()) {
        const QJsonArray list = value.toArray();
        count += list.isEmpty() ? 0 : 1;
        for (const QJsonValue &item : list)
            count += containersOf(item);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        count += object.isEmpty() ? 0 : 1;
        for (auto it = object.begin(); it != object.end(); ++it)
            count += containersOf(it.value());
    }
    return count;
}

// `value` with its objects' keys in order. Qt's parser orders a key by its
// bytes, before it drops a byte-order mark that begins the key ("\uFEFFtime"
// read as "time"), so two objects of the same keys and values can hold them
// in another order and compare unequal.
QJsonValue inKeyOrder(const QJsonValue &value)
{
    if (value.isArray()) {
        QJsonArray list;
        for (const QJsonValue &item : value.toArray())
            list.append(inKeyOrder(item));
        return list;
    }
    if (!value.isObject())
        return value;
    const QJsonObject object = value.toObject();
    QJsonObject ordered;
    for (auto it = object.begin(); it != object.end(); ++it)
        ordered.insert(it.key(), inKeyOrder(it.value()));
    return ordered;
}

QString words(QJsonParseError::ParseError code)
{
    QJsonParseError error;
    error.error = code;
    return error.errorString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    static const QList<const RequestEntry *> entries = [] {
        QList<const RequestEntry *> all;
        for (const QList<RequestEntry> *side : {&pageRequestEntries(), &managerRequestEntries()}) {
            for (const RequestEntry &entry : *side)
                all.append(&entry);
        }
        return all;
    }();
    const RequestEntry *entry = entries.at(data[0] % entries.size());

    AnswerBounds wide;
    wide.items = INT_MAX;
    wide.text = AnswerRule::Whole;
    wide.bareValues = entry->bounds.bareValues;
    wide.budget = {LLONG_MAX, LLONG_MAX, LLONG_MAX};
    const AnswerRead read = readAnswer(body, wide);
    QJsonValue qtValue;
    const QJsonParseError::ParseError qt = qtRead(body, wide.bareValues, qtValue);
    if (qt == QJsonParseError::IllegalUTF8String) {
        check(read.errorText != words(qt));
    } else {
        check(read.errorText == words(qt));
        check((read.outcome == AnswerRead::Answer) == (qt == QJsonParseError::NoError));
        if (qt == QJsonParseError::NoError && depthOf(qtValue) <= AnswerRead::MaxDepth) {
            check(read.value == inKeyOrder(qtValue));
            check(read.cuts.isEmpty());
        }
    }

    const AnswerRead bounded = readAnswer(body, entry->bounds, entry->namedKeys);
    check(bounded.outcome == read.outcome && bounded.errorText == read.errorText);
    check(depthOf(bounded.value) <= AnswerRead::MaxDepth + 1);
    check(containersOf(bounded.value) <= entry->bounds.budget.containers);
    check(bounded.excerpt.size() <= AnswerRead::MaxExcerpt);
    qsizetype pointers = 0;
    for (auto it = bounded.cuts.cbegin(); it != bounded.cuts.cend(); ++it)
        pointers += it.key().size();
    check(pointers <= qsizetype(AnswerRead::MaxCuts) * AnswerRead::MaxPointer + 64 * 1024);
    return 0;
}
