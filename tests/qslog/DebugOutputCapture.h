#pragma once

#if defined(_WIN32)

#  include <QByteArray>
#  include <QString>

#  include <windows.h>

// Collects, for its lifetime, what this thread sends to the debugger output.
// OutputDebugString raises a debug-print exception for a debugger to read;
// a vectored handler sees it first, takes the text and lets the call return.
// Windows 10 raises the wide form first (code 0x4001000A, UTF-16 text);
// older Windows and Wine raise the 8-bit form (0x40010006, ANSI code page).
class DebugOutputCapture
{
public:
    DebugOutputCapture()
    {
        active = this;
        handler = AddVectoredExceptionHandler(1, &DebugOutputCapture::onException);
        if (!handler)
            qFatal("cannot watch the debugger output");
    }

    ~DebugOutputCapture()
    {
        RemoveVectoredExceptionHandler(handler);
        active = nullptr;
    }

    // What was sent, as UTF-8.
    QByteArray text() const { return captured.toUtf8(); }

    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

private:
    static constexpr DWORD PrintException = 0x40010006;
    static constexpr DWORD WidePrintException = 0x4001000A;

    static LONG CALLBACK onException(EXCEPTION_POINTERS* pointers)
    {
        const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
        if (!active || record->NumberParameters < 2)
            return EXCEPTION_CONTINUE_SEARCH;
        // The first parameter counts the terminating NUL.
        const int length = int(record->ExceptionInformation[0]) - 1;
        const auto text = record->ExceptionInformation[1];
        if (record->ExceptionCode == WidePrintException) {
            active->captured +=
                QString::fromWCharArray(reinterpret_cast<const wchar_t*>(text), length);
            return EXCEPTION_CONTINUE_EXECUTION;
        }
        if (record->ExceptionCode == PrintException) {
            active->captured += QString::fromLocal8Bit(reinterpret_cast<const char*>(text), length);
            return EXCEPTION_CONTINUE_EXECUTION;
        }
        return EXCEPTION_CONTINUE_SEARCH;
    }

    static inline DebugOutputCapture* active = nullptr;
    void* handler = nullptr;
    QString captured;
};

#else

#  include "StderrCapture.h"

// Outside Windows the debugger output is the standard error stream.
using DebugOutputCapture = StderrCapture;

#endif
