// Runs an event loop on a worker thread, receives a queued signal from it and
// prints what the platform reports; exits 0 when all of that worked.
#include <QCoreApplication>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <cstdio>

class Ticker : public QObject
{
    Q_OBJECT
public:
    void start()
    {
        // The lambda runs in the thread the ticker lives in, so the pointer it emits shows which
        // thread's event loop fired the timer.
        QTimer::singleShot(10, this, [this] { emit ticked(QThread::currentThread()); });
    }
signals:
    void ticked(QThread* from);
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Quorvel");
    QCoreApplication::setApplicationName("MervakANE");

    QThread worker;
    Ticker ticker;
    ticker.moveToThread(&worker);
    bool fromWorker = false;
    QObject::connect(
        &ticker, &Ticker::ticked, &app,
        [&](QThread* from) {
            // Runs on the main thread, where app lives, so the flag needs no lock.
            fromWorker = (from == &worker);
            app.quit();
        },
        Qt::QueuedConnection);
    worker.start();
    // Queued, so start() runs on the worker; a direct call would run it on the main thread.
    QMetaObject::invokeMethod(
        &ticker, [&ticker] { ticker.start(); }, Qt::QueuedConnection);
    // Ends the wait if no tick arrives within 10 s: exec() then returns 2, and the process exits
    // with 1.
    QTimer::singleShot(10000, &app, [&app] { app.exit(2); });
    const int result = app.exec();
    // The thread must have finished before ticker and worker are destroyed at the end of main.
    worker.quit();
    worker.wait();

    std::printf("Qt %s, %s, windows version 0x%x\n", qVersion(),
                qPrintable(QSysInfo::prettyProductName()),
                static_cast<unsigned>(QSysInfo::WindowsVersion));
    std::printf("data folder: %s\n",
                qPrintable(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    std::printf("signal from the worker thread: %s\n", fromWorker ? "yes" : "no");
    return result == 0 && fromWorker ? 0 : 1;
}

#include "main.moc"
