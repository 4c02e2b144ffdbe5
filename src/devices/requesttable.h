#pragma once

// The table of every request the program sends to a device, each with the
// bounds its answer is read within (answerreader.h). A request is sent only
// under the name of its entry, and only when its method, port and path are
// the entry's: a page's request through DeviceHttpTransport, the device
// manager's through its request frame. So the table covers every request
// that reads an answer, and the table test (tests/devices/tst_requesttable)
// reads each entry's answer grown to the cap in every list and every text.
//
// The entries live in two files, one a side:
//   requesttable_pages.cpp     the pages' own requests (rollback dialog,
//                              gallery, video browser);
//   requesttable_manager.cpp   the device manager's requests.
// An entry names its request "side.what" ("gallery.images"), gives the
// method, port and path (a "*" path segment stands for any one segment, as a
// value put into the path; a query is part of the path and matched as it
// is), the answer's bounds, and a sample answer of the ordinary shape, which
// the table test grows.

#include "answerreader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

struct RequestEntry
{
    enum class Side { Page, Manager };

    // Which answers reach their reader: every one (an action's answer, each
    // its own report), or only that of the latest request of this entry for
    // the same device (a reading: an older one answered late is dropped).
    enum class Answers { Each, LatestOnly };

    QString name;
    Side side = Side::Page;
    QByteArray method = "GET";
    quint16 port = 8624;
    QString path;
    AnswerBounds bounds;
    // The keys every request of the entry names (readAnswer's namedKeys):
    // kept first in an object whose rule asks for them, whatever else the
    // device put beside them.
    QStringList namedKeys;
    Answers answers = Answers::LatestOnly;
    // Where the answer holds a device's image list ("/data"): the gallery
    // holds it as an ImageList, not as script values.
    QString imageListAt;
    // An ordinary answer of the request, as a device sends it.
    QByteArray sample;

    // The request goes out as `method` to `port` and `path` (with its
    // query, values percent-encoded).
    bool matches(const QByteArray &method, quint16 port, QStringView path) const;
};

// The entries of each side, in the order their files give them.
const QList<RequestEntry> &pageRequestEntries();
const QList<RequestEntry> &managerRequestEntries();

// The entry named `name`, of either side, or nullptr.
const RequestEntry *requestEntry(QStringView name);

// What the device manager's branches and the choosers of their entries both
// read (requesttable_manager.cpp): the astronomy application's package id,
// and whether a mount is of a removable medium, the only kind the pictures
// folder may be set to.
extern const QString AstronomyApplicationId;
bool isRemovableMount(const QString &path);

// For the two sides' files: `entries` with the keys of each sample's
// objects added to the fields its bounds keep first (but those of an object
// whose rule keeps the request's named keys first, which are values such as
// versions), and the places where each sample holds a text added to the
// places its bounds read a text (AnswerBounds::texts). An entry declares
// only the fields and text places its reader reads that an ordinary answer
// may leave out.
QList<RequestEntry> withSampleFields(QList<RequestEntry> entries);
