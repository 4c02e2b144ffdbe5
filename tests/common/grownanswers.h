#pragma once

// A request table entry's sample answer grown in one place at a time: each
// list (its first item again and again), each object (its first value under
// keys of its own) and each text grows to about `size` bytes; and each value
// that is no list or object is, in another answer, a list of lists of long
// texts (kind "nested"), the wrong type a hostile device may send. For the table
// test and the pages' test, which read or serve them.

#include "devices/requesttable.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

struct GrownAnswer
{
    QString tag; // "/payload/subvolumes list"
    QStringList path; // the steps to the place grown
    QString kind; // "list", "object", "text" or "nested"
    qsizetype items = 0; // the items of a list or object grown
    QByteArray body;
};

QList<GrownAnswer> grownAnswers(const RequestEntry &entry, qsizetype size);

// The shapes a hostile device may craft, each of about `size` bytes in one
// place of the entry's sample:
//   "long key"   at each object, one more key, of nearly all the bytes, over
//                a list of lists holding hundreds of cut lists;
//   "deep"       at each place, a chain of objects a thousand deep, each
//                under a long key, over cut lists;
//   "keyed"      at each text, an object of long keys and long texts.
// `items` is that of the object or chain ("long key", "deep"), 0 otherwise.
QList<GrownAnswer> craftedAnswers(const RequestEntry &entry, qsizetype size);

// Odd shapes of about `size` bytes, each in turn at every place of the
// entry's sample: "tiny keys" (an object of numbered one-digit values),
// "deep lists" (lists a thousand deep), "escapes" (a text of NUL and
// surrogate escapes, lone and paired), "backslashes" (a text of escaped
// backslashes), "digits" (a number of a mebibyte of digits) and "spaces"
// (a list whose one item stands in a run of whitespace).
QList<GrownAnswer> oddAnswers(const RequestEntry &entry, qsizetype size);

// Every place of an entry's sample, the whole answer first, as the steps to
// each.
QList<QStringList> samplePlaces(const RequestEntry &entry);

// The value at `path`, and the JSON pointer of `path`.
QJsonValue valueAt(const QJsonValue &value, const QStringList &path);
QString pointerOf(const QStringList &path);
// The lists and objects inside one another in `value`, at most.
int depthOf(const QJsonValue &value);
// `value` written as compact JSON with `json` in the place of `path`.
QByteArray withValueAt(const QJsonValue &value, const QStringList &path, const QByteArray &json);

// An image list of `count` ordinary images as a device sends it, some 417
// bytes an image.
QByteArray imageListAnswer(int count);
