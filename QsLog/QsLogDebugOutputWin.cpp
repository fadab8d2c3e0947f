/*
 * Passes log lines to the Windows debugger as UTF-16.
 */
#include "QsLog/QsLogDebugOutput_p.h"

#include <QString>

#include <windows.h>

namespace QsLogging {

void writeDebugOutputLine(const QString& line)
{
    // wchar_t has 16 bits on Windows, so the cast keeps the text.
    OutputDebugStringW(reinterpret_cast<const wchar_t*>(line.utf16()));
    OutputDebugStringW(L"\n");
}

} // namespace QsLogging
