#include "QsLog/QsLogAppendOpen.h"

#include <QDir>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace QsLogging {

// A handle with FILE_APPEND_DATA and no FILE_WRITE_DATA: Windows puts each
// write at the current end of the file, whatever another process has written
// meanwhile. Qt takes it over as a C runtime descriptor and closes it.
bool openAppending(QFile& file, QIODevice::OpenMode mode)
{
    const QString path = QDir::toNativeSeparators(file.fileName());
    HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()),
                                FILE_APPEND_DATA | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_APPEND | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return false;
    }
    if (!file.open(descriptor, mode, QFileDevice::AutoCloseHandle)) {
        _close(descriptor);
        return false;
    }
    return true;
}

} // namespace QsLogging
