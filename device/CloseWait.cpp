// The waits around closing: a sleep of the calling thread.
#include "device/XKeysDevice_p.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#  include <windows.h>
#else
#  include <chrono>
#  include <thread>
#endif

void closeWaitSleep(int milliseconds)
{
    if (milliseconds <= 0)
        return;
#ifdef Q_OS_WIN
    Sleep(static_cast<DWORD>(milliseconds));
#else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
#endif
}
