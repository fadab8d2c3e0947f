/*
 * Sleeps through the Windows call; a negative time would become a huge DWORD.
 */
#include "device/CloseWait.h"

#include <windows.h>

void closeWaitSleep(int milliseconds)
{
    if (milliseconds > 0)
        Sleep(static_cast<DWORD>(milliseconds));
}
