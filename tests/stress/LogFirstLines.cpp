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

namespace {

std::mutex linesMutex;
std::vector<QByteArray> lines;

void keep(const QString& line, QsLogging::LogLevel)
{
    const std::lock_guard<std::mutex> guard(linesMutex);
    lines.push_back(line.toUtf8());
}

} // namespace

int main(int argc, char** argv)
{
    const int threadCount = argc > 1 ? std::atoi(argv[1]) : 16;
    QsLogging::Logger::singleton().attachDestination(QsLogging::createFunctorDestination(&keep));

    std::atomic<int> waiting{threadCount};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, &waiting] {
            // Everyone spins until the last thread has arrived.
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            QLOG_INFO() << "thread" << t;
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    for (const QByteArray& line : lines)
        std::printf("%s\n", line.constData());
    QsLogging::Logger::destroySingleton();
#if defined(_WIN32)
    // Every thread that logged became one of Qt's adopted threads (the
    // line's text stream is a QObject), and a thread of Qt's own waits on
    // each of them and, as each ends, takes it out of two lists that are
    // static objects of the program. A program that returns from main right
    // after its threads end destroys those lists while that thread may still
    // be at work on them, and it then writes into freed memory: under 32-bit
    // Wine about 1 run in 100 to 150 on a loaded machine crashed on the way
    // out (its crash report in the standard output). Qt linked into a DLL,
    // as in the extension, destroys its static objects only when the process
    // detaches it, after ExitProcess has stopped every other thread; the
    // output is complete here, so this program ends the same way, without
    // destroying the program's static objects under that thread.
    std::fflush(stdout);
    std::_Exit(0);
#else
    return 0;
#endif
}
