// What reading a device's answer costs by itself, off any page and any
// socket: the reader (src/devices/answerreader.h) on an answer made in
// memory, within the bounds of its entry of the request table. The phase is
// the argument, each run in a process of its own so that none reuses memory
// another freed:
//   videos-folder    the video browser's sub-folders answer
//                    ("videos.folders"), 4.17 MB: its one folder holds,
//                    beside its name and path, a key of 4.1 MB over 256
//                    lists each past its bound;
//   pictures-folder  the pictures folder answer
//                    ("manager.get_pictures_directory"), 4.1 MB: beside the
//                    folder, a chain of objects 1,000 deep, each under a key
//                    of 4,050 characters, over the same lists;
//   image-list       the largest image list the gallery's cap lets through,
//                    80,000 images, 33.4 MB ("gallery.images"): its items are
//                    taken one at a time as they are read, where the reader
//                    hands them out so, and read into the value otherwise;
//   image-list-keys  an image list of 33.5 MB whose one image's "src" holds a
//                    chain of objects 1,000 deep, each under a key of 33,000
//                    characters or so, over the same lists;
//   tree <entry>     the entry's sample answer with, under one more key, a
//                    tree within every list's bound: lists 16 wide, 4 deep,
//                    each of their 65,536 leaves a chain of one-item lists,
//                    4 MB in all ("entries" lists the entries);
//   filename-tree    an image list of 1,000 images, one of whose file name
//                    is such a tree of 7.7 MB;
//   data-object      the image list's "data" sent as an object of 16 such
//                    trees (each 3 deep), 15.9 MB in all.
// The tree phases report, beside the reading, what the GUI thread then
// pays: the value turned into script values (for the image list, the
// record of the image with the tree, as a cell asks for it), and the value
// and those script values freed.
// One "key value" line per figure:
//   <phase>-bytes     the answer's size
//   <phase>-ms        one reading, the median of five
//   <phase>-peak-kib  the growth of the peak resident memory over the first
//                     reading (the answer was made before it)
//   <phase>-kept-kib  the growth of the resident memory with the first
//                     reading's outcome held
//   <phase>-convert-ms, <phase>-free-ms  (tree phases; one reading, no
//                     median) the conversion to script values, and the
//                     freeing of the value and of those
// The same source builds against an earlier reader, one without item sinks
// (bench/run-answerreader-bench.sh measures both).
#include "benchsupport.h"
#include "common/grownanswers.h"
#include "devices/requesttable.h"

#include "devices/imagelist.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <type_traits>

// The reader's, where it hands out a list's items as they are read.
struct AnswerItemSink;

namespace {

template<typename T, typename = void> constexpr bool isComplete = false;
template<typename T> constexpr bool isComplete<T, std::void_t<decltype(sizeof(T))>> = true;

// Each read: the image list's items are taken one at a time where the
// reader can hand them out (and dropped: what becomes of them is the
// gallery's), or read into the value.
template<typename Sink = AnswerItemSink>
AnswerRead read(const QByteArray &body, const RequestEntry &entry)
{
    if constexpr (isComplete<Sink>) {
        if (!entry.imageListAt.isEmpty()) {
            const Sink sink {entry.imageListAt, [](const QJsonValue &) {
                             }};
            return readAnswer(body, entry.bounds, entry.namedKeys, &sink);
        }
    }
    return readAnswer(body, entry.bounds, entry.namedKeys);
}

// 16 lists of 16 lists of 101 numbers: 256 lists past any bound no rule
// names.
QByteArray cutLists()
{
    QByteArray zeros = "[0" + QByteArray(",0").repeated(100) + "]";
    QByteArray row = "[" + zeros + ("," + zeros).repeated(15) + "]";
    return "[" + row + ("," + row).repeated(15) + "]";
}

QByteArray videosFolder()
{
    const QByteArray lists = cutLists();
    const QByteArray head
        = R"({"result": true, "folders": [{"name": "2024-03-01", "path": "/home/vexaro/Videos/2024-03-01", ")";
    const QByteArray tail = "}]}";
    const qsizetype key = 4170000 - head.size() - lists.size() - tail.size() - 3;
    return head + QByteArray(key, 'k') + "\": " + lists + tail;
}

// Objects 1,000 deep, each the one value of the one before, under keys of
// `key` characters, over the cut lists.
QByteArray chain(qsizetype key)
{
    const int depth = 1000;
    const QByteArray step = '"' + QByteArray(key, 'k') + "\": {";
    return "{" + step.repeated(depth).chopped(1) + cutLists() + QByteArray(depth, '}');
}

QByteArray picturesFolder()
{
    return R"({"result": true, "payload": {"directory": "/home/vexaro/Pictures", "folders": )"
        + chain(4040) + "}}";
}

QByteArray imageListOfKeys()
{
    const QByteArray head = R"({"success": true, "data": [{"metadata": {"uuid": "a1b2"}, "src": )";
    const QByteArray tail = "}]}";
    const qsizetype room = 33500000 - head.size() - tail.size() - cutLists().size() - 1001;
    return head + chain(room / 1000 - 4) + tail;
}

// Lists `width` wide, `levels` deep, each leaf a chain of one-item lists as
// long as `size` bytes in all have room for.
QByteArray tree(qsizetype size, int width = 16, int levels = 4)
{
    qsizetype leaves = 1;
    for (int i = 0; i < levels; ++i)
        leaves *= width;
    const qsizetype chain = qMax<qsizetype>(1, (size / leaves - 2) / 2);
    QByteArray level = QByteArray(chain, '[') + '0' + QByteArray(chain, ']');
    for (int i = 0; i < levels; ++i)
        level = '[' + (level + ',').repeated(width).chopped(1) + ']';
    return level;
}

// The sample answer of `entry` with the tree under one more key at its top.
QByteArray withTree(const RequestEntry &entry)
{
    const QByteArray sample = QJsonDocument(QJsonDocument::fromJson(entry.sample).object())
                                  .toJson(QJsonDocument::Compact);
    return sample.chopped(1) + R"(,"extra":)" + tree(4000000) + "}";
}

QByteArray imageListWithFilenameTree()
{
    QByteArray body = imageListAnswer(1000);
    const QByteArray name = R"("filename": "M31_Light_500.fits")";
    body.replace(body.indexOf(name), name.size(), R"("filename": )" + tree(7700000));
    return body;
}

// One reading of a tree phase, and what the GUI thread then pays.
int measureTree(const QByteArray &name, const QByteArray &body, const RequestEntry &entry)
{
    QJSEngine engine;
    Bench::report(name + "-bytes", QString::number(body.size()));
    const qint64 before = Bench::residentKib();
    Bench::resetPeakResident();
    QElapsedTimer clock;
    clock.start();
    ImageList::Builder builder;
    AnswerRead read;
    if constexpr (isComplete<AnswerItemSink>) {
        const AnswerItemSink sink {entry.imageListAt, [&builder](const QJsonValue &item) {
                                       builder.add(item);
                                   }};
        read = readAnswer(body, entry.bounds, entry.namedKeys,
                          entry.imageListAt.isEmpty() ? nullptr : &sink);
    } else {
        read = readAnswer(body, entry.bounds, entry.namedKeys);
        const QJsonArray list = read.object().value(QStringLiteral("data")).toArray();
        for (const QJsonValue &item : list)
            builder.add(item);
    }
    std::unique_ptr<ImageList> images;
    if (!entry.imageListAt.isEmpty())
        images = std::make_unique<ImageList>(builder.finish());
    Bench::report(name + "-ms", Bench::ms(clock.nsecsElapsed()));
    Bench::report(name + "-peak-kib", QString::number(Bench::statusKib("VmHWM:") - before));
    Bench::report(name + "-kept-kib", QString::number(Bench::residentKib() - before));

    // As the pages' transport hands it over, and as the gallery's cell asks
    // for the image that holds the tree.
    clock.restart();
    QJSValue script = engine.toScriptValue(read.value);
    QJSValue record;
    if (images && images->length() > 500)
        record = engine.toScriptValue(images->get(500));
    Bench::report(name + "-convert-ms", Bench::ms(clock.nsecsElapsed()));

    clock.restart();
    read = AnswerRead();
    images.reset();
    script = QJSValue();
    record = QJSValue();
    engine.collectGarbage();
    Bench::report(name + "-free-ms", Bench::ms(clock.nsecsElapsed()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString phase = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    if (phase == QLatin1String("entries")) {
        for (const QList<RequestEntry> *side : {&pageRequestEntries(), &managerRequestEntries()}) {
            for (const RequestEntry &entry : *side)
                std::printf("%s\n", qPrintable(entry.name));
        }
        return 0;
    }
    if (phase == QLatin1String("tree") && argc > 2) {
        const RequestEntry *entry = requestEntry(QString::fromLatin1(argv[2]));
        return entry ? measureTree("tree", withTree(*entry), *entry) : 2;
    }
    if (phase == QLatin1String("filename-tree"))
        return measureTree("filename-tree", imageListWithFilenameTree(),
                           *requestEntry(u"gallery.images"));
    if (phase == QLatin1String("data-object")) {
        QByteArray data = "{";
        for (int i = 0; i < 16; ++i)
            data += (i ? ",\"k" : "\"k") + QByteArray::number(i)
                + "\":" + tree(15900000 / 16, 16, 3);
        return measureTree("data-object", R"({"success": true, "data": )" + data + "}}",
                           *requestEntry(u"gallery.images"));
    }
    QByteArray body;
    const RequestEntry *entry = nullptr;
    if (phase == QLatin1String("videos-folder")) {
        body = videosFolder();
        entry = requestEntry(u"videos.folders");
    } else if (phase == QLatin1String("pictures-folder")) {
        body = picturesFolder();
        entry = requestEntry(u"manager.get_pictures_directory");
    } else if (phase == QLatin1String("image-list-keys")) {
        body = imageListOfKeys();
        entry = requestEntry(u"gallery.images");
    } else if (phase == QLatin1String("image-list")) {
        // 417 bytes an image: 80,000 under the gallery's 32 MiB.
        body = imageListAnswer(80000);
        entry = requestEntry(u"gallery.images");
    }
    if (!entry) {
        std::fprintf(stderr,
                     "usage: bench_answerreader videos-folder|pictures-folder|image-list|"
                     "image-list-keys|tree <entry>|filename-tree|data-object|entries\n");
        return 2;
    }
    const QByteArray name = phase.toLatin1();
    Bench::report(name + "-bytes", QString::number(body.size()));

    const qint64 before = Bench::residentKib();
    Bench::resetPeakResident();
    QList<double> times;
    QElapsedTimer clock;
    clock.start();
    AnswerRead first = read(body, *entry);
    times.append(clock.nsecsElapsed() / 1e6);
    const bool answer = first.outcome == AnswerRead::Answer;
    Bench::report(name + "-peak-kib", QString::number(Bench::statusKib("VmHWM:") - before));
    Bench::report(name + "-kept-kib", QString::number(Bench::residentKib() - before));
    first = AnswerRead();
    for (int i = 0; i < 4; ++i) {
        clock.restart();
        read(body, *entry);
        times.append(clock.nsecsElapsed() / 1e6);
    }
    Bench::report(name + "-ms", QString::number(Bench::median(times), 'f', 1));
    return answer ? 0 : 1;
}
