#include "QsLog/QsLogFile.h"

#include <QScopedPointer>

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <string>
#include <vector>

namespace QsLogging {

namespace {

// Both this process and any other may open the file to read or to write
// while it is open, as Qt's own files allow.
const DWORD shareMode = FILE_SHARE_READ | FILE_SHARE_WRITE;

const char notFileOrDevice[] = "Not a regular file or a character device";

// The name as Windows takes it whatever its length: the full path behind the
// "\\?\" prefix (past 260 characters a plain name fails), as Qt opens files;
// a device path ("\\.\NUL", and "NUL" itself, which becomes it) as it is.
std::wstring systemName(const QString& path)
{
    const std::wstring given =
        QString(path).replace(QLatin1Char('/'), QLatin1Char('\\')).toStdWString();
    DWORD length = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return given;
    std::vector<wchar_t> full(length);
    length = GetFullPathNameW(given.c_str(), DWORD(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size())
        return given;
    const std::wstring absolute(full.data(), length);
    if (absolute.rfind(L"\\\\.\\", 0) == 0 || absolute.rfind(L"\\\\?\\", 0) == 0)
        return absolute;
    if (absolute.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + absolute.substr(2);
    return L"\\\\?\\" + absolute;
}

QString systemReason(DWORD error)
{
    return qt_error_string(int(error));
}

// A handle that may write to any place of the file (to empty it, or to cut a
// line back), besides the one that appends; closed when it goes.
class WritingHandle
{
public:
    explicit WritingHandle(const std::wstring& name)
        : handle(CreateFileW(name.c_str(), GENERIC_WRITE, shareMode, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~WritingHandle()
    {
        if (isOpen())
            CloseHandle(handle);
    }
    WritingHandle(const WritingHandle&) = delete;
    WritingHandle& operator=(const WritingHandle&) = delete;

    bool isOpen() const { return handle != INVALID_HANDLE_VALUE; }
    // Makes the file end at `at`.
    bool endAt(qint64 at) const
    {
        LARGE_INTEGER position;
        position.QuadPart = at;
        return SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
    }
    qint64 size() const
    {
        LARGE_INTEGER size;
        return GetFileSizeEx(handle, &size) ? qint64(size.QuadPart) : -1;
    }

private:
    HANDLE handle;
};

// One writer's turn at the end of the file, among the processes that write
// it through this code: an exclusive lock on one byte far beyond any end the
// file will have (where no reader looks), held for one write or the
// emptying. Windows itself appends atomically, but Wine appends by looking
// the end up and then writing there, so without turns two processes under
// Wine overwrite each other's lines, and a process that empties the file
// under another's feet leaves a hole of NUL bytes. Another writer holds a
// turn for one write only; if a turn is not had within a moment (the other
// process stopped in a debugger, say), the write goes ahead without it,
// rather than stopping the writing thread.
class WriterTurn
{
public:
    explicit WriterTurn(HANDLE file) : file(file)
    {
        const DWORD start = GetTickCount();
        for (;;) {
            OVERLAPPED place = turnPlace();
            if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                           &place)) {
                held = true;
                return;
            }
            if (GetLastError() != ERROR_LOCK_VIOLATION || GetTickCount() - start > waitMs)
                return;
            Sleep(0);
        }
    }
    ~WriterTurn()
    {
        if (held) {
            OVERLAPPED place = turnPlace();
            UnlockFileEx(file, 0, 1, 0, &place);
        }
    }
    WriterTurn(const WriterTurn&) = delete;
    WriterTurn& operator=(const WriterTurn&) = delete;

private:
    static constexpr DWORD waitMs = 100;
    static OVERLAPPED turnPlace()
    {
        OVERLAPPED place = {};
        place.OffsetHigh = 0x40000000; // 2^62
        return place;
    }

    HANDLE file;
    bool held = false;
};

} // namespace

// The file is opened for appending only (FILE_APPEND_DATA without
// FILE_WRITE_DATA): Windows then puts every write at the end of the file as
// the file is at that moment, in one step, as O_APPEND does on Linux. Qt 5
// opens a file to append to with full write access and moves to its end only
// when it opens it, which let the lines of two processes overwrite each
// other, and left a hole of NUL bytes where the file had been emptied by
// another process. Emptying the file takes write access, so it is done
// through a second handle, closed again at once, in a writer's turn.
LogFile::OpenOutcome LogFile::openPlatform(bool truncate)
{
    OpenOutcome outcome;
    const std::wstring name = systemName(path);
    // Reading is what a writer's turn takes (a lock needs read or write
    // access); writing anywhere but at the end is never allowed.
    HANDLE appending = CreateFileW(
        name.c_str(), FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
        shareMode, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (appending == INVALID_HANDLE_VALUE) {
        outcome.reason = systemReason(GetLastError());
        return outcome;
    }
    const DWORD type = GetFileType(appending);
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_CHAR) {
        CloseHandle(appending);
        outcome.reason = QLatin1String(notFileOrDevice);
        return outcome;
    }
    // A device (NUL, say) has no end to append at, and nothing to empty.
    const bool isFile = type == FILE_TYPE_DISK;
    if (truncate && isFile) {
        bool emptied = false;
        {
            // The turn ends on the appending handle before that is closed.
            const WriterTurn turn(appending);
            const WritingHandle writing(name);
            emptied = writing.isOpen() && writing.endAt(0);
            if (!emptied)
                outcome.reason = systemReason(GetLastError());
        }
        if (!emptied) {
            CloseHandle(appending);
            return outcome;
        }
    }
    // Held by QFile through a C runtime descriptor, which it closes with the handle.
    const int descriptor = _open_osfhandle(intptr_t(appending), _O_WRONLY | _O_BINARY);
    if (descriptor == -1) {
        outcome.reason = systemReason(ERROR_TOO_MANY_OPEN_FILES);
        CloseHandle(appending);
        return outcome;
    }
    OpenMode mode = WriteOnly | Unbuffered;
    if (isFile)
        mode |= Append;
    if (!QFile::open(descriptor, mode, QFileDevice::AutoCloseHandle)) {
        outcome.reason = errorString();
        _close(descriptor);
        return outcome;
    }
    outcome.opened = true;
    return outcome;
}

// WriteFile on the appending handle, whole lines in one call.
LogFile::Written LogFile::writePlatform(const QByteArray& bytes)
{
    Written written;
    const HANDLE appending = HANDLE(_get_osfhandle(handle()));
    const bool isFile = openMode() & Append;
    QScopedPointer<WriterTurn> turn(isFile ? new WriterTurn(appending) : nullptr);
    int pieces = 0;
    while (written.bytes < bytes.size()) {
        DWORD taken = 0;
        if (!WriteFile(appending, bytes.constData() + written.bytes,
                       DWORD(bytes.size() - written.bytes), &taken, nullptr)) {
            written.reason = systemReason(GetLastError());
            break;
        }
        if (taken == 0) {
            written.reason = systemReason(ERROR_WRITE_FAULT);
            break;
        }
        written.bytes += taken;
        ++pieces;
    }
    // The file position follows each appending write to where it ended.
    LARGE_INTEGER position;
    const LARGE_INTEGER zero = {};
    if (pieces == 1 && written.bytes < bytes.size() && isFile &&
        SetFilePointerEx(appending, zero, &position, FILE_CURRENT))
        written.end = qint64(position.QuadPart);
    return written;
}

// In a writer's turn, as the writes: no other process appends between the
// look at the end and the cut.
bool LogFile::cutBackPlatform(qint64 from, qint64 end)
{
    const WriterTurn turn(HANDLE(_get_osfhandle(handle())));
    const WritingHandle writing(systemName(path));
    return writing.isOpen() && writing.size() == end && writing.endAt(from);
}

} // namespace QsLogging
