#include "QsLog/QsLogTimestamp_p.h"

#include "QsLog/QsLogLineLayout.h"

#include <QByteArray>
#include <QDateTime>
#include <QLatin1String>
#include <QString>

#include <atomic>
#include <cstring>
#include <limits>

namespace QsLogging {

namespace {

// Built when the library is loaded, released when it is unloaded.
const QString timestampFormat = QString(QLatin1String(LineLayout::timestampFormat));

// The text of one second, "yyyy-MM-ddThh:mm:ss.", in Latin-1.
struct SecondText
{
    static constexpr int Words = 4;
    static constexpr int Capacity = Words * int(sizeof(quint64));
    char text[Capacity] = {};
    int length = 0;
};

// The text of the latest second converted, shared by every logging thread.
// Converting to local time costs a time-zone look-up (glibc checks
// /etc/localtime on each one), so it is made once a second, by whichever
// thread first logs in that second; an offset change always falls on a whole
// second, so the text stays right for the whole second.
//
// A sequence lock: the writer makes the version odd, stores the text and
// makes it even again; a reader takes the text only if it saw the same even
// version before and after reading it. Every field is an atomic, so a reader
// that races with the writer reads mixed words and throws them away, never
// torn memory, and no thread ever waits. The fields are stored with release
// and loaded with acquire (plain moves on x86): a reader that loads any word
// of a newer text is thereby ordered after that writer's odd version, so its
// second look at the version cannot miss the change. (No fences: the thread
// sanitizer cannot follow them.) (No thread_local: a thread-local
// variable in a library the runtime loads at run time lives in dynamic TLS,
// which LeakSanitizer's tracer cannot always walk.)
class SharedSecondCache
{
public:
    bool read(qint64 wantedSecond, SecondText& out) const
    {
        const unsigned before = version.load(std::memory_order_acquire);
        if ((before & 1) != 0 || second.load(std::memory_order_acquire) != wantedSecond)
            return false;
        const int length = textLength.load(std::memory_order_acquire);
        quint64 copy[SecondText::Words];
        for (int i = 0; i < SecondText::Words; ++i)
            copy[i] = words[i].load(std::memory_order_acquire);
        if (version.load(std::memory_order_relaxed) != before || length < 0 ||
            length > SecondText::Capacity)
            return false;
        std::memcpy(out.text, copy, sizeof copy);
        out.length = length;
        return true;
    }

    // Another thread that is storing a text at the same moment keeps its
    // own; this one is then not kept, which costs nothing but a later
    // conversion.
    void publish(qint64 newSecond, const SecondText& in)
    {
        unsigned current = version.load(std::memory_order_relaxed);
        if ((current & 1) != 0 ||
            !version.compare_exchange_strong(current, current + 1, std::memory_order_relaxed))
            return;
        quint64 copy[SecondText::Words];
        std::memcpy(copy, in.text, sizeof copy);
        for (int i = 0; i < SecondText::Words; ++i)
            words[i].store(copy[i], std::memory_order_release);
        textLength.store(in.length, std::memory_order_release);
        second.store(newSecond, std::memory_order_release);
        version.store(current + 2, std::memory_order_release);
    }

private:
    std::atomic<unsigned> version{0}; // odd while a text is being stored
    std::atomic<qint64> second{std::numeric_limits<qint64>::min()};
    std::atomic<int> textLength{0};
    std::atomic<quint64> words[SecondText::Words] = {};
};

SharedSecondCache secondCache;
std::atomic<quint64> conversionCount{0};

// The timestamp format without its milliseconds: "yyyy-MM-ddThh:mm:ss."
// Qt 5 sets up what a date conversion needs (the Gregorian calendar and its
// registry, the system locale) on first use and without a lock: threads that
// make the process's first conversion at once can get an empty text, or
// crash. So the first conversion is made here, while this static is being
// initialised, which the language guarantees to run on one thread while the
// others wait.
const QString& secondTimestampFormat()
{
    static const QString format = [] {
        QString withoutMillis =
            timestampFormat.left(timestampFormat.size() - LineLayout::MillisecondDigits);
        QDateTime::fromMSecsSinceEpoch(0).toString(withoutMillis);
        return withoutMillis;
    }();
    return format;
}

SecondText convertSecond(qint64 second)
{
    conversionCount.fetch_add(1, std::memory_order_relaxed);
    const QByteArray converted =
        QDateTime::fromMSecsSinceEpoch(second * 1000).toString(secondTimestampFormat()).toLatin1();
    SecondText result;
    result.length = qMin(converted.size(), SecondText::Capacity);
    std::memcpy(result.text, converted.constData(), size_t(result.length));
    return result;
}

} // namespace

void appendTimestamp(QString& line)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = now >= 0 ? now / 1000 : (now - 999) / 1000;
    const int millis = int(now - second * 1000);
    SecondText secondText;
    if (!secondCache.read(second, secondText)) {
        secondText = convertSecond(second);
        secondCache.publish(second, secondText);
    }
    line.append(QLatin1String(secondText.text, secondText.length));
    line.append(QLatin1Char(char('0' + millis / 100)));
    line.append(QLatin1Char(char('0' + millis / 10 % 10)));
    line.append(QLatin1Char(char('0' + millis % 10)));
}

quint64 timestampConversions()
{
    return conversionCount.load(std::memory_order_relaxed);
}

} // namespace QsLogging
