#include "QsLog/QsLogFile.h"

#include <atomic>

namespace QsLogging {

const char logLineEnd[] = "\r\n";

namespace {

std::atomic<quint64> openCount{0};
std::atomic<void (*)()> afterPartialWrite{nullptr};

} // namespace

quint64 LogFile::openAttempts()
{
    return openCount.load(std::memory_order_relaxed);
}

void LogFile::setAfterPartialWrite(void (*hook)())
{
    afterPartialWrite.store(hook);
}

LogFile::LogFile(const QString& path) : QFile(path), path(path) {}

QString LogFile::fileName() const
{
    return path;
}

void LogFile::close()
{
    QFile::close();
    QFile::setFileName(path);
}

LogFile::OpenOutcome LogFile::openForLines(bool truncate)
{
    openCount.fetch_add(1, std::memory_order_relaxed);
    const OpenOutcome outcome = openPlatform(truncate);
    // An emptied or empty file holds no fragment of an earlier line.
    if (outcome.opened && (truncate || (!isSequential() && size() == 0)))
        startWithLineEnd = false;
    return outcome;
}

LogFile::WriteOutcome LogFile::writeLine(const QByteArray& line)
{
    const QByteArray bytes = startWithLineEnd ? logLineEnd + line : line;
    const Written written = writePlatform(bytes);
    WriteOutcome outcome;
    if (written.bytes == bytes.size()) {
        startWithLineEnd = false;
        return outcome;
    }
    outcome.whole = false;
    outcome.reason = written.reason;
    if (written.bytes > 0) {
        if (void (*hook)() = afterPartialWrite.load())
            hook();
        // Cut off only while nothing follows the fragment: once another
        // process has appended to the file, cutting would take its bytes.
        if (written.end < written.bytes ||
            !cutBackPlatform(written.end - written.bytes, written.end))
            startWithLineEnd = true;
    }
    return outcome;
}

} // namespace QsLogging
