/*
 * Picks the wake signal and, on the first call only, gives it a handler; later and concurrent
 * calls get the same number.
 */
#include "piehid-hidapi/WakeSignal.h"

#include <csignal>
#include <mutex>

namespace HidapiPie {

namespace {

// An empty function rather than SIG_IGN, because an ignored signal would not interrupt a blocked
// read.
extern "C" void ignoreWake(int) {}

} // namespace

int wakeSignal()
{
    static std::once_flag installed;
    static int number = 0;
    std::call_once(installed, [] {
        number = SIGRTMIN + 5;
        struct sigaction current = {};
        sigaction(number, nullptr, &current);
        if (current.sa_handler == SIG_DFL) {
            struct sigaction action = {};
            action.sa_handler = ignoreWake;
            sigemptyset(&action.sa_mask);
            action.sa_flags = 0; // no SA_RESTART: the read returns EINTR
            sigaction(number, &action, nullptr);
        }
    });
    return number;
}

} // namespace HidapiPie
