// Holds the Wine session of a test run open, its desktop made first
// (windows/wine-run.sh --hold-session starts it before a suite).
//
// Every thread that runs a Qt event loop on Windows makes a message-only
// window, whose parent is the desktop's message window. Under Wine the first
// program of a session that wants a window starts the desktop process
// (explorer.exe) and waits for it; when many programs start at once on a
// loaded machine, a thread can ask for its window while the desktop is still
// being made and get none ("CreateWindow() for QEventDispatcherWin32 internal
// window failed"), and then that thread's event loop never sees a posted
// event or a timer: the test waits for its time-out. Started while nothing
// else runs, this program makes the desktop, writes "ready" once a thread of
// its own has made a message-only window, and then holds the session, and
// with it the desktop, until the session is ended (wineserver -k), at most
// an hour.
#include <windows.h>

#include <cstdio>

namespace {

constexpr DWORD AttemptPauseMs = 200;
constexpr int Attempts = 300; // 60 s
constexpr DWORD HoldMs = 60 * 60 * 1000;

DWORD WINAPI makeMessageWindow(void*)
{
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window)
        return 1;
    DestroyWindow(window);
    return 0;
}

// On a thread of its own each time: a thread keeps what it was told about the
// desktop on its first call.
bool newThreadMakesMessageWindow()
{
    HANDLE thread = CreateThread(nullptr, 0, makeMessageWindow, nullptr, 0, nullptr);
    if (!thread)
        return false;
    WaitForSingleObject(thread, INFINITE);
    DWORD code = 1;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    return code == 0;
}

} // namespace

int main()
{
    GetDesktopWindow();
    int attempt = 1;
    while (!newThreadMakesMessageWindow()) {
        if (attempt++ == Attempts) {
            std::fprintf(stderr, "wine_session_keeper: no message-only window after %d attempts\n",
                         Attempts);
            return 1;
        }
        Sleep(AttemptPauseMs);
    }
    std::printf("ready after %d attempt(s)\n", attempt);
    std::fflush(stdout);
    Sleep(HoldMs);
    return 0;
}
