#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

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

    struct OpenOutcome
    {
        bool opened = false;
        QString reason; // why not, in the system's words
    };
    // Opens the file for writing, every line going to its end in one write
    // of the system's (so that the lines of two processes sharing the file
    // stay whole); when `truncate`, it is emptied first. Only a regular file
    // or a character device is opened: a FIFO, a socket or a folder is
    // refused and the file stays closed. Never waits (a FIFO without a reader
    // would block an ordinary open for ever), and no write to the opened file
    // waits for a reader either: a device that takes no more (a terminal
    // nobody reads) fails the write instead.
    OpenOutcome openForLines(bool truncate);

    // How often a log file was asked to open in this process, whether it
    // opened or not.
    static quint64 openAttempts();
    // Called after a write the file did not take whole, before what it took
    // is cut back; null by default. For tests, which let another writer in
    // at that moment.
    static void setAfterPartialWrite(void (*hook)());

    struct WriteOutcome
    {
        bool whole = true;
        QString reason; // why not, in the system's words
    };
    // Writes one line, line end included, in one go. A line the file does
    // not take whole leaves nothing the next line could join: what the file
    // took of it is cut off again while the file still ends with it, or,
    // where it cannot be cut (a device, or another process has written after
    // it), the next line written starts with a line end. Bytes this process
    // did not write are never cut.
    WriteOutcome writeLine(const QByteArray& line);

private:
    struct Written
    {
        qint64 bytes = 0;
        QString reason; // set when not all bytes were written
        // Where the file ended right after the written bytes, when they went
        // into a file in one piece; -1 otherwise.
        qint64 end = -1;
    };
    OpenOutcome openPlatform(bool truncate);
    Written writePlatform(const QByteArray& bytes);
    // Cuts the file back to `from` if it still ends at `end`; false when it
    // did not.
    bool cutBackPlatform(qint64 from, qint64 end);

    QString path;
    bool startWithLineEnd = false; // a fragment of a line could not be cut off
};

// The line end of every line in the file, on every platform.
extern const char logLineEnd[];

} // namespace QsLogging
