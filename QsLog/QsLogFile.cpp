#include "QsLog/QsLogFile.h"

namespace QsLogging {

const char logLineEnd[] = "\r\n";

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

bool LogFile::openForLines(bool truncate)
{
    if (!openPlatform(truncate))
        return false;
    // An emptied or empty file holds no fragment of an earlier line.
    if (truncate || (!isSequential() && size() == 0))
        startWithLineEnd = false;
    return true;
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
        // The part the file took ends the file, unless another process
        // appended in the meantime, which the two writes of one line leave
        // no time for in practice.
        const qint64 end = isSequential() ? -1 : size();
        if (end < written.bytes || !resize(end - written.bytes))
            startWithLineEnd = true;
    }
    return outcome;
}

} // namespace QsLogging
