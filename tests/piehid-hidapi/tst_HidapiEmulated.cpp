// The library over the real hidapi (Debian's libhidapi-hidraw) against hidraw
// nodes emulated by umockdev, which block a reader's poll as an idle keypad's
// node does: enumeration, reports in and out byte for byte, unplugging during
// a read, an application's signals while a reader waits, closing an idle
// keypad, permission denied, and the whole extension driven by mervak-host
// through the shipped libpiehid.so.1.
#include "tests/piehid-hidapi/EmulatedKeypads.h"
#include "tests/piehid-hidapi/ThreadProbe.h"

#include "StderrCapture.h"
#include "piehid-hidapi/HidLibrary.h"

#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <mutex>
#include <set>
#include <thread>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace HidapiPie;

namespace {

// A keypad's data interface: usage page 0x000C, 32 input and 35 output bytes.
const QByteArray keypadDescriptor =
    QByteArray::fromHex("050C0901A101150026FF007508952009018102952309019102C0");
// Another interface of the vendor: a keyboard (usage page 0x0001), 8 bytes in.
const QByteArray keyboardDescriptor =
    QByteArray::fromHex("05010906A101150026FF007508950809018102C0");

// These are product ids, matched against PieDeviceRecord::productId.
constexpr uint16_t MV80 = 1089;
constexpr uint16_t MV24 = 1029;

// An MV-80 input report as the node hands it out: no id byte, so key column c
// is data byte 2 + c (byte 3 + c once the library has put the id slot first).
QByteArray keyReport(int column, uint8_t bits)
{
    // The report is a full snapshot of the keys, so a bit left at 0 means that key is up. The
    // tests below expect key index column * 8 + bit: column 9 with bits 0x80 sets byte 11, bit 7,
    // which is key 9 * 8 + 7 = 79. Columns above 29 would write past the 32 bytes.
    QByteArray report(32, '\0');
    report[2 + column] = char(bits);
    return report;
}

// Filled by the callback on the library's reader thread and read by the test thread, so the mutex
// guards both lists. The library pointer is set before a device is opened and is read without the
// lock.
struct Received
{
    std::mutex mutex;
    std::condition_variable changed;
    QList<QByteArray> reports;
    QList<uint32_t> errors;
    HidLibrary* library = nullptr;
};
// The callback's signature has no argument for a caller's own data, so it reaches the current
// test's log through this pointer.
Received* received = nullptr;

uint32_t callback(uint8_t*, uint32_t handle, uint32_t error)
{
    // The release comes before the error is logged, so a test that sees the error knows that the
    // handle has already been released.
    if (error == PieHid::ErrorDisconnected)
        received->library->releaseDevice(handle);
    uint8_t report[MaxReportLength];
    // Drains until a fetch gives something other than Ok, so one call may take several reports.
    // After a disconnection nothing is fetched, for the handle is gone.
    while (error != PieHid::ErrorDisconnected &&
           received->library->fetchReport(handle, report) == Ok) {
        std::lock_guard<std::mutex> lock(received->mutex);
        // 33 bytes are the id slot and the 32 data bytes of the keypad descriptor.
        received->reports.append(QByteArray(reinterpret_cast<char*>(report), 33));
    }
    // The lock in the loop is dropped at the end of each turn, which lets this one be taken: the
    // mutex is not recursive.
    std::lock_guard<std::mutex> lock(received->mutex);
    received->errors.append(error);
    received->changed.notify_all();
    return 1;
}

// The condition is called with the mutex held and must not lock it itself. It is tested before the
// first wait, so something that came in earlier is not missed. False means that 5 seconds passed.
template <typename Condition> bool waitReceived(Condition condition)
{
    std::unique_lock<std::mutex> lock(received->mutex);
    return received->changed.wait_for(lock, std::chrono::seconds(5), condition);
}

// QDir::System brings in links that lead to no ordinary file, such as the pipes and sockets in
// /proc/self/fd. The listing may count its own descriptor too, so only a comparison of two counts
// says something.
int entriesIn(const char* folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
}

// The process's open descriptors other than sockets: the library opens none,
// while umockdev's preload library connects one for each open of a /dev node
// (the emulation's own opens of its stand-in terminals too), and umockdev's
// worker thread, in this process, accepts and closes the other end whenever it
// gets to it, before a count or after it. What is left are the descriptors of
// the nodes (the reader's and hidapi's), the reader's eventfd and the rest of
// the process's files.
int descriptorsButSockets()
{
    int count = 0;
    const QStringList entries =
        QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& entry : entries) {
        char target[64] = {};
        const QByteArray link = QByteArray("/proc/self/fd/") + entry.toLatin1();
        const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
        if (length < 0)
            continue; // closed since the listing (the listing's own, for one)
        if (std::strncmp(target, "socket:", 7) != 0)
            ++count;
    }
    return count;
}

using Records = QList<QPair<uint32_t, uint32_t>>; // product id, selector

std::atomic<int> signalsHandled{0};
extern "C" void countSignal(int)
{
    ++signalsHandled;
}

// A program run as user and group nobody, without supplementary groups.
class ProcessAsNobody : public QProcess
{
protected:
    void setupChildProcess() override
    {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(127);
    }
};

// Whether `process` ended within `ms`, with its exit code (-1 for a signal).
// Under the thread sanitizer QProcess now and then never hears of the end of
// a child that changed its user (it stays a zombie), so the system is asked
// as well, without reaping the child: QProcess still does that.
bool endedWithin(QProcess& process, int ms, int* exitCode)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        if (process.waitForFinished(100)) {
            *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
            return true;
        }
        siginfo_t info = {};
        if (::waitid(P_PID, id_t(process.processId()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid != 0) {
            qWarning("process %lld ended, QProcess has not heard of it",
                     static_cast<long long>(process.processId()));
            for (int i = 0; i < 5; ++i)
                process.waitForFinished(20); // what is left of its output
            *exitCode = info.si_code == CLD_EXITED ? info.si_status : -1;
            return true;
        }
    }
    return false;
}

} // namespace

class HidapiEmulatedTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void enumeration_data();
    void enumeration();
    void reportInAndOut();
    void unplugDuringRead();
    void signalWhileIdle_data();
    void signalWhileIdle();
    void closeIdleKeypad();
    void permissionDenied();
    void extensionEndToEnd();
    void extensionOnKeypadThisUserMayNotOpen();

private:
    std::vector<PieDeviceRecord> find();
    uint32_t handleOf(uint32_t productId);
    // Opens the emulated MV-80 and waits until its reader waits in its poll;
    // returns the handle and the reader's thread id, or 0s.
    QPair<uint32_t, int> openIdle(int node);

    std::unique_ptr<EmulatedKeypads> keypads;
    std::unique_ptr<HidLibrary> library;
    std::unique_ptr<Received> log;
};

void HidapiEmulatedTest::initTestCase()
{
    const QString reason = EmulatedKeypads::unavailableReason();
    // A skip here, in initTestCase, skips every test of the class.
    if (!reason.isEmpty())
        QSKIP(qPrintable("umockdev cannot run: " + reason));
}

void HidapiEmulatedTest::init()
{
    keypads = std::make_unique<EmulatedKeypads>();
    library = std::make_unique<HidLibrary>(makeHidapiBackend());
    log = std::make_unique<Received>();
    log->library = library.get();
    received = log.get();
}

void HidapiEmulatedTest::cleanup()
{
    // The library goes first, while the nodes it may hold open and the log its reader thread may
    // write to still exist. Clearing received or the log earlier could leave a running callback
    // with a dangling pointer.
    library.reset();
    keypads.reset();
    received = nullptr;
    log.reset();
}

std::vector<PieDeviceRecord> HidapiEmulatedTest::find()
{
    std::vector<PieDeviceRecord> records(PieHid::MaxRecords);
    uint32_t count = 0;
    // A failed search looks like an empty one, so callers see it as a missing device.
    if (library->findDevices(PieHid::VendorId, records.data(), &count) != Ok)
        count = 0;
    records.resize(count);
    return records;
}

// Each call enumerates afresh, so after an unplugging or a plugging in it gives the present state.
// 0 stands for no such keypad.
uint32_t HidapiEmulatedTest::handleOf(uint32_t productId)
{
    for (const PieDeviceRecord& record : find())
        if (record.productId == productId && record.selector == PieHid::KeypadSelector)
            return record.handle;
    return 0;
}

void HidapiEmulatedTest::enumeration_data()
{
    // The usage page is also the selector the library should report, so each row is both the input
    // and the expected result.
    QTest::addColumn<Records>("attached"); // product id, usage page of the descriptor
    QTest::newRow("one keypad") << Records{{MV80, 0x000C}};
    QTest::newRow("two keypads") << Records{{MV80, 0x000C}, {MV24, 0x000C}};
    QTest::newRow("a keypad and another device of the vendor")
        << Records{{MV80, 0x000C}, {0x0400, 0x0001}};
    QTest::newRow("another device of the vendor on the keypads' usage page")
        << Records{{0x0400, 0x000C}};
}

void HidapiEmulatedTest::enumeration()
{
    QFETCH(Records, attached);
    for (const auto& device : attached)
        keypads->add(uint16_t(device.first),
                     device.second == 0x000C ? keypadDescriptor : keyboardDescriptor);
    // Product id and descriptor equal a keypad's, so the vendor id alone can keep it out.
    keypads->add(MV80, keypadDescriptor, 0x1234); // another vendor's: never listed

    const std::vector<PieDeviceRecord> records = find();
    Records listed;
    std::set<uint32_t> handles;
    for (const PieDeviceRecord& record : records) {
        listed << qMakePair(record.productId, record.selector);
        handles.insert(record.handle);
    }
    // The order of enumeration is not part of the test. Pairs sort by product id first, so {1089,
    // 12}, {1024, 1} becomes {1024, 1}, {1089, 12} on both sides.
    std::sort(listed.begin(), listed.end());
    Records expected = attached;
    std::sort(expected.begin(), expected.end());
    // The selector is the usage page: 12 for the keypads' data interface.
    QCOMPARE(listed, expected);
    // A set drops duplicates, so equal sizes mean that each node has a handle of its own.
    QCOMPARE(handles.size(), std::size_t(attached.size()));
    // While attached, a node keeps its handle.
    std::set<uint32_t> again;
    for (const PieDeviceRecord& record : find())
        again.insert(record.handle);
    QCOMPARE(again, handles);
}

void HidapiEmulatedTest::reportInAndOut()
{
    const int node = keypads->add(MV80, keypadDescriptor);
    const uint32_t handle = handleOf(MV80);
    QVERIFY(handle != 0);
    const int descriptors = descriptorsButSockets();
    QCOMPARE(library->openDevice(handle, 0), uint32_t(Ok));
    QCOMPARE(library->registerReportHandler(handle, 2, callback), uint32_t(Ok));
    QCOMPARE(library->outputReportLength(handle), 36u);
    QVERIFY(keypads->waitOpens(node, 2, 5000));         // one open to read, one to write
    QCOMPARE(descriptorsButSockets(), descriptors + 3); // and the reader's eventfd

    QByteArray in = keyReport(0, 0x21);
    in[31] = char(0x5A);
    keypads->input(node, in);
    QVERIFY(waitReceived([] { return received->reports.size() == 1; }));
    QCOMPARE(received->reports[0], QByteArray(1, '\0') + in); // id slot, then the data

    QByteArray out(36, '\0');
    out[1] = char(181);
    out[2] = 5;
    out[3] = 1;
    out[35] = char(0xEE);
    QCOMPARE(library->sendReport(handle, reinterpret_cast<uint8_t*>(out.data())), uint32_t(Ok));
    QVERIFY(keypads->waitWritten(node, 1, 5000));
    QCOMPARE(keypads->written(node), QList<QByteArray>{out});

    QCOMPARE(library->closeDevice(handle), uint32_t(Ok));
    QCOMPARE(library->runningReaders(), 0);
    // The nodes and the eventfd are closed once the close returns.
    QCOMPARE(descriptorsButSockets(), descriptors);
    QCOMPARE(received->errors, QList<uint32_t>{0});
}

void HidapiEmulatedTest::unplugDuringRead()
{
    const int node = keypads->add(MV80, keypadDescriptor);
    const uint32_t handle = handleOf(MV80);
    QVERIFY(handle != 0);
    const int descriptors = descriptorsButSockets();
    const int threads = entriesIn("/proc/self/task");
    QCOMPARE(library->openDevice(handle, 0), uint32_t(Ok));
    QCOMPARE(library->registerReportHandler(handle, 2, callback), uint32_t(Ok));
    QVERIFY(keypads->waitOpens(node, 2, 5000));
    QCOMPARE(entriesIn("/proc/self/task"), threads + 1);

    keypads->unplug(node);
    // Error 307 once; the callback releases the handle and the reader ends.
    QVERIFY(waitReceived([] { return !received->errors.isEmpty(); }));
    QVERIFY(QTest::qWaitFor([&] { return library->runningReaders() == 0; }, 5000));
    QVERIFY(QTest::qWaitFor([&] { return entriesIn("/proc/self/task") == threads; }, 5000));
    QVERIFY(QTest::qWaitFor([&] { return descriptorsButSockets() == descriptors; }, 5000));
    QCOMPARE(received->errors, QList<uint32_t>{PieHid::ErrorDisconnected});
    QCOMPARE(handleOf(MV80), 0u);
    uint8_t report[36] = {};
    QCOMPARE(library->sendReport(handle, report), uint32_t(Failed));

    keypads->plugBack(node);
    const uint32_t back = handleOf(MV80);
    QVERIFY(back != 0 && back != handle);
    QCOMPARE(received->errors.size(), 1);
}

QPair<uint32_t, int> HidapiEmulatedTest::openIdle(int node)
{
    const uint32_t handle = handleOf(MV80);
    const std::set<int> before = ThreadProbe::threadIds();
    if (handle == 0 || library->openDevice(handle, 0) != Ok ||
        library->registerReportHandler(handle, 2, callback) != Ok ||
        !keypads->waitOpens(node, 2, 5000))
        return {0, 0};
    // The reader names itself once it runs.
    int reader = 0;
    if (!QTest::qWaitFor(
            [&] {
                if (reader == 0)
                    reader =
                        ThreadProbe::newThread(before, ThreadProbe::threadIds(), ReaderThreadName);
                return reader != 0 && ThreadProbe::waitsInPoll(reader);
            },
            5000))
        return {0, 0};
    return {handle, reader};
}

void HidapiEmulatedTest::signalWhileIdle_data()
{
    QTest::addColumn<int>("flags");
    QTest::newRow("handler with SA_RESTART") << int(SA_RESTART);
    QTest::newRow("handler without SA_RESTART") << 0;
}

// A signal that the application handles, delivered to the reader while it
// waits for a report (poll() is never restarted, whatever the handler's
// flags), is no unplugging: no error 307, the reader waits again, the keypad
// stays open and its next report comes through.
void HidapiEmulatedTest::signalWhileIdle()
{
    QFETCH(int, flags);
    const int node = keypads->add(MV80, keypadDescriptor);
    const QPair<uint32_t, int> idle = openIdle(node);
    QVERIFY(idle.first != 0);
    const int signal = SIGRTMIN + 6;
    struct sigaction action = {};
    struct sigaction saved = {};
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal, &action, &saved);
    signalsHandled = 0;
    int delivered = 0;
    while (delivered < 3 &&
           QTest::qWaitFor([&] { return ThreadProbe::waitsInPoll(idle.second); }, 2000) &&
           ::syscall(SYS_tgkill, ::getpid(), idle.second, signal) == 0 &&
           QTest::qWaitFor([&] { return signalsHandled == delivered + 1; }, 5000))
        ++delivered;
    const bool waitsAgain =
        QTest::qWaitFor([&] { return ThreadProbe::waitsInPoll(idle.second); }, 2000);
    sigaction(signal, &saved, nullptr);
    {
        std::lock_guard<std::mutex> lock(received->mutex);
        QCOMPARE(received->errors, QList<uint32_t>{});
    }
    QCOMPARE(delivered, 3);
    QVERIFY(waitsAgain);
    QCOMPARE(library->runningReaders(), 1);
    QCOMPARE(library->outputReportLength(idle.first), 36u);
    keypads->input(node, keyReport(0, 0x01));
    QVERIFY(waitReceived([] { return received->reports.size() == 1; }));
    QCOMPARE(received->errors, QList<uint32_t>{0});
    QCOMPARE(library->closeDevice(idle.first), uint32_t(Ok));
}

// An idle keypad's close wakes the waiting reader: it returns without a
// report to end the wait.
void HidapiEmulatedTest::closeIdleKeypad()
{
    const int node = keypads->add(MV80, keypadDescriptor);
    const QPair<uint32_t, int> idle = openIdle(node);
    QVERIFY(idle.first != 0);
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        library->closeDevice(idle.first);
        closed = true;
    });
    // Bounded: a close that waits for the next report fails here, and a
    // report then lets the reader go.
    const bool closedInTime = QTest::qWaitFor([&] { return closed.load(); }, 3000);
    if (!closedInTime)
        keypads->input(node, keyReport(0, 0x01));
    closer.join();
    QVERIFY2(closedInTime, "the close waited for a report");
    QCOMPARE(library->runningReaders(), 0);
    QCOMPARE(received->errors, QList<uint32_t>{});
}

void HidapiEmulatedTest::permissionDenied()
{
    if (geteuid() != 0)
        QSKIP("needs root, to open the node as an unprivileged user");
    const int node =
        keypads->add(MV80, keypadDescriptor, 0x05F3, EmulatedKeypads::Access::RootOnly);
    // Looked up while still root, so that only the open below meets the missing permission.
    const uint32_t handle = handleOf(MV80);
    QVERIFY(handle != 0);
    StderrCapture capture;
    QCOMPARE(seteuid(65534), 0); // nobody
    // The result is kept and compared only after root is restored: a failing QCOMPARE returns at
    // once and would leave the later tests running as nobody.
    const uint32_t result = library->openDevice(handle, 0);
    QCOMPARE(seteuid(0), 0);
    QCOMPARE(result, uint32_t(FailedPermission));
    const QString text = QString::fromLocal8Bit(capture.text());
    QVERIFY2(text.contains("piehid: Error: permission denied opening " + keypads->devicePath(node)),
             qPrintable(text));
    QVERIFY(text.contains("70-mervak-keypads.rules"));
}

// mervak-host loads the unchanged extension with our libpiehid.so.1 and is fed
// its steps as the emulated MV-80 goes through a session.
void HidapiEmulatedTest::extensionEndToEnd()
{
    const int node = keypads->add(MV80, keypadDescriptor);
    QTemporaryDir dataHome;
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The rest of the environment is inherited; this keeps the host's data out of the user's own
    // folder.
    environment.insert("XDG_DATA_HOME", dataHome.path());
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::SeparateChannels);
    host.start(MERVAK_HOST_PROGRAM,
               {"--json", "--hide-debug-output", "--hid", PIEHID_HIDAPI_LIBRARY});
    QVERIFY(host.waitForStarted(5000));

    QStringList events;
    QByteArray pendingOutput;
    // Consumes output up to and including the expected event and leaves later lines for the next
    // call. An event already passed cannot satisfy a later wait, so the second wait for
    // XK_CONNECTED_80 needs a new connection.
    auto waitEvent = [&](const QString& expected, int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            // Only whole lines are parsed; a partial one stays in pendingOutput until its rest is
            // read.
            for (int at; (at = pendingOutput.indexOf('\n')) >= 0;) {
                const QJsonObject event = QJsonDocument::fromJson(pendingOutput.left(at)).object();
                pendingOutput.remove(0, at + 1);
                if (event.value("code").toString() == "LogEvent")
                    continue;
                events << event.value("code").toString() + " " + event.value("level").toString();
                if (events.last() == expected)
                    return true;
            }
            // Checked after the lines already read, so an event in the last output before the host
            // ended or the time ran out still counts.
            if (timer.elapsed() > timeoutMs || host.state() != QProcess::Running)
                return false;
            host.waitForReadyRead(100);
            pendingOutput += host.readAllStandardOutput();
        }
    };
    auto step = [&](const QByteArray& line) {
        host.write(line + "\n");
        host.waitForBytesWritten(1000);
    };

    step("call startService");
    QVERIFY2(waitEvent("StatusEvent Status=XK_CONNECTED_80", 5000), qPrintable(events.join('\n')));
    // The light reset after connecting, byte for byte: bank 1 off first.
    QVERIFY(keypads->waitWritten(node, 6, 5000));
    QByteArray bankOff(36, '\0');
    bankOff[1] = char(0xB6);
    QCOMPARE(keypads->written(node).first(), bankOff);

    keypads->input(node, keyReport(0, 0x20));
    QVERIFY2(waitEvent("KeyDownEvent KeyIndex=5", 5000), qPrintable(events.join('\n')));
    // Column 0 is now zero, so this report releases key 5 as well as pressing key 79. The check
    // below needs the KeyUpEvent to have arrived before the KeyDownEvent for 79.
    keypads->input(node, keyReport(9, 0x80));
    QVERIFY2(waitEvent("KeyDownEvent KeyIndex=79", 5000), qPrintable(events.join('\n')));
    QVERIFY2(events.contains("KeyUpEvent KeyIndex=5"), qPrintable(events.join('\n')));

    step("call setKeyLEDState 1 0 5 1");
    // The seventh report, counted on from the six of the light reset.
    QVERIFY(keypads->waitWritten(node, 7, 5000));
    QByteArray light(36, '\0');
    light[1] = char(181);
    light[2] = 5;
    light[3] = 1;
    QCOMPARE(keypads->written(node).last(), light);

    keypads->unplug(node);
    QVERIFY2(waitEvent("StatusEvent Status=XK_DISCONNECTED", 5000), qPrintable(events.join('\n')));
    keypads->plugBack(node);
    // The extension looks again 5 s later.
    QVERIFY2(waitEvent("StatusEvent Status=XK_CONNECTED_80", 8000), qPrintable(events.join('\n')));
    // Column 1, bit 0 is key 1 * 8 + 0 = 8, a key not used before, which shows that input flows
    // again after the reconnection.
    keypads->input(node, keyReport(1, 0x01));
    QVERIFY2(waitEvent("KeyDownEvent KeyIndex=8", 5000), qPrintable(events.join('\n')));

    step("call stopService");
    step("quit");
    host.closeWriteChannel();
    QVERIFY(host.waitForFinished(15000));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QVERIFY2(host.exitCode() == 0, host.readAllStandardError().constData());
}

// mervak-host as a user who may not open the keypad's node (there is no udev
// rule): the extension's Error line, which an application receives as the
// reason of the XK_ERROR that follows, says so and names the rule beside the
// library.
void HidapiEmulatedTest::extensionOnKeypadThisUserMayNotOpen()
{
    if (geteuid() != 0)
        QSKIP("needs root, to run the host as an unprivileged user");
    keypads->add(MV80, keypadDescriptor, 0x05F3, EmulatedKeypads::Access::RootOnly);
    QTemporaryDir dataHome;
    QCOMPARE(::chown(QFile::encodeName(dataHome.path()).constData(), 65534, 65534), 0);
    ProcessAsNobody host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", dataHome.path());
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::SeparateChannels);
    host.start(MERVAK_HOST_PROGRAM,
               {"--json", "--hide-debug-output", "--hid", PIEHID_HIDAPI_LIBRARY});
    QVERIFY(host.waitForStarted(5000));
    host.write("call startService\n");

    // The events up to the first status.
    QStringList events;
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    while (!events.join('\n').contains("StatusEvent ") && timer.elapsed() < 5000 &&
           host.state() == QProcess::Running) {
        host.waitForReadyRead(100);
        output += host.readAllStandardOutput();
        for (int at; (at = output.indexOf('\n')) >= 0; output.remove(0, at + 1)) {
            const QJsonObject event = QJsonDocument::fromJson(output.left(at)).object();
            events << event.value("code").toString() + " " + event.value("level").toString();
        }
    }
    host.write("quit\n");
    host.closeWriteChannel();
    int exitCode = -1;
    QVERIFY(endedWithin(host, 15000, &exitCode));
    const QString stderrText = QString::fromLocal8Bit(host.readAllStandardError());
    QCOMPARE(exitCode, 0);

    const QString rule =
        QFileInfo(PIEHID_HIDAPI_LIBRARY).absolutePath() + "/70-mervak-keypads.rules";
    QVERIFY(QFileInfo(rule).isFile());
    const QString expected =
        "Error setting up Mervak device: a Mervak keypad was found, but this user may not open "
        "it. As root, copy the udev rule " +
        rule + " into /etc/udev/rules.d/ and run 'udevadm control --reload' and 'udevadm trigger' ";
    QStringList errors;
    for (const QString& event : events)
        if (event.startsWith("LogEvent Message=ERROR "))
            errors << event;
    QVERIFY2(errors.size() == 1 && errors[0].endsWith(" " + expected),
             qPrintable(events.join('\n') + "\n" + stderrText));
    QCOMPARE(events.filter("StatusEvent ").value(0), QString("StatusEvent Status=XK_ERROR"));
    QVERIFY(events.indexOf(errors[0]) < events.indexOf("StatusEvent Status=XK_ERROR"));
    // The library's own line on the standard error stream names the node.
    QVERIFY2(stderrText.contains("piehid: Error: permission denied opening /dev/hidraw"),
             qPrintable(stderrText));
}

QTEST_GUILESS_MAIN(HidapiEmulatedTest)
#include "tst_HidapiEmulated.moc"
