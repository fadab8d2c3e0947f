/*
 * Sleeps through the standard library; zero or negative times return at once.
 */
#include "device/CloseWait.h"

#include <chrono>
#include <thread>

void closeWaitSleep(int milliseconds)
{
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
