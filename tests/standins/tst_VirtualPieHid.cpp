// The virtual HID library as the device handler and later tests rely on it.
#include "abi/PieHid.h"
#include "standins/piehid/VirtualPieHid.h"

#include <QtTest>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

namespace {

#if defined(_WIN32)
// The address of an imported function as the DLL defines it. A function
// address the compiler puts into initialised data is that of the program's
// import thunk, "jmp dword ptr [import table entry]"; follow it.
void* importedAddress(void* address)
{
    const auto* code = static_cast<const uint8_t*>(address);
    // These two bytes begin the indirect jump. With any other beginning the address is taken to be
    // the function itself and returned as it is.
    if (code[0] != 0xFF || code[1] != 0x25)
        return address;
    void* const* entry;
    // The address of the table entry follows the two opcode bytes. It is copied out because it
    // need not be aligned for a pointer.
    std::memcpy(&entry, code + 2, sizeof entry);
    return *entry;
}
#endif

using Report = std::array<uint8_t, VPIE_INPUT_REPORT_LENGTH>;

// What the data callback saw. The callback drains the reports the way the
// device handler does: pieFetchReport until it returns non-zero.
struct CallbackLog
{
    // Guards the three vectors, which the delivery thread fills while the test thread may read
    // them.
    std::mutex mutex;
    std::vector<Report> reports;
    std::vector<uint32_t> errors;
    std::vector<std::thread::id> threads;
    // Tells the callback whether to release a handle when it is unplugged. It is atomic because
    // the callback reads it without holding the mutex.
    std::atomic<bool> releaseOnUnplug{true};

    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        reports.clear();
        errors.clear();
        threads.clear();
        // Back to the default, so a test that wants the handle left open has to say so after init.
        releaseOnUnplug = true;
    }
};
// The callback is a plain function with no pointer to the test among its arguments, so the log it
// writes to has to be global.
CallbackLog callbackLog;

// Logs the call first, whatever its error, and then either deals with the disconnection or empties
// the queue. One call may take several reports, so there can be fewer entries in errors than in
// reports.
uint32_t PIE_API drainingCallback(uint8_t*, uint32_t handle, uint32_t error)
{
    {
        // The block ends the lock before any call into the library, so the log is not held while a
        // handle is released or a report is fetched.
        std::lock_guard<std::mutex> lock(callbackLog.mutex);
        callbackLog.errors.push_back(error);
        callbackLog.threads.push_back(std::this_thread::get_id());
    }
    // A disconnected handle has nothing left to fetch. Depending on the flag it is released here,
    // on the delivery thread, or left open.
    if (error == VPIE_ERROR_DISCONNECTED) {
        if (callbackLog.releaseOnUnplug)
            pieReleaseDevice(handle);
        return 1;
    }
    Report report;
    while (pieFetchReport(handle, report.data()) == 0) {
        // Taken anew for each report and not held across the fetch.
        std::lock_guard<std::mutex> lock(callbackLog.mutex);
        callbackLog.reports.push_back(report);
    }
    return 1;
}

// A callback that holds on until the test lets it go, for the close barrier.
struct Gate
{
    // Guards the three flags below. Each change is followed by a notification or comes just before
    // the callback returns.
    std::mutex mutex;
    std::condition_variable changed;
    // Set by the callback, so the test knows that it is inside before it tries to close.
    bool entered = false;
    bool released = false; // the latch the test opens
    // Set by the callback as its last step. The closing thread reads it to learn which of the two
    // finished first.
    bool callbackReturned = false;
};
// Points to a local of the test that uses gatedCallback. It has to be set before that callback can
// run and must outlive its last call.
Gate* gate = nullptr;

uint32_t PIE_API gatedCallback(uint8_t*, uint32_t, uint32_t)
{
    std::unique_lock<std::mutex> lock(gate->mutex);
    gate->entered = true;
    gate->changed.notify_all();
    // The wait gives up the mutex, so the test can open the latch meanwhile. The condition is
    // checked again on every wake-up, and a latch that is already open lets the callback straight
    // through.
    gate->changed.wait(lock, [] { return gate->released; });
    gate->callbackReturned = true;
    return 1;
}

// Marks both ends and leaves zeros between them, so a comparison notices a report that was shifted
// or cut short.
Report reportWith(uint8_t first, uint8_t last)
{
    Report report{};
    report[0] = first;
    report[VPIE_INPUT_REPORT_LENGTH - 1] = last;
    return report;
}

// Returns the library's result and leaves in records just as many entries as it counted. The count
// starts at 0, so a call that fails without setting it gives an empty list.
uint32_t find(std::vector<PieDeviceRecord>* records, uint32_t vendor = 1523)
{
    // 128 entries of a fill pattern: a field the library does not write keeps 0xAAAAAAAA. The
    // check that "unused" is 0 relies on this.
    records->assign(128, PieDeviceRecord{0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA});
    uint32_t count = 0;
    const uint32_t result = pieFindDevices(vendor, records->data(), &count);
    records->resize(count);
    return result;
}

// Attaches a keypad, opens it and registers the draining callback.
bool plugIn(uint32_t handle)
{
    // The order matters, as a handle that is not attached cannot be opened and one that is not
    // open refuses the registration. The chain stops at the first step that fails.
    return vpieAttach(VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, handle) == 0 &&
           pieOpenDevice(handle, 0) == 0 &&
           pieRegisterReportHandler(handle, 2, drainingCallback) == 0;
}

} // namespace

// Lets a list of keys be a column of the test data.
Q_DECLARE_METATYPE(std::vector<int>)

class VirtualPieHidTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The library goes first. If the log were cleared before it, a device left from the
        // previous test could still call back and write into the fresh log.
        vpieReset();
        callbackLog.clear();
    }

    // The device handler binds the library at run time: outside Windows by the
    // soname (a process that already holds the library gets that one), on
    // Windows by ordinal.
    void bindsTheEightFunctionsAtRunTime()
    {
        // Pairs each name and ordinal with the address this program is linked to. Finding the same
        // address at run time shows that both ways lead to the one library and so to the same
        // devices.
        const struct
        {
            const char* name;
            int ordinal;
            void* address;
        } functions[] = {
            {"pieFindDevices", PieHid::OrdinalFindDevices,
             reinterpret_cast<void*>(&pieFindDevices)},
            {"pieOpenDevice", PieHid::OrdinalOpenDevice, reinterpret_cast<void*>(&pieOpenDevice)},
            {"pieRegisterReportHandler", PieHid::OrdinalRegisterReportHandler,
             reinterpret_cast<void*>(&pieRegisterReportHandler)},
            {"pieOutputReportLength", PieHid::OrdinalOutputReportLength,
             reinterpret_cast<void*>(&pieOutputReportLength)},
            {"pieFetchReport", PieHid::OrdinalFetchReport,
             reinterpret_cast<void*>(&pieFetchReport)},
            {"pieSendReport", PieHid::OrdinalSendReport, reinterpret_cast<void*>(&pieSendReport)},
            {"pieCloseDevice", PieHid::OrdinalCloseDevice,
             reinterpret_cast<void*>(&pieCloseDevice)},
            {"pieReleaseDevice", PieHid::OrdinalReleaseDevice,
             reinterpret_cast<void*>(&pieReleaseDevice)},
        };
#if defined(_WIN32)
        // Finds the module already in the process without adding a reference, so there is nothing
        // to free afterwards.
        HMODULE library = GetModuleHandleW(L"PIEHID.DLL");
        QVERIFY(library);
        for (const auto& function : functions) {
            // An ordinal is passed in place of the name pointer, in its low 16 bits.
            void* bound = reinterpret_cast<void*>(
                GetProcAddress(library, MAKEINTRESOURCEA(function.ordinal)));
            // The linked address may be that of a thunk, so it is followed to the function before
            // the two are compared.
            QVERIFY2(bound == importedAddress(function.address), function.name);
        }
#else
        // With RTLD_NOLOAD a library that is not yet in the process gives null instead of being
        // loaded, so a second copy cannot pass the test.
        void* library = dlopen("libpiehid.so.1", RTLD_NOW | RTLD_NOLOAD);
        QVERIFY(library);
        for (const auto& function : functions)
            QVERIFY2(dlsym(library, function.name) == function.address, function.name);
        // RTLD_NOLOAD still adds a reference, which is given back here. The library stays, since
        // the program itself is linked to it.
        dlclose(library);
#endif
    }

    void enumeratesInAttachmentOrder()
    {
        // The handles come as 7, 3, 9, so a list sorted by handle would begin with 3 and fail.
        QCOMPARE(vpieAttach(VPIE_PRODUCT_MV24, VPIE_SELECTOR_KEYPAD, 7), 0);
        QCOMPARE(vpieAttach(37, VPIE_SELECTOR_KEYPAD, 3), 0);
        QCOMPARE(vpieAttach(VPIE_PRODUCT_MV80, 4, 9), 0);
        // Handle 7 is in use, so it is refused even for another product, and the list below keeps
        // three entries.
        QCOMPARE(vpieAttach(VPIE_PRODUCT_MV12, VPIE_SELECTOR_KEYPAD, 7), -1);

        std::vector<PieDeviceRecord> records;
        QCOMPARE(find(&records), 0u);
        QCOMPARE(records.size(), std::size_t(3));
        // Product, unused, selector and handle. The product 37 and the selector 4 show that the
        // library lists devices as attached and leaves the filtering to the caller.
        const PieDeviceRecord expected[] = {
            {VPIE_PRODUCT_MV24, 0, 12, 7}, {37, 0, 12, 3}, {VPIE_PRODUCT_MV80, 0, 4, 9}};
        for (std::size_t i = 0; i < records.size(); ++i) {
            QCOMPARE(records[i].productId, expected[i].productId);
            QCOMPARE(records[i].unused, 0u);
            QCOMPARE(records[i].selector, expected[i].selector);
            QCOMPARE(records[i].handle, expected[i].handle);
        }

        QCOMPARE(vpieDetach(3), 0);
        // The handle is gone after the first call. In the list, 9 moves up from position 2 to 1.
        QCOMPARE(vpieDetach(3), -1);
        QCOMPARE(find(&records), 0u);
        QCOMPARE(records.size(), std::size_t(2));
        QCOMPARE(records[1].handle, 9u);

        // Finding nothing is a success with a count of 0, not an error.
        QCOMPARE(find(&records, 1234), 0u); // another vendor
        QCOMPARE(records.size(), std::size_t(0));
    }

    void enumerationFillsAtMostTheBuffer()
    {
        // Two more devices than find has room for. The first 128 are kept in order, so the last
        // record is handle 128, and 129 and 130 are left out.
        for (uint32_t handle = 1; handle <= 130; ++handle)
            QCOMPARE(vpieAttach(VPIE_PRODUCT_MV24, VPIE_SELECTOR_KEYPAD, handle), 0);
        std::vector<PieDeviceRecord> records;
        QCOMPARE(find(&records), 0u);
        QCOMPARE(records.size(), std::size_t(128));
        QCOMPARE(records.back().handle, 128u);
    }

    void enumerationFaults()
    {
        QCOMPARE(vpieAttach(VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, 1), 0);
        std::vector<PieDeviceRecord> records;
        // The fault makes the call return the given number and no devices, and it holds until 0 is
        // set.
        vpieFailFind(9);
        QCOMPARE(find(&records), 9u);
        QCOMPARE(records.size(), std::size_t(0));
        vpieFailFind(0);
        // Unlike the fault above, this reports success with an empty list. The device stays
        // attached, so it shows up again as soon as the switch is off.
        vpieFindNone(1);
        QCOMPARE(find(&records), 0u);
        QCOMPARE(records.size(), std::size_t(0));
        vpieFindNone(0);
        QCOMPARE(find(&records), 0u);
        QCOMPARE(records.size(), std::size_t(1));
    }

    void openAndRegisterFaults()
    {
        // Each step is refused until the one before it has been done: attach, open, register.
        QVERIFY(pieOpenDevice(5, 0) != 0); // not attached
        QCOMPARE(vpieAttach(VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, 5), 0);
        QVERIFY(pieRegisterReportHandler(5, 2, drainingCallback) != 0); // not open

        // The open returns the number set here, and a failed attempt neither opens the handle nor
        // counts as an open.
        vpieFailOpen(5, 11);
        QCOMPARE(pieOpenDevice(5, 0), 11u);
        QCOMPARE(vpieIsOpen(5), 0);
        QCOMPARE(vpieOpenCount(5), 0u);
        vpieFailOpen(5, 0);
        QCOMPARE(pieOpenDevice(5, 0), 0u);
        QCOMPARE(vpieIsOpen(5), 1);
        QCOMPARE(vpieOpenCount(5), 1u);
        QCOMPARE(vpieOpenHandleCount(), 1u);

        // The handle is open by now, so it is the kind 1, and on the next line the missing
        // callback, that is refused.
        QVERIFY(pieRegisterReportHandler(5, 1, drainingCallback) != 0); // wrong kind
        QVERIFY(pieRegisterReportHandler(5, 2, nullptr) != 0);
        vpieFailRegister(5, 12);
        QCOMPARE(pieRegisterReportHandler(5, 2, drainingCallback), 12u);
        QCOMPARE(vpieIsRegistered(5), 0);
        vpieFailRegister(5, 0);
        QCOMPARE(pieRegisterReportHandler(5, 2, drainingCallback), 0u);
        QCOMPARE(vpieIsRegistered(5), 1);

        // Closing also ends the registration, so a handle opened again would have to be registered
        // again.
        QCOMPARE(pieCloseDevice(5), 0u);
        QCOMPARE(vpieIsOpen(5), 0);
        QCOMPARE(vpieIsRegistered(5), 0);
        QCOMPARE(vpieCloseCount(5), 1u);
        QCOMPARE(vpieOpenHandleCount(), 0u);
    }

    void deliversEveryReportInOrderOnItsOwnThread()
    {
        QVERIFY(plugIn(4));
        constexpr int count = 5000;
        for (int i = 0; i < count; ++i) {
            // The number is split over the first and last byte: 4999 is 0x1387 and gives 0x87 and
            // 0x13. One byte alone would repeat after 256 reports and hide a lost or swapped
            // block.
            const Report report = reportWith(uint8_t(i), uint8_t(i >> 8));
            QCOMPARE(vpieQueueReport(4, report.data(), uint32_t(report.size())), 0);
        }
        // Has to come before the lock below. The callback needs the same mutex, so waiting with it
        // held would keep the deliveries from ending.
        QCOMPARE(vpieWaitIdle(10000), 0);

        std::lock_guard<std::mutex> lock(callbackLog.mutex);
        QCOMPARE(int(callbackLog.reports.size()), count);
        for (int i = 0; i < count; ++i)
            QVERIFY(callbackLog.reports[std::size_t(i)] == reportWith(uint8_t(i), uint8_t(i >> 8)));
        QVERIFY(!callbackLog.threads.empty());
        // All calls must come from one thread that is not the test's. With several threads the
        // order of the reports would not be certain.
        for (std::thread::id thread : callbackLog.threads) {
            QVERIFY(thread != std::this_thread::get_id());
            QVERIFY(thread == callbackLog.threads.front());
        }
        QCOMPARE(vpieLastCallbackOnDeliveryThread(), 1);
        // The callback logs one error value per call, 0 included, so the two counts agree however
        // many reports each call fetched.
        QCOMPARE(vpieCallbackCount(), uint32_t(callbackLog.errors.size()));
        QCOMPARE(vpiePendingReports(4), 0u);
    }

    void padsAndCutsReportsToTheInputLength()
    {
        QVERIFY(plugIn(4));
        const uint8_t shortReport[] = {1, 2, 3};
        // The longest report that may be queued. It is accepted and cut on delivery to the input
        // length.
        std::vector<uint8_t> longReport(VPIE_MAX_REPORT_LENGTH, 0xEE);
        QCOMPARE(vpieQueueReport(4, shortReport, sizeof shortReport), 0);
        QCOMPARE(vpieQueueReport(4, longReport.data(), uint32_t(longReport.size())), 0);
        // One byte over the limit is refused outright and not cut, so just two reports arrive.
        longReport.push_back(0);
        QCOMPARE(vpieQueueReport(4, longReport.data(), uint32_t(longReport.size())), -1);
        // No device is attached under 99.
        QCOMPARE(vpieQueueReport(99, shortReport, sizeof shortReport), -1);
        QCOMPARE(vpieWaitIdle(5000), 0);

        std::lock_guard<std::mutex> lock(callbackLog.mutex);
        QCOMPARE(callbackLog.reports.size(), std::size_t(2));
        // The three bytes given, followed by zeros up to the full length.
        Report padded{};
        padded[0] = 1, padded[1] = 2, padded[2] = 3;
        QVERIFY(callbackLog.reports[0] == padded);
        Report cut;
        cut.fill(0xEE);
        QVERIFY(callbackLog.reports[1] == cut);
    }

    void reportsBeforeRegistrationArriveAfterIt()
    {
        QCOMPARE(vpieAttach(VPIE_PRODUCT_MV24, VPIE_SELECTOR_KEYPAD, 2), 0);
        const Report report = reportWith(7, 8);
        // A report may be queued before the handle is opened; it is kept for later.
        QCOMPARE(vpieQueueReport(2, report.data(), uint32_t(report.size())), 0);
        // Idle does not mean that the queue is empty. A report with no callback to go to does not
        // hold up the wait and is still pending after it.
        QCOMPARE(vpieWaitIdle(5000), 0);
        QCOMPARE(vpiePendingReports(2), 1u);
        QCOMPARE(vpieCallbackCount(), 0u);

        QCOMPARE(pieOpenDevice(2, 0), 0u);
        // The registration alone sets off the delivery of the kept report; nothing new is queued.
        QCOMPARE(pieRegisterReportHandler(2, 2, drainingCallback), 0u);
        QCOMPARE(vpieWaitIdle(5000), 0);
        std::lock_guard<std::mutex> lock(callbackLog.mutex);
        QCOMPARE(callbackLog.reports.size(), std::size_t(1));
        QVERIFY(callbackLog.reports[0] == report);
    }

    // On request the registration waits until the pending reports were handed
    // over: they are there when it returns.
    void reportsBeforeRegistrationArriveDuringItOnRequest()
    {
        QCOMPARE(vpieAttach(VPIE_PRODUCT_MV24, VPIE_SELECTOR_KEYPAD, 2), 0);
        const Report report = reportWith(7, 8);
        QCOMPARE(vpieQueueReport(2, report.data(), uint32_t(report.size())), 0);
        QCOMPARE(pieOpenDevice(2, 0), 0u);
        // Without this switch the delivery may come after the registration returns, and a test
        // would have to wait for it. There is no wait below because the report must be there
        // already.
        vpieDeliverDuringRegistration(1);
        QCOMPARE(pieRegisterReportHandler(2, 2, drainingCallback), 0u);
        {
            std::lock_guard<std::mutex> lock(callbackLog.mutex);
            QCOMPARE(callbackLog.reports.size(), std::size_t(1));
            QVERIFY(callbackLog.reports[0] == report);
        }
        QCOMPARE(vpiePendingReports(2), 0u);
    }

    void notifiesOtherErrorsWithoutReport()
    {
        QVERIFY(plugIn(4));
        // The callback gets the error 5 and then tries to fetch as usual, but there is no report
        // to find.
        QCOMPARE(vpieNotify(4, 5), 0);
        // No device is attached under 8, so nothing is sent and the log below holds the 5 alone.
        QCOMPARE(vpieNotify(8, 5), -1);
        QCOMPARE(vpieWaitIdle(5000), 0);
        std::lock_guard<std::mutex> lock(callbackLog.mutex);
        QCOMPARE(callbackLog.errors, std::vector<uint32_t>{5});
        QVERIFY(callbackLog.reports.empty());
    }

    void unplugCallsBackWithDisconnection()
    {
        // Pending reports are dropped at once.
        QCOMPARE(vpieAttach(VPIE_PRODUCT_MV24, VPIE_SELECTOR_KEYPAD, 7), 0);
        const Report report = reportWith(1, 1);
        QCOMPARE(vpieQueueReport(7, report.data(), uint32_t(report.size())), 0);
        // Handle 7 was not opened or registered, so unplugging it calls nobody. The single error
        // expected further down belongs to handle 6.
        QCOMPARE(vpieUnplug(7), 0);
        QCOMPARE(vpiePendingReports(7), 0u);

        QVERIFY(plugIn(6));
        QCOMPARE(vpieUnplug(6), 0);
        // The first call has already taken the device away, so the second finds nothing to unplug.
        QCOMPARE(vpieUnplug(6), -1);
        QCOMPARE(vpieWaitIdle(5000), 0);
        {
            std::lock_guard<std::mutex> lock(callbackLog.mutex);
            QCOMPARE(callbackLog.errors, std::vector<uint32_t>{VPIE_ERROR_DISCONNECTED});
            QVERIFY(callbackLog.reports.empty());
            // The disconnection comes on the delivery thread, like a report.
            QVERIFY(callbackLog.threads.front() != std::this_thread::get_id());
        }
        // The callback released the handle from inside the delivery.
        QCOMPARE(vpieReleaseCount(6), 1u);
        // The release closed the handle, so the send further down is refused.
        QCOMPARE(vpieIsOpen(6), 0);
        std::vector<PieDeviceRecord> records;
        QCOMPARE(find(&records), 0u);
        QVERIFY(records.empty());
        uint8_t out[VPIE_DEFAULT_OUTPUT_LENGTH] = {};
        QVERIFY(pieSendReport(6, out) != 0);

        // Plugged in again, it is found and can be opened anew.
        QCOMPARE(vpieAttach(VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, 6), 0);
        QCOMPARE(pieOpenDevice(6, 0), 0u);
        // The count of opens carries on across unplugging and attaching again: one from plugIn and
        // one from here.
        QCOMPARE(vpieOpenCount(6), 2u);
    }

    void unplugOfAnUnreleasedHandleLeavesItOpen()
    {
        // Set after init, which turns it back on, and before the unplugging, since the callback
        // reads it when the disconnection arrives.
        callbackLog.releaseOnUnplug = false;
        QVERIFY(plugIn(6));
        QCOMPARE(vpieUnplug(6), 0);
        QCOMPARE(vpieWaitIdle(5000), 0);
        // Taking the device away does not close the handle by itself; that is up to whoever opened
        // it.
        QCOMPARE(vpieIsOpen(6), 1);
        QCOMPARE(vpieOpenHandleCount(), 1u);
    }

    void recordsOutputReportsByteForByte_data()
    {
        QTest::addColumn<uint32_t>("setLength");
        QTest::addColumn<uint32_t>("length");
        // A length of 0 stands for the default.
        QTest::newRow("default") << 0u << uint32_t(VPIE_DEFAULT_OUTPUT_LENGTH);
        QTest::newRow("short") << 4u << 4u;
        QTest::newRow("long") << 65u << 65u;
    }
    void recordsOutputReportsByteForByte()
    {
        QFETCH(uint32_t, setLength);
        QFETCH(uint32_t, length);
        // Set before the device is attached, and kept when it is.
        vpieSetOutputLength(3, setLength);
        QVERIFY(plugIn(3));
        QCOMPARE(pieOutputReportLength(3), length);

        std::vector<uint8_t> first(length), second(length, 0);
        // Every byte differs from its neighbour, 0xB0, 0xB1, 0xB2 and so on, so a shifted copy
        // would be noticed. The 0xB2 at position 2 is used again below.
        for (uint32_t i = 0; i < length; ++i)
            first[i] = uint8_t(0xB0 + i);
        second[1] = 0xB4;
        QCOMPARE(pieSendReport(3, first.data()), 0u);
        QCOMPARE(pieSendReport(3, second.data()), 0u);
        QCOMPARE(vpieSentCount(3), 2u);

        // Eight bytes more than the report, filled with 0xCC, to show whether the copy writes past
        // its end.
        std::vector<uint8_t> out(length + 8, 0xCC);
        QCOMPARE(vpieSentReport(3, 0, out.data(), uint32_t(out.size())), length);
        QVERIFY(std::equal(first.begin(), first.end(), out.begin()));
        QCOMPARE(out[length], uint8_t(0xCC));
        // The full length is returned although only two bytes are copied. So out[1] is the 0xB4 of
        // the second report, while out[2] still holds the 0xB2 of the first.
        QCOMPARE(vpieSentReport(3, 1, out.data(), 2), length); // copies what fits
        QCOMPARE(out[1], uint8_t(0xB4));
        QCOMPARE(out[2], uint8_t(0xB2));
        // There are two reports, 0 and 1; an index past them gives length 0.
        QCOMPARE(vpieSentReport(3, 2, out.data(), uint32_t(out.size())), 0u);

        vpieClearSent(3);
        QCOMPARE(vpieSentCount(3), 0u);
    }

    void lengthChangedAfterConnectingAppliesWhenAskedAgain()
    {
        QVERIFY(plugIn(3));
        // Asking fixes the length that sends go by until it is asked for again.
        QCOMPARE(pieOutputReportLength(3), uint32_t(VPIE_DEFAULT_OUTPUT_LENGTH));
        // The device now has another length, but the caller has not been told, and its buffer
        // still has the old size. The send must therefore go by the old one.
        vpieSetOutputLength(3, 200);
        std::vector<uint8_t> report(VPIE_DEFAULT_OUTPUT_LENGTH, 1);
        QCOMPARE(pieSendReport(3, report.data()), 0u); // reads only the length it told
        // With no buffer and no room, the call just tells how long the recorded report is.
        QCOMPARE(vpieSentReport(3, 0, nullptr, 0), uint32_t(VPIE_DEFAULT_OUTPUT_LENGTH));
        QCOMPARE(pieOutputReportLength(3), 200u);
    }

    void refusesSendsOnFaultOrClosedHandle()
    {
        QVERIFY(plugIn(3));
        std::vector<uint8_t> report(VPIE_DEFAULT_OUTPUT_LENGTH, 0);
        vpieFailSend(3, 21);
        QCOMPARE(pieSendReport(3, report.data()), 21u);
        // The fault is not used up by one send. Refused reports are counted but not recorded among
        // the sent ones.
        QCOMPARE(pieSendReport(3, report.data()), 21u);
        QCOMPARE(vpieRefusedCount(3), 2u);
        QCOMPARE(vpieSentCount(3), 0u);
        vpieFailSend(3, 0);
        QCOMPARE(pieSendReport(3, report.data()), 0u);
        QCOMPARE(vpieSentCount(3), 1u);

        QCOMPARE(pieCloseDevice(3), 0u);
        // A closed handle refuses the send without any fault set, and the one report sent earlier
        // stays on record.
        QVERIFY(pieSendReport(3, report.data()) != 0);
        QCOMPARE(vpieSentCount(3), 1u);
    }

    void closeWaitsForARunningCallback()
    {
        Gate local;
        // Set before the registration, as the callback uses it without a check.
        gate = &local;
        QCOMPARE(vpieAttach(VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, 1), 0);
        QCOMPARE(pieOpenDevice(1, 0), 0u);
        QCOMPARE(pieRegisterReportHandler(1, 2, gatedCallback), 0u);
        // Calls the callback without a report being queued.
        QCOMPARE(vpieNotify(1, 0), 0);
        {
            std::unique_lock<std::mutex> lock(local.mutex);
            // The close must not start until the callback is inside. Otherwise it could finish
            // first and there would be nothing for it to wait for.
            local.changed.wait(lock, [&] { return local.entered; });
        }
        // The callback stays inside until the latch opens, so a close that
        // does not wait for it returns while it is still held.
        bool closeReturned = false;
        bool callbackReturnedFirst = false;
        // The close is expected to block while the callback is held, so it needs a thread of its
        // own; on this one the latch would not be opened.
        std::thread closer([&] {
            pieCloseDevice(1);
            std::lock_guard<std::mutex> lock(local.mutex);
            closeReturned = true;
            // Read right after the close returned. It is true only if the callback had already
            // reached its last step.
            callbackReturnedFirst = local.callbackReturned;
            local.changed.notify_all();
        });
        {
            std::unique_lock<std::mutex> lock(local.mutex);
            // A close that waits properly lets these 200 ms run out. One that does not wakes the
            // test early through closeReturned.
            local.changed.wait_for(lock, std::chrono::milliseconds(200),
                                   [&] { return closeReturned; });
            // Kept before the latch opens, since from then on closeReturned may rightly become
            // true.
            const bool returnedWhileHeld = closeReturned;
            // Opened in either case, also when the test is about to fail, so that the callback and
            // the closing thread can finish.
            local.released = true;
            local.changed.notify_all();
            // The closing thread takes this mutex before it ends, so joining it with the lock held
            // would not return.
            lock.unlock();
            if (returnedWhileHeld) {
                // QFAIL returns from the test, and destroying a thread that was not joined would
                // end the program.
                closer.join();
                QFAIL("pieCloseDevice returned while the callback was still running");
            }
        }
        closer.join();
        QVERIFY(closeReturned);
        QVERIFY(callbackReturnedFirst);

        // Closed: no callback any more.
        const uint32_t callbacks = vpieCallbackCount();
        // The device is still attached, so the notification is accepted, but the closed handle has
        // no callback left and the count stays the same.
        QCOMPARE(vpieNotify(1, 0), 0);
        QCOMPARE(vpieWaitIdle(5000), 0);
        QCOMPARE(vpieCallbackCount(), callbacks);
        // The gate it points to ends with this test.
        gate = nullptr;
    }

    void resetClearsEverything()
    {
        QVERIFY(plugIn(3));
        vpieFailFind(4);
        vpieFailSend(3, 4);
        std::vector<uint8_t> report(VPIE_DEFAULT_OUTPUT_LENGTH, 0);
        // Refused because of the fault just set, which gives the reset a refusal count to clear.
        pieSendReport(3, report.data());
        vpieReset();
        QCOMPARE(vpieIsOpen(3), 0);
        QCOMPARE(vpieRefusedCount(3), 0u);
        QCOMPARE(vpieOpenHandleCount(), 0u);
        QCOMPARE(vpieCallbackCount(), 0u);
        std::vector<PieDeviceRecord> records;
        // The result 0 shows that the fault 4 is gone, and the empty list that the device is too.
        QCOMPARE(find(&records), 0u);
        QVERIFY(records.empty());
        // The handle is free to be attached again.
        QCOMPARE(vpieAttach(VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, 3), 0);
    }

    void buildsKeyReports_data()
    {
        QTest::addColumn<uint32_t>("product");
        QTest::addColumn<std::vector<int>>("keys");
        QTest::addColumn<QByteArray>("columns"); // bytes 3..12
        // Each column byte holds eight keys, the lowest in bit 0. Keys 0 and 2 set bits 0 and 2 of
        // the first byte: 1 + 4 = 0x05.
        QTest::newRow("MV-80 keys 0 and 2") << uint32_t(VPIE_PRODUCT_MV80) << std::vector<int>{0, 2}
                                            << QByteArray::fromHex("05000000000000000000");
        // 79 is 9 * 8 + 7, so it is bit 7 of the tenth and last column byte: 0x80.
        QTest::newRow("MV-80 key 79") << uint32_t(VPIE_PRODUCT_MV80) << std::vector<int>{79}
                                      << QByteArray::fromHex("00000000000000000080");
        // Key 31 is 3 * 8 + 7, bit 7 of the fourth byte. 32, 79 and the negative -1 leave no bit
        // behind and do not make the call fail.
        QTest::newRow("MV-24 ignores keys past 31")
            << uint32_t(VPIE_PRODUCT_MV24) << std::vector<int>{31, 32, 79, -1}
            << QByteArray::fromHex("00000080000000000000");
        // Key 8 is bit 0 of the second byte, 0x01, and key 17 is 2 * 8 + 1, bit 1 of the third
        // byte, 0x02.
        QTest::newRow("MV-12 keys 8 and 17")
            << uint32_t(VPIE_PRODUCT_MV12) << std::vector<int>{8, 17}
            << QByteArray::fromHex("00010200000000000000");
    }
    void buildsKeyReports()
    {
        QFETCH(uint32_t, product);
        QFETCH(std::vector<int>, keys);
        QFETCH(QByteArray, columns);
        Report out;
        // Filled with ones so that a byte the builder leaves alone is found by the count below. No
        // expected byte is 0xFF itself.
        out.fill(0xFF);
        QCOMPARE(vpieBuildKeyReport(product, keys.data(), uint32_t(keys.size()), out.data(),
                                    uint32_t(out.size())),
                 uint32_t(VPIE_INPUT_REPORT_LENGTH));
        // Skips the three bytes ahead of the columns and compares the ten that follow.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(out.data()) + 3, 10), columns);
        QCOMPARE(std::count(out.begin(), out.end(), 0xFF), 0); // zero-padded
    }

    void buildsJoystickReports()
    {
        // Key 1 becomes bit 1 of byte 3, the 0x02 expected below.
        const int keys[] = {1};
        Report out;
        QCOMPARE(vpieBuildJoystickReport(keys, 1, 255, 128, 250, 0x01020304, 1, out.data(),
                                         uint32_t(out.size())),
                 uint32_t(VPIE_INPUT_REPORT_LENGTH));
        Report expected{};
        expected[2] = 2;
        expected[3] = 0x02;
        expected[7] = 255;
        expected[8] = 128;
        expected[9] = 250;
        // The 32-bit value 0x01020304 is laid out with its highest byte first.
        expected[13] = 1, expected[14] = 2, expected[15] = 3, expected[16] = 4;
        QVERIFY(out == expected);
        // Told that there is room for 32 bytes only, the builder returns 0 instead of a shortened
        // report.
        QCOMPARE(vpieBuildJoystickReport(keys, 1, 0, 0, 0, 0, 0, out.data(), 32), 0u);
        // A product it does not know gives 0 as well.
        QCOMPARE(vpieBuildKeyReport(4242, keys, 1, out.data(), uint32_t(out.size())), 0u);
    }
};

QTEST_APPLESS_MAIN(VirtualPieHidTest)
#include "tst_VirtualPieHid.moc"
