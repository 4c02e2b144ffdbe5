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

// The value at `path`, and the JSON pointer of `path`.
QJsonValue valueAt(const QJsonValue &value, const QStringList &path);
QString pointerOf(const QStringList &path);
// `value` written as compact JSON with `json` in the place of `path`.
QByteArray withValueAt(const QJsonValue &value, const QStringList &path, const QByteArray &json);

// An image list of `count` ordinary images as a device sends it, some 417
// bytes an image.
QByteArray imageListAnswer(int count);
