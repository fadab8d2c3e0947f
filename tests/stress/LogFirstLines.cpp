// Helper of stress_log_faults: many threads of a fresh process each write
// their first log line at the same instant, and the lines are printed on the
// standard output, one a line. A fresh process is needed because what the
// first conversion to local time sets up, it sets up once per process.
#include "QsLog/QsLog.h"
#include "QsLog/QsLogDestFunctor.h"

#include <QString>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#if defined(_WIN32)
#  include <QThread>

#  include <chrono>
#  include <condition_variable>

#  include <windows.h>
#endif

namespace {

std::mutex linesMutex;
std::vector<QByteArray> lines;

void keep(const QString& line, QsLogging::LogLevel)
{
    const std::lock_guard<std::mutex> guard(linesMutex);
    lines.push_back(line.toUtf8());
}

#if defined(_WIN32)
// Every thread that logs becomes one of Qt's adopted threads (the line's text
// stream is a QObject). A thread of Qt's own waits for each of them to end,
// then finishes its QThread and takes it out of two lists that are static
// objects of the program, and ends itself once none is left. A program that
// returns from main while that thread is still at work destroys the lists
// under it, which then writes into freed memory (under 32-bit Wine about 1
// run in 100 to 150 on a loaded machine crashed on the way out), and Wine's
// ExitProcess can itself crash stopping a thread in the middle of a call into
// Wine's server (about 1 run in 1,500 to 4,000). Qt linked into a DLL, as in
// the extension, destroys its static objects only after ExitProcess has
// stopped every other thread; this program waits for Qt's thread to be done
// instead, so that it ends with no thread of its own left.
class AdoptedThreadsRelease
{
public:
    explicit AdoptedThreadsRelease(int threadCount) : unreleased(threadCount)
    {
        // The main thread is Qt's main thread, never watched.
        QThread::currentThread();
    }
    ~AdoptedThreadsRelease()
    {
        if (watcher)
            CloseHandle(watcher);
    }

    // On each thread, once it has logged.
    void watchThisThread()
    {
        QObject::connect(QThread::currentThread(), &QThread::finished, [this] {
            // On Qt's thread, which has let this thread go. One that ended
            // with nothing left to watch is followed by a new one for the
            // next thread: the one that lets the last thread go is the last.
            const std::lock_guard<std::mutex> guard(mutex);
            if (--unreleased == 0)
                watcher = OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId());
            released.notify_all();
        });
    }

    // After every thread was joined.
    bool waitForQt()
    {
        std::unique_lock<std::mutex> guard(mutex);
        if (!released.wait_for(guard, std::chrono::seconds(30), [this] { return unreleased == 0; }))
            return false;
        return watcher && WaitForSingleObject(watcher, 30000) == WAIT_OBJECT_0;
    }

private:
    std::mutex mutex;
    std::condition_variable released;
    int unreleased;
    HANDLE watcher = nullptr;
};
#endif

} // namespace

int main(int argc, char** argv)
{
    const int threadCount = argc > 1 ? std::atoi(argv[1]) : 16;
    QsLogging::Logger::singleton().attachDestination(QsLogging::createFunctorDestination(&keep));

#if defined(_WIN32)
    AdoptedThreadsRelease release(threadCount);
#endif
    std::atomic<int> waiting{threadCount};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            // Everyone spins until the last thread has arrived.
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            QLOG_INFO() << "thread" << t;
#if defined(_WIN32)
            release.watchThisThread();
#endif
        });
    }
    for (std::thread& thread : threads)
        thread.join();
#if defined(_WIN32)
    if (!release.waitForQt()) {
        // Qt's thread may still be at work: nothing is destroyed under it.
        std::fprintf(stderr, "Qt did not let the threads go within 30 s\n");
        std::_Exit(3);
    }
#endif

    for (const QByteArray& line : lines)
        std::printf("%s\n", line.constData());
    QsLogging::Logger::destroySingleton();
    return 0;
}
