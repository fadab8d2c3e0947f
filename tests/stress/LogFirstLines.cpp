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
    return 0;
}
