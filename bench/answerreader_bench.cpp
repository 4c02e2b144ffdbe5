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
//                    characters or so, over the same lists.
// One "key value" line per figure:
//   <phase>-bytes     the answer's size
//   <phase>-ms        one reading, the median of five
//   <phase>-peak-kib  the growth of the peak resident memory over the first
//                     reading (the answer was made before it)
//   <phase>-kept-kib  the growth of the resident memory with the first
//                     reading's outcome held
// The same source builds against an earlier reader, one without item sinks
// (bench/run-answerreader-bench.sh measures both).
#include "benchsupport.h"
#include "common/grownanswers.h"
#include "devices/requesttable.h"

#include <QCoreApplication>
#include <QElapsedTimer>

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString phase = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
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
                     "image-list-keys\n");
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
