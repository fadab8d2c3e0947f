// The library's own logic over a backend of the test's: records and handles,
// the form of input and output reports, and the reader thread's stop, also
// under what an application may do with signals. The fake node's read waits
// for a report or an unplugging that the test hands it, or for the library's
// wake; where the read must block as the kernel's does, the library's own
// reader reads a pipe (a FIFO, or a named pipe under Windows).
#include "StderrCapture.h"
#include "piehid-hidapi/HidLibrary.h"
#include "piehid-hidapi/InputReader.h"

#include <QtTest>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>

// Signals and fork are POSIX's: their tests are not built for Windows, where
// the rest runs under Wine.
#if defined(_WIN32)
#  include <windows.h>
#else
#  include <fcntl.h>
#  include <pthread.h>
#  include <sys/stat.h>
#  include <sys/wait.h>
#  include <unistd.h>
#  define MERVAK_POSIX_SIGNALS 1
#endif

using namespace HidapiPie;

namespace {

// A keypad's descriptor without report ids: usage page 0x000C, 32 input and
// 35 output bytes.
const QByteArray unnumberedDescriptor =
    QByteArray::fromHex("050C0901A101150026FF007508952009018102952309019102C0");
// Report ids: input 1 (8 bytes) and output 2 (4 bytes), output 3 (16 bytes).
const QByteArray numberedDescriptor =
    QByteArray::fromHex("0601FF0901A1017508950885010901810285029504090191028503951009019102C0");
// The keypad's input report, and an output report of 8-bit fields whose count
// is 0xFFFFFFFF.
const QByteArray outputCountOverflow =
    QByteArray::fromHex("050C0901A101750895200901810297FFFFFFFF09019102C0");

// A reader's read waits, without a timeout, for a report or an unplugging
// that the test hands it, or for the library's wake.
class FakeChannel : public InputReader, public ReportChannel
{
public:
    int read(uint8_t* buffer, std::size_t capacity) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++reads;
        inRead = true;
        changed.notify_all();
        changed.wait(lock, [this] { return !inputs.empty() || gone || woken; });
        inRead = false;
        if (woken) {
            woken = false;
            return 0;
        }
        if (!inputs.empty()) {
            const QByteArray next = inputs.front();
            inputs.pop_front();
            const std::size_t length = std::min<std::size_t>(capacity, next.size());
            std::memcpy(buffer, next.constData(), length);
            return int(length);
        }
        return -1;
    }

    void wake() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        woken = true;
        changed.notify_all();
    }

    int write(const uint8_t* report, std::size_t length) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (gone)
            return -1;
        written.append(QByteArray(reinterpret_cast<const char*>(report), int(length)));
        return int(length);
    }

    void give(const QByteArray& report)
    {
        std::lock_guard<std::mutex> lock(mutex);
        inputs.push_back(report);
        changed.notify_all();
    }

    void unplug()
    {
        std::lock_guard<std::mutex> lock(mutex);
        gone = true;
        changed.notify_all();
    }

    bool waitInRead(int readsAtLeast)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5),
                                [&] { return inRead && reads >= readsAtLeast; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QByteArray> inputs;
    QList<QByteArray> written;
    bool gone = false;
    bool woken = false;
    bool inRead = false;
    int reads = 0;
};

// The library's own reader (InputReader.h), on a pipe that blocks as a device
// node does: a FIFO on Linux, a named pipe on Windows. Only what the library
// does, an unplugging (the writing end closed) and what the process does with
// signals can end a wait without data.
class PipeNode
{
public:
    PipeNode()
    {
        static int serial = 0;
#if defined(_WIN32)
        path = "\\\\.\\pipe\\mervak-library-test-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(++serial);
        const std::wstring name(path.begin(), path.end());
        end = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                               4096, 4096, 0, nullptr);
        if (end == INVALID_HANDLE_VALUE)
            qFatal("CreateNamedPipeW failed");
#else
        path = folder.filePath("node-" + QString::number(++serial)).toStdString();
        // Opened for reading and writing, so that the reader's open does not
        // wait for a writer, and no hang-up is seen until unplug().
        if (::mkfifo(path.c_str(), 0600) != 0 || (end = ::open(path.c_str(), O_RDWR)) < 0)
            qFatal("cannot make the FIFO");
#endif
    }
    ~PipeNode()
    {
        unplug();
    }
    PipeNode(const PipeNode&) = delete;
    PipeNode& operator=(const PipeNode&) = delete;

    void give(const QByteArray& report)
    {
#if defined(_WIN32)
        ConnectNamedPipe(end, nullptr); // the reader has connected already
        DWORD written = 0;
        if (!WriteFile(end, report.constData(), DWORD(report.size()), &written, nullptr) ||
            written != DWORD(report.size()))
            qFatal("write to the pipe failed");
#else
        if (::write(end, report.constData(), std::size_t(report.size())) != report.size())
            qFatal("write to the pipe failed");
#endif
    }

    void unplug()
    {
#if defined(_WIN32)
        if (end != INVALID_HANDLE_VALUE)
            CloseHandle(end);
        end = INVALID_HANDLE_VALUE;
#else
        if (end >= 0)
            ::close(end);
        end = -1;
#endif
    }

    std::string path;

private:
#if defined(_WIN32)
    HANDLE end = INVALID_HANDLE_VALUE;
#else
    QTemporaryDir folder;
    int end = -1;
#endif
};

struct FakeNode
{
    DeviceInfo info;
    QByteArray descriptor;
    OpenError openError = OpenError::None;
    FakeChannel* reading = nullptr; // owned by the library once opened
    FakeChannel* writing = nullptr;
    std::shared_ptr<PipeNode> pipe; // read by the library's own reader instead
};

class FakeBackend : public DeviceBackend
{
public:
    std::vector<DeviceInfo> enumerate(uint16_t) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<DeviceInfo> list;
        for (const FakeNode& node : nodes)
            list.push_back(node.info);
        return list;
    }

    std::unique_ptr<InputReader> openReader(const std::string& path, OpenError* error) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        FakeNode* node = find(path, error);
        if (!node)
            return nullptr;
        if (node->pipe)
            return openInputReader(node->pipe->path, error);
        auto channel = std::make_unique<FakeChannel>();
        node->reading = channel.get();
        return channel;
    }

    std::unique_ptr<ReportChannel> open(const std::string& path, OpenError* error) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        FakeNode* node = find(path, error);
        if (!node)
            return nullptr;
        auto channel = std::make_unique<FakeChannel>();
        node->writing = channel.get();
        return channel;
    }

    FakeNode* find(const std::string& path, OpenError* error)
    {
        for (FakeNode& node : nodes) {
            if (node.info.path != path)
                continue;
            *error = node.openError;
            return node.openError == OpenError::None ? &node : nullptr;
        }
        *error = OpenError::Other;
        return nullptr;
    }

    bool reportLayout(const std::string& path, ReportLayout* layout) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const FakeNode& node : nodes)
            if (node.info.path == path)
                return !node.descriptor.isEmpty() &&
                       parseReportDescriptor(
                           reinterpret_cast<const uint8_t*>(node.descriptor.constData()),
                           std::size_t(node.descriptor.size()), layout);
        return false;
    }

    FakeNode& add(const std::string& path, uint32_t productId, uint16_t usagePage,
                  const QByteArray& descriptor = unnumberedDescriptor)
    {
        std::lock_guard<std::mutex> lock(mutex);
        FakeNode node;
        node.info.path = path;
        node.info.productId = productId;
        node.info.usagePage = usagePage;
        node.descriptor = descriptor;
        nodes.push_back(node);
        return nodes.back();
    }

    void remove(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(mutex);
        nodes.erase(std::remove_if(nodes.begin(), nodes.end(),
                                   [&](const FakeNode& n) { return n.info.path == path; }),
                    nodes.end());
    }

    std::mutex mutex;
    std::deque<FakeNode> nodes;
};

// What the data callback saw; the callback drains as the extension's does.
struct CallbackLog
{
    std::mutex mutex;
    std::condition_variable changed;
    QList<QByteArray> reports;
    QList<uint32_t> errors;
    HidLibrary* library = nullptr;
    bool releaseOnUnplug = true;
    bool closeInCallback = false;
    bool holdCallback = false; // the callback waits until released
    bool callbackRunning = false;
};
CallbackLog* callbackLog = nullptr;

uint32_t PIE_API recordingCallback(uint8_t*, uint32_t handle, uint32_t error)
{
    CallbackLog& log = *callbackLog;
    {
        std::unique_lock<std::mutex> lock(log.mutex);
        log.callbackRunning = true;
        log.changed.notify_all();
        log.changed.wait(lock, [&] { return !log.holdCallback; });
        log.errors.append(error);
    }
    if (error == PieHid::ErrorDisconnected) {
        if (log.releaseOnUnplug)
            log.library->releaseDevice(handle);
    } else {
        uint8_t report[MaxReportLength];
        // Marked, so that a test sees how many bytes a fetch copies.
        std::memset(report, 0x99, sizeof report);
        while (log.library->fetchReport(handle, report) == Ok) {
            std::lock_guard<std::mutex> lock(log.mutex);
            log.reports.append(QByteArray(reinterpret_cast<char*>(report), 40));
            std::memset(report, 0x99, sizeof report);
        }
        if (log.closeInCallback)
            log.library->closeDevice(handle);
    }
    std::lock_guard<std::mutex> lock(log.mutex);
    log.callbackRunning = false;
    log.changed.notify_all();
    return 1;
}

template <typename Condition> bool waitFor(CallbackLog& log, Condition condition)
{
    std::unique_lock<std::mutex> lock(log.mutex);
    return log.changed.wait_for(lock, std::chrono::seconds(5), condition);
}

bool waitReadersEnded(HidLibrary& library)
{
    return QTest::qWaitFor([&] { return library.runningReaders() == 0; }, 5000);
}

} // namespace

class HidapiLibraryTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void reportLayout_data();
    void reportLayout();
    void recordsAndHandles();
    void inputReportForm_data();
    void inputReportForm();
    void outputReportForm_data();
    void outputReportForm();
    void reportsBeforeRegistration();
    void closeEndsWaitingReader();
    void ownReaderOverPipe_data();
    void ownReaderOverPipe();
#if MERVAK_POSIX_SIGNALS
    void closeWhateverTheSignals_data();
    void closeWhateverTheSignals();
#endif
    void closeWaitsForRunningCallback();
    void closeFromInsideCallback();
    void unplugDuringRead();
    void unplugReleasedLater();
    void permissionDenied();
    void unusableDescriptor_data();
    void unusableDescriptor();
#if MERVAK_POSIX_SIGNALS
    void forkedChild_data();
    void forkedChild();
#endif

private:
    uint32_t connect(const std::string& path, uint32_t productId = 1089);
    // An MV-80's keypad interface at /dev/hidraw0, listed, opened and with the
    // callback registered: the node, its handle in `handle` (0 when it failed).
    FakeNode& connectedKeypad(const QByteArray& descriptor = unnumberedDescriptor);
    // The same, its node read over a pipe that blocks as a device node does.
    FakeNode& connectedKeypadOverPipe();
    // The handle of the first record the library lists now.
    uint32_t firstListedHandle();
    // Closes the keypad over a pipe on a thread of its own: true when the
    // close returned within 3 s. A close that still waits then is let go by a
    // report.
    bool closesInTime(FakeNode& node);

    uint32_t handle = 0;

    FakeBackend* backend = nullptr;
    std::unique_ptr<HidLibrary> library;
    std::unique_ptr<CallbackLog> log;
};

void HidapiLibraryTest::init()
{
    auto owned = std::make_unique<FakeBackend>();
    backend = owned.get();
    library = std::make_unique<HidLibrary>(std::move(owned));
    log = std::make_unique<CallbackLog>();
    log->library = library.get();
    callbackLog = log.get();
}

void HidapiLibraryTest::cleanup()
{
    handle = 0;
    library.reset();
    callbackLog = nullptr;
    log.reset();
}

uint32_t HidapiLibraryTest::connect(const std::string& path, uint32_t productId)
{
    PieDeviceRecord records[PieHid::MaxRecords];
    uint32_t count = 0;
    if (library->findDevices(PieHid::VendorId, records, &count) != Ok)
        return 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (records[i].productId != productId)
            continue;
        const uint32_t found = records[i].handle;
        if (library->openDevice(found, 0) != Ok ||
            library->registerReportHandler(found, 2, recordingCallback) != Ok)
            return 0;
        (void)path;
        return found;
    }
    return 0;
}

FakeNode& HidapiLibraryTest::connectedKeypad(const QByteArray& descriptor)
{
    FakeNode& node = backend->add("/dev/hidraw0", 1089, 0x000C, descriptor);
    handle = connect("/dev/hidraw0");
    return node;
}

FakeNode& HidapiLibraryTest::connectedKeypadOverPipe()
{
    FakeNode& node = backend->add("/dev/hidraw0", 1089, 0x000C);
    node.pipe = std::make_shared<PipeNode>();
    handle = connect("/dev/hidraw0");
    return node;
}

bool HidapiLibraryTest::closesInTime(FakeNode& node)
{
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        library->closeDevice(handle);
        closed = true;
    });
    const bool inTime = QTest::qWaitFor([&] { return closed.load(); }, 3000);
    if (!inTime)
        node.pipe->give(QByteArray::fromHex("bb"));
    closer.join();
    return inTime;
}

uint32_t HidapiLibraryTest::firstListedHandle()
{
    PieDeviceRecord records[PieHid::MaxRecords];
    uint32_t count = 0;
    if (library->findDevices(PieHid::VendorId, records, &count) != Ok || count == 0)
        return 0;
    return records[0].handle;
}

void HidapiLibraryTest::reportLayout_data()
{
    QTest::addColumn<QByteArray>("descriptor");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<bool>("numbered");
    QTest::addColumn<qulonglong>("inputBytes");
    QTest::addColumn<qulonglong>("outputBytes");
    QTest::addColumn<int>("outputId");

    QTest::newRow("keypad, no report ids")
        << unnumberedDescriptor << true << false << 32ull << 35ull << 0;
    QTest::newRow("report ids: the longest output report")
        << numberedDescriptor << true << true << 8ull << 16ull << 3;
    // Push keeps report size 8 and count 4 for after the pop; the 1-bit field
    // in between adds 7 bits, one byte more.
    QTest::newRow("push and pop, bits rounded up")
        << QByteArray::fromHex("750895049101A4750195079101B49101") << true << false << 0ull << 9ull
        << 0;
    QTest::newRow("cut off in an item")
        << QByteArray::fromHex("050C0901A10126FF") << false << false << 0ull << 0ull << 0;
    QTest::newRow("long item skipped")
        << QByteArray::fromHex("FE0201AABB750895029102") << true << false << 0ull << 2ull << 0;
    // Report size 8, count 0xFFFFFFFF: 32 bits do not hold the bits.
    QTest::newRow("output count of 2^32 - 1 bytes")
        << outputCountOverflow << true << false << 32ull << 0xFFFFFFFFull << 0;
    // Size and count 2^32 - 1, twice: not even 64 bits hold the sum.
    QTest::newRow("output beyond 64 bits: capped")
        << QByteArray::fromHex("77FFFFFFFF97FFFFFFFF91029102") << true << false << 0ull
        << qulonglong(MaxReportBytes) << 0;
}

void HidapiLibraryTest::reportLayout()
{
    QFETCH(QByteArray, descriptor);
    QFETCH(bool, parsed);
    ReportLayout layout;
    QCOMPARE(parseReportDescriptor(reinterpret_cast<const uint8_t*>(descriptor.constData()),
                                   std::size_t(descriptor.size()), &layout),
             parsed);
    if (!parsed)
        return;
    QTEST(layout.numbered, "numbered");
    QTEST(qulonglong(layout.inputBytes), "inputBytes");
    QTEST(qulonglong(layout.outputBytes), "outputBytes");
    QTEST(int(layout.outputReportId), "outputId");
}

// One record per node, the usage page as selector, a handle that stays while
// the node does and a new one when it comes back.
void HidapiLibraryTest::recordsAndHandles()
{
    backend->add("/dev/hidraw0", 1089, 0x000C);
    backend->add("/dev/hidraw1", 1089, 0x0001); // the same keypad's keyboard interface
    backend->add("/dev/hidraw2", 1029, 0x000C);
    PieDeviceRecord records[PieHid::MaxRecords];
    uint32_t count = 0;
    QCOMPARE(library->findDevices(PieHid::VendorId, records, &count), uint32_t(Ok));
    QCOMPARE(count, 3u);
    QCOMPARE(records[0].productId, 1089u);
    QCOMPARE(records[0].selector, 12u);
    QCOMPARE(records[1].selector, 1u);
    QCOMPARE(records[2].productId, 1029u);
    QCOMPARE(records[0].unused, 0u);
    const uint32_t first = records[0].handle;
    const uint32_t third = records[2].handle;
    QVERIFY(first != records[1].handle && first != third && first != 0xFFFFFFFFu);

    backend->remove("/dev/hidraw0");
    QCOMPARE(library->findDevices(PieHid::VendorId, records, &count), uint32_t(Ok));
    QCOMPARE(count, 2u);
    QCOMPARE(records[1].handle, third); // still attached: the same handle
    QCOMPARE(library->openDevice(first, 0), uint32_t(Failed));

    backend->add("/dev/hidraw0", 1089, 0x000C);
    QCOMPARE(library->findDevices(PieHid::VendorId, records, &count), uint32_t(Ok));
    QCOMPARE(count, 3u);
    QVERIFY(records[2].handle != first); // plugged in again: a new handle
    QCOMPARE(library->openDevice(records[2].handle, 1), uint32_t(Failed)); // mode 0 only
}

void HidapiLibraryTest::inputReportForm_data()
{
    QTest::addColumn<QByteArray>("descriptor");
    QTest::addColumn<QByteArray>("asRead");
    QTest::addColumn<QByteArray>("fetched");

    // hidraw leaves the id out when there are no numbered reports: byte 0 is
    // the id slot (0), the data start at byte 1, padded to 1 + 32 bytes.
    QTest::newRow("no report ids") << unnumberedDescriptor << QByteArray::fromHex("aa0005")
                                   << QByteArray::fromHex("00aa0005") + QByteArray(29, '\0');
    QTest::newRow("report ids: as read, id first")
        << numberedDescriptor << QByteArray::fromHex("01aa0005")
        << QByteArray::fromHex("01aa0005") + QByteArray(5, '\0');
    QTest::newRow("longer than the descriptor says: cut")
        << numberedDescriptor << QByteArray::fromHex("01") + QByteArray(20, '\x7f')
        << QByteArray::fromHex("01") + QByteArray(8, '\x7f');
}

void HidapiLibraryTest::inputReportForm()
{
    QFETCH(QByteArray, descriptor);
    QFETCH(QByteArray, asRead);
    QFETCH(QByteArray, fetched);
    FakeNode& node = connectedKeypad(descriptor);
    QVERIFY(handle != 0);
    node.reading->give(asRead);
    QVERIFY(waitFor(*log, [&] { return log->reports.size() == 1; }));
    QCOMPARE(log->reports[0].left(fetched.size()), fetched);
    // Exactly 1 + the descriptor's input report length is copied.
    QCOMPARE(log->reports[0].mid(fetched.size()), QByteArray(40 - fetched.size(), '\x99'));
    QCOMPARE(log->errors, QList<uint32_t>{0});
}

void HidapiLibraryTest::outputReportForm_data()
{
    QTest::addColumn<QByteArray>("descriptor");
    QTest::addColumn<int>("length");
    QTest::addColumn<char>("reportId");

    QTest::newRow("no report ids: id 0, then 35 data bytes") << unnumberedDescriptor << 36 << '\0';
    QTest::newRow("report ids: the output report's id first") << numberedDescriptor << 17 << '\3';
    // The longest output report taken: 4095 data bytes and the id, 4096 bytes.
    QTest::newRow("longest taken: 4096 bytes with the id")
        << QByteArray::fromHex("050C0901A101750895200901810296FF0F09019102C0") << 4096 << '\0';
}

void HidapiLibraryTest::outputReportForm()
{
    QFETCH(QByteArray, descriptor);
    QFETCH(int, length);
    QFETCH(char, reportId);
    FakeNode& node = connectedKeypad(descriptor);
    QVERIFY(handle != 0);
    QCOMPARE(library->outputReportLength(handle), uint32_t(length));
    QByteArray report(length, '\0');
    report[1] = char(181);
    report[2] = 5;
    report[3] = 1;
    report[length - 1] = 9;
    QCOMPARE(library->sendReport(handle, reinterpret_cast<uint8_t*>(report.data())), uint32_t(Ok));
    QByteArray expected = report;
    expected[0] = reportId;
    std::lock_guard<std::mutex> lock(node.writing->mutex);
    QCOMPARE(node.writing->written, QList<QByteArray>{expected});
}

void HidapiLibraryTest::reportsBeforeRegistration()
{
    FakeNode& node = backend->add("/dev/hidraw0", 1089, 0x000C);
    handle = firstListedHandle();
    QCOMPARE(library->openDevice(handle, 0), uint32_t(Ok));
    node.reading->give(QByteArray::fromHex("0001"));
    QVERIFY(node.reading->waitInRead(2)); // the report is stored, the reader reads on
    QCOMPARE(library->registerReportHandler(handle, 2, recordingCallback), uint32_t(Ok));
    QVERIFY(waitFor(*log, [&] { return log->reports.size() == 1; }));
    QCOMPARE(log->reports[0].left(3), QByteArray::fromHex("000001"));
}

// A reader waits for a report as long as it takes (it does not come back
// without one: no wake-up while idle), and the close wakes it.
void HidapiLibraryTest::closeEndsWaitingReader()
{
    FakeNode& node = connectedKeypad();
    QVERIFY(handle != 0);
    FakeChannel* reading = node.reading;
    QVERIFY(reading->waitInRead(1));
    node.reading->give(QByteArray::fromHex("0001"));
    QVERIFY(waitFor(*log, [&] { return log->reports.size() == 1; }));
    QVERIFY(reading->waitInRead(2));
    QCOMPARE(library->runningReaders(), 1);
    QCOMPARE(library->closeDevice(handle), uint32_t(Ok));
    QCOMPARE(library->runningReaders(), 0); // closed means ended
    QCOMPARE(library->closeDevice(handle), uint32_t(Failed));
    QCOMPARE(library->fetchReport(handle, nullptr), uint32_t(Failed));
}

void HidapiLibraryTest::ownReaderOverPipe_data()
{
    QTest::addColumn<bool>("unplugged");
    QTest::newRow("closed while idle") << false;
    QTest::newRow("unplugged while idle") << true;
}

// The library's own reader on a node that blocks: a report comes through in
// the callers' form; an idle keypad is closed at once (the wake, not a report,
// ends the wait), or its unplugging is reported once.
void HidapiLibraryTest::ownReaderOverPipe()
{
    QFETCH(bool, unplugged);
    FakeNode& node = connectedKeypadOverPipe();
    QVERIFY(handle != 0);
    node.pipe->give(QByteArray::fromHex("aa0005"));
    QVERIFY(waitFor(*log, [&] { return log->reports.size() == 1; }));
    QCOMPARE(log->reports[0].left(4), QByteArray::fromHex("00aa0005"));

    if (unplugged) {
        node.pipe->unplug();
        QVERIFY(waitFor(*log, [&] { return log->errors.size() == 2 && !log->callbackRunning; }));
        QCOMPARE(log->errors.last(), uint32_t(PieHid::ErrorDisconnected));
        QVERIFY(waitReadersEnded(*library));
        return;
    }
    // Bounded: a close that waits for the next report fails here.
    QVERIFY2(closesInTime(node), "the close waited for a report");
    QCOMPARE(library->runningReaders(), 0);
    QCOMPARE(log->errors, QList<uint32_t>{0});
}

#if MERVAK_POSIX_SIGNALS
enum class SignalUse
{
    RestartingHandlerBefore, // the application's handler, SA_RESTART, installed before the open
    RestartingHandlerAfter,  // the same, installed once the reader runs
    Ignored,
    BlockedEverywhere // blocked in the thread that opens, so in the reader too
};
Q_DECLARE_METATYPE(SignalUse)

namespace {
extern "C" void applicationHandler(int) {}

void installRestartingHandler(int signal)
{
    struct sigaction action = {};
    action.sa_handler = applicationHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}
} // namespace

void HidapiLibraryTest::closeWhateverTheSignals_data()
{
    QTest::addColumn<SignalUse>("use");
    QTest::newRow("own handler with SA_RESTART, before the open")
        << SignalUse::RestartingHandlerBefore;
    QTest::newRow("own handler with SA_RESTART, after the open")
        << SignalUse::RestartingHandlerAfter;
    QTest::newRow("ignored") << SignalUse::Ignored;
    QTest::newRow("blocked in every thread") << SignalUse::BlockedEverywhere;
}

// Whatever the application does with signals (the real-time ones included,
// which a library might want for itself), closing a keypad whose reader
// waits for a report returns: nothing but the library's own doing may be
// needed to end the wait. The library's own reader reads a FIFO, which blocks
// as a device node does.
void HidapiLibraryTest::closeWhateverTheSignals()
{
    QFETCH(SignalUse, use);
    const int signal = SIGRTMIN + 5;
    struct sigaction savedAction = {};
    sigaction(signal, nullptr, &savedAction);
    sigset_t savedMask;
    pthread_sigmask(SIG_SETMASK, nullptr, &savedMask);
    if (use == SignalUse::RestartingHandlerBefore)
        installRestartingHandler(signal);
    if (use == SignalUse::Ignored) {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(signal, &ignore, nullptr);
    }
    if (use == SignalUse::BlockedEverywhere) {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
            sigaddset(&blocked, number);
        pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    }

    FakeNode& node = connectedKeypadOverPipe();
    QVERIFY(handle != 0);
    if (use == SignalUse::RestartingHandlerAfter)
        installRestartingHandler(signal);
    // A report through, so the reader is back in its read.
    node.pipe->give(QByteArray::fromHex("aa"));
    QVERIFY(waitFor(*log, [&] { return log->reports.size() == 1; }));

    const bool closedInTime = closesInTime(node);
    pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
    sigaction(signal, &savedAction, nullptr);
    QVERIFY2(closedInTime, "the close did not return");
    QCOMPARE(library->runningReaders(), 0);
}
#endif

void HidapiLibraryTest::closeWaitsForRunningCallback()
{
    FakeNode& node = connectedKeypad();
    QVERIFY(handle != 0);
    log->holdCallback = true;
    node.reading->give(QByteArray::fromHex("0001"));
    QVERIFY(waitFor(*log, [&] { return log->callbackRunning; }));

    std::atomic<bool> closed{false};
    std::thread closer([&] {
        library->closeDevice(handle);
        closed = true;
    });
    // The close is under way (the handle is gone from the table) and must not
    // return while the callback runs.
    QVERIFY(QTest::qWaitFor([&] { return library->outputReportLength(handle) == 0; }));
    QVERIFY(!closed);
    {
        std::lock_guard<std::mutex> lock(log->mutex);
        log->holdCallback = false;
        log->changed.notify_all();
    }
    closer.join();
    QVERIFY(closed);
    QVERIFY(!log->callbackRunning);
    QCOMPARE(library->runningReaders(), 0);
    // The handle was closed while the callback ran: the callback got no report.
    QCOMPARE(log->reports.size(), 0);
}

void HidapiLibraryTest::closeFromInsideCallback()
{
    FakeNode& node = connectedKeypad();
    QVERIFY(handle != 0);
    log->closeInCallback = true;
    node.reading->give(QByteArray::fromHex("0001"));
    QVERIFY(waitFor(*log, [&] { return log->reports.size() == 1 && !log->callbackRunning; }));
    QVERIFY(waitReadersEnded(*library));
    QCOMPARE(library->closeDevice(handle), uint32_t(Failed));
}

void HidapiLibraryTest::unplugDuringRead()
{
    FakeNode& node = connectedKeypad();
    QVERIFY(handle != 0);
    QVERIFY(node.reading->waitInRead(1));
    // Both opens of the node go; the reading one last, for the library frees
    // both once the reader has ended.
    node.writing->unplug();
    node.reading->unplug();
    QVERIFY(waitFor(*log, [&] { return log->errors.size() == 1 && !log->callbackRunning; }));
    QCOMPARE(log->errors, QList<uint32_t>{PieHid::ErrorDisconnected});
    QVERIFY(waitReadersEnded(*library));
    // Released by the callback: nothing more to close or send.
    QCOMPARE(library->closeDevice(handle), uint32_t(Failed));
    uint8_t report[36] = {};
    QCOMPARE(library->sendReport(handle, report), uint32_t(Failed));
    // The node, should it be listed again, is a new attachment with a new handle.
    PieDeviceRecord records[PieHid::MaxRecords];
    uint32_t count = 0;
    library->findDevices(PieHid::VendorId, records, &count);
    QCOMPARE(count, 1u);
    QVERIFY(records[0].handle != handle);
    QCOMPARE(log->errors.size(), 1);
}

// A callback that leaves the release for later (to another thread, as a
// caller with a queue of its own may): the unplugging is still reported once,
// and the reader ends without waiting for the release.
void HidapiLibraryTest::unplugReleasedLater()
{
    FakeNode& node = connectedKeypad();
    QVERIFY(handle != 0);
    log->releaseOnUnplug = false;
    QVERIFY(node.reading->waitInRead(1));
    node.writing->unplug();
    node.reading->unplug();
    QVERIFY(waitFor(*log, [&] { return !log->errors.isEmpty(); }));
    QVERIFY(waitReadersEnded(*library));
    {
        std::lock_guard<std::mutex> lock(log->mutex);
        QCOMPARE(log->errors, QList<uint32_t>{PieHid::ErrorDisconnected});
    }
    uint32_t released = Failed;
    std::thread releaser([&] { released = library->releaseDevice(handle); });
    releaser.join();
    QCOMPARE(released, uint32_t(Ok));
    QCOMPARE(library->closeDevice(handle), uint32_t(Failed));
    QCOMPARE(log->errors.size(), 1);
}

void HidapiLibraryTest::permissionDenied()
{
    FakeNode& node = backend->add("/dev/hidraw7", 1089, 0x000C);
    node.openError = OpenError::PermissionDenied;
    handle = firstListedHandle();
    StderrCapture capture;
    QCOMPARE(library->openDevice(handle, 0), uint32_t(FailedPermission));
    QCOMPARE(library->openDevice(handle, 0), uint32_t(FailedPermission));
    const QString text = QString::fromLocal8Bit(capture.text());
    // One line for the attachment, however often the caller retries.
    QCOMPARE(text.count("Error"), 1);
    QVERIFY2(text.startsWith("piehid: Error: permission denied opening /dev/hidraw7"),
             qPrintable(text));
    QVERIFY(text.contains("70-mervak-keypads.rules"));
}

void HidapiLibraryTest::unusableDescriptor_data()
{
    QTest::addColumn<QByteArray>("descriptor");
    QTest::newRow("cut off in an item") << QByteArray::fromHex("050C0901A10126FF");
    QTest::newRow("output count of 2^32 - 1 bytes") << outputCountOverflow;
    // One byte more than the longest output report taken, 4096 with the id.
    QTest::newRow("output report of 4096 bytes and an id")
        << QByteArray::fromHex("050C0901A1017508952009018102960010090191") +
               QByteArray::fromHex("02C0");
}

// A device whose report descriptor gives no usable report lengths is not
// opened; the reason is said once for the attachment, and nothing is sent.
void HidapiLibraryTest::unusableDescriptor()
{
    QFETCH(QByteArray, descriptor);
    backend->add("/dev/hidraw4", 1089, 0x000C, descriptor);
    handle = firstListedHandle();
    StderrCapture capture;
    QCOMPARE(library->openDevice(handle, 0), uint32_t(Failed));
    QCOMPARE(library->openDevice(handle, 0), uint32_t(Failed));
    const QString text = QString::fromLocal8Bit(capture.text());
    QCOMPARE(text.count("Error"), 1);
    QVERIFY2(text.startsWith("piehid: Error: ") && text.contains("/dev/hidraw4"), qPrintable(text));
    QCOMPARE(library->outputReportLength(handle), 0u);
    uint8_t report[64] = {};
    QCOMPARE(library->sendReport(handle, report), uint32_t(Failed));
    QCOMPARE(library->runningReaders(), 0);
}

#if MERVAK_POSIX_SIGNALS
enum class ChildEnd
{
    Exit,         // exit() destroys the library of the process
    CloseThenExit // the child closes the parent's keypad first
};
Q_DECLARE_METATYPE(ChildEnd)

void HidapiLibraryTest::forkedChild_data()
{
    QTest::addColumn<ChildEnd>("end");
    QTest::newRow("exit") << ChildEnd::Exit;
    QTest::newRow("pieCloseDevice, then exit") << ChildEnd::CloseThenExit;
}

// A process that forks while a keypad is open: the child's copy of the library
// has no reader threads (they run in the parent only), and neither its end,
// where exit() destroys the library, nor a close there may wait for them; nor
// may the child stop the parent's reader.
void HidapiLibraryTest::forkedChild()
{
    QFETCH(ChildEnd, end);
    FakeNode& node = connectedKeypadOverPipe();
    QVERIFY(handle != 0);
    node.pipe->give(QByteArray::fromHex("aa"));
    QVERIFY(waitFor(*log, [&] { return log->reports.size() == 1; }));
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        int code = 0;
        if (end == ChildEnd::CloseThenExit)
            code = library->closeDevice(handle) == Ok ? 0 : 2;
        library.reset();
        ::_exit(code);
    }
    int status = 0;
    const bool ended =
        QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 5000);
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    QVERIFY2(ended, "the child did not end");
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    // The parent's keypad is untouched.
    QCOMPARE(library->runningReaders(), 1);
    node.pipe->give(QByteArray::fromHex("bb"));
    QVERIFY(waitFor(*log, [&] { return log->reports.size() == 2; }));
    QCOMPARE(library->closeDevice(handle), uint32_t(Ok));
}
#endif

QTEST_GUILESS_MAIN(HidapiLibraryTest)
#include "tst_HidapiLibrary.moc"
