#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace QsLogging {

// The log file as the file destination uses it: a QFile (which the rotation
// policy is shown) that opens only what a log can be written to and writes
// whole lines or nothing. The opening and the writing itself differ by
// platform (QsLogFilePosix.cpp, QsLogFileWin.cpp).
class LogFile final : public QFile
{
public:
    explicit LogFile(const QString& path);

    // The path given at construction, also while the file is closed and
    // whichever way it was opened.
    QString fileName() const override;
    // Closed, the file stands for its name again (its size that of the file
    // on disk, as the rotation policy reads it).
    void close() override;

    // Opens the file for writing, every line going to its end; when
    // `truncate`, it is emptied first. Only a regular file or a character
    // device is opened: a FIFO, a socket or a folder is refused and the file
    // stays closed. Never waits (a FIFO without a reader would block an
    // ordinary open for ever).
    bool openForLines(bool truncate);

    struct WriteOutcome
    {
        bool whole = true;
        QString reason; // why not, in the system's words
    };
    // Writes one line, line end included, in one go. A line the file does
    // not take whole leaves nothing the next line could join: what the file
    // took of it is cut off again, or, where the file cannot be cut (a
    // device), the next line written starts with a line end.
    WriteOutcome writeLine(const QByteArray& line);

private:
    struct Written
    {
        qint64 bytes = 0;
        QString reason; // set when not all bytes were written
    };
    bool openPlatform(bool truncate);
    Written writePlatform(const QByteArray& bytes);

    QString path;
    bool startWithLineEnd = false; // a fragment of a line could not be cut off
};

// The line end of every line in the file, on every platform.
extern const char logLineEnd[];

} // namespace QsLogging
