// The AIR runtime stand-in: conversions, object creation, faults, the event
// record and its waits.
#include "standins/air/AirStandin.h"

#include <QtTest>

#include <atomic>
#include <thread>

using namespace AirStandin;

namespace {
const uint8_t* utf8(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

FREResult dispatch(FREContext ctx, const char* code, const char* level)
{
    return FREDispatchStatusEventAsync(ctx, utf8(code), utf8(level));
}

// Makes a context out of a plain number. The tests only pass it on and compare it, so it need not
// point at anything.
FREContext contextAt(std::uintptr_t address)
{
    return reinterpret_cast<FREContext>(address);
}
} // namespace

// QFETCH and addColumn need the type known to Qt's meta-type system before it can be a column.
Q_DECLARE_METATYPE(FREResult)

class AirStandinTest : public QObject
{
    Q_OBJECT

private slots:
    // The runtime's state is shared by the whole process, so each test starts by clearing it.
    // Event positions therefore count from 0 in every test.
    void init() { reset(); }
    // The listeners set below capture locals of a test by reference, so none may stay set once
    // that test is over.
    void cleanup() { setEventListener(nullptr); }

    // The value column counts only for the conversion that is expected to succeed; the rows that
    // fail both ways carry 0.
    void converts_data()
    {
        QTest::addColumn<int>("kind"); // 0 number, 1 truth, 2 text, 3 foreign, 4 null, 5 stray
        QTest::addColumn<FREResult>("asUint32");
        QTest::addColumn<FREResult>("asBool");
        QTest::addColumn<uint32_t>("value");
        // 4000000000 is above the largest signed 32-bit number, 2147483647, so a conversion
        // through a signed type would show.
        QTest::newRow("number") << 0 << FRE_OK << FRE_TYPE_MISMATCH << 4000000000u;
        QTest::newRow("truth") << 1 << FRE_TYPE_MISMATCH << FRE_OK << 1u;
        QTest::newRow("text") << 2 << FRE_TYPE_MISMATCH << FRE_TYPE_MISMATCH << 0u;
        QTest::newRow("foreign") << 3 << FRE_TYPE_MISMATCH << FRE_TYPE_MISMATCH << 0u;
        QTest::newRow("null") << 4 << FRE_INVALID_OBJECT << FRE_INVALID_OBJECT << 0u;
        QTest::newRow("stray pointer") << 5 << FRE_INVALID_OBJECT << FRE_INVALID_OBJECT << 0u;
    }
    void converts()
    {
        QFETCH(int, kind);
        QFETCH(FREResult, asUint32);
        QFETCH(FREResult, asBool);
        QFETCH(uint32_t, value);
        int stray = 0;
        // The order has to match the numbers in the "kind" column, which index this array. The
        // last entry is the address of a local, which the runtime did not hand out as an object.
        const FREObject objects[] = {newUint32(4000000000u), newBool(true), newText("7"),
                                     newForeign(),           nullptr,       &stray};
        FREObject object = objects[kind];

        // An arbitrary mark: if a failed conversion wrote anything, even 0, the comparison with
        // 12345 would fail.
        uint32_t out = 12345;
        QCOMPARE(FREGetObjectAsUint32(object, &out), asUint32);
        if (asUint32 == FRE_OK)
            QCOMPARE(out, value);
        else
            QCOMPARE(out, 12345u); // untouched on failure
        out = 12345;
        QCOMPARE(FREGetObjectAsBool(object, &out), asBool);
        QCOMPARE(out, asBool == FRE_OK ? value : 12345u);
    }

    void falseIsZero()
    {
        // Starts at 7 so that the 0 below must have been written by the conversion.
        uint32_t out = 7;
        QCOMPARE(FREGetObjectAsBool(newBool(false), &out), FRE_OK);
        QCOMPARE(out, 0u);
        // The object is a valid number here, so it is the missing output pointer that is refused.
        QCOMPARE(FREGetObjectAsUint32(newUint32(1), nullptr), FRE_INVALID_ARGUMENT);
    }

    void createsObjects()
    {
        FREObject object = nullptr;
        QCOMPARE(FRENewObjectFromBool(1, &object), FRE_OK);
        bool truth = false;
        QVERIFY(boolOf(object, &truth));
        QVERIFY(truth);
        QCOMPARE(kindOf(object), Kind::Bool);

        // Six characters and the NUL make 7. The text read back has no NUL in it, while the length
        // stays as it was given.
        QCOMPARE(FRENewObjectFromUTF8(7, utf8("1.0.1b"), &object), FRE_OK);
        std::string text;
        uint32_t length = 0;
        QVERIFY(textOf(object, &text));
        QVERIFY(utf8LengthOf(object, &length));
        QCOMPARE(text, std::string("1.0.1b"));
        QCOMPARE(length, 7u);
        // The object holds text, so asking for a number fails.
        QVERIFY(!uint32Of(object, nullptr));

        // A length that leaves out the NUL is kept as given.
        QCOMPARE(FRENewObjectFromUTF8(6, utf8("1.0.1b"), &object), FRE_OK);
        QVERIFY(utf8LengthOf(object, &length));
        QCOMPARE(length, 6u);

        // A missing place for the result and a missing text are both refused.
        QCOMPARE(FRENewObjectFromBool(1, nullptr), FRE_INVALID_ARGUMENT);
        QCOMPARE(FRENewObjectFromUTF8(3, nullptr, &object), FRE_INVALID_ARGUMENT);
    }

    void faultsFireWhereSet()
    {
        // Made before the faults are set. The same object is read again at the end, where its 3
        // shows that the failed conversion did not change it.
        FREObject number = newUint32(3);
        failObjectCreation(FRE_INSUFFICIENT_MEMORY);
        failConversion(FRE_WRONG_THREAD);
        failDispatch(FRE_ILLEGAL_STATE);

        FREObject made = nullptr;
        QCOMPARE(FRENewObjectFromBool(1, &made), FRE_INSUFFICIENT_MEMORY);
        QCOMPARE(FRENewObjectFromUTF8(2, utf8("a"), &made), FRE_INSUFFICIENT_MEMORY);
        // Neither failed creation wrote to its output.
        QCOMPARE(made, FREObject(nullptr));
        uint32_t value = 0;
        QCOMPARE(FREGetObjectAsUint32(number, &value), FRE_WRONG_THREAD);
        QCOMPARE(FREGetObjectAsBool(newBool(true), &value), FRE_WRONG_THREAD);
        QCOMPARE(dispatch(contextAt(1), "KeyDownEvent", "KeyIndex=1"), FRE_ILLEGAL_STATE);
        // The fault holds until it is taken back, not for one call: the second dispatch is refused
        // like the first. Refusals are counted apart from the events, so the record stays empty.
        QCOMPARE(dispatch(contextAt(1), "KeyDownEvent", "KeyIndex=2"), FRE_ILLEGAL_STATE);
        QCOMPARE(refusedDispatchCount(), std::size_t(2));
        QCOMPARE(eventCount(), std::size_t(0));

        // Setting FRE_OK takes a fault back. Each of the three kinds is then tried once more to
        // show that it works again.
        failObjectCreation(FRE_OK);
        failConversion(FRE_OK);
        failDispatch(FRE_OK);
        QCOMPARE(FRENewObjectFromBool(1, &made), FRE_OK);
        QCOMPARE(FREGetObjectAsUint32(number, &value), FRE_OK);
        QCOMPARE(value, 3u);
        QCOMPARE(dispatch(contextAt(1), "KeyDownEvent", "KeyIndex=3"), FRE_OK);
        QCOMPARE(eventCount(), std::size_t(1));
    }

    void recordsEventsInOrder()
    {
        QCOMPARE(dispatch(contextAt(8), "StatusEvent", "Status=XK_CONNECTED_80&Info=Connected"),
                 FRE_OK);
        QCOMPARE(dispatch(contextAt(9), "KeyUpEvent", "KeyIndex=79"), FRE_OK);
        // A null code is refused and leaves no entry, which is why the record below holds two
        // events after three calls.
        QCOMPARE(FREDispatchStatusEventAsync(contextAt(9), nullptr, utf8("x")),
                 FRE_INVALID_ARGUMENT);
        const std::vector<StatusEvent> record = events();
        QCOMPARE(record.size(), std::size_t(2));
        QCOMPARE(record[0].context, contextAt(8));
        QCOMPARE(record[0].code, std::string("StatusEvent"));
        QCOMPARE(record[0].level, std::string("Status=XK_CONNECTED_80&Info=Connected"));
        QCOMPARE(record[1].code, std::string("KeyUpEvent"));
        QVERIFY(record[0].millisecondsSinceReset >= 0);
        // Two events may fall within the same millisecond, so equal times are accepted.
        QVERIFY(record[1].millisecondsSinceReset >= record[0].millisecondsSinceReset);
        clearEvents();
        QCOMPARE(eventCount(), std::size_t(0));
    }

    void waitsForAMatchingEvent()
    {
        // This event takes position 0 before the thread starts. The thread then adds the key-up at
        // 1 and the second key-down at 2, so a search from position 1 must pass over the first
        // match and return 2.
        dispatch(contextAt(1), "KeyDownEvent", "KeyIndex=5");
        std::thread later([] {
            dispatch(contextAt(1), "KeyUpEvent", "KeyIndex=5");
            dispatch(contextAt(1), "KeyDownEvent", "KeyIndex=5");
        });
        // Positions before `from` do not count.
        QCOMPARE(waitForEvent("KeyDownEvent", "KeyIndex=5", 10000, 1), 2L);
        // Joined before the checks below, which use a timeout of 0 and rely on the record being
        // complete.
        later.join();
        QCOMPARE(waitForEvent("KeyUpEvent", "", 0), 1L); // empty level matches any
        StatusEvent found;
        // The predicate looks at the level alone. All three events carry "KeyIndex=5", so the
        // first one, at position 0, is the answer, and its copy in found must be the key-down.
        QCOMPARE(waitForEvent([](const StatusEvent& e) { return e.level == "KeyIndex=5"; }, 0, 0,
                              &found),
                 0L);
        QCOMPARE(found.code, std::string("KeyDownEvent"));
        // Nothing matches, so the wait runs out after 20 ms and gives -1 instead of a position.
        QCOMPARE(waitForEvent("JoystickEvent", "", 20), -1L);
    }

    void listenerSeesEachEventOnTheDispatchingThread()
    {
        std::vector<std::string> seen;
        std::thread::id thread;
        // Runs on the dispatching thread and writes locals without a lock. That works because the
        // test reads them only after joining that thread.
        setEventListener([&](const StatusEvent& event) {
            seen.push_back(event.code);
            thread = std::this_thread::get_id();
        });
        std::thread dispatcher([] { dispatch(contextAt(1), "LogEvent", "Info x"); });
        // Has to be read before the join: afterwards the thread object no longer stands for a
        // thread and returns an empty id.
        const std::thread::id dispatcherId = dispatcher.get_id();
        dispatcher.join();
        QCOMPARE(seen, std::vector<std::string>{"LogEvent"});
        QCOMPARE(thread, dispatcherId);

        failDispatch(FRE_ILLEGAL_STATE);
        // Neither this refused event nor the one sent after the listener is removed may be heard,
        // so the list keeps its single entry.
        dispatch(contextAt(1), "LogEvent", "refused");
        failDispatch(FRE_OK);
        setEventListener(nullptr);
        dispatch(contextAt(1), "LogEvent", "unheard");
        QCOMPARE(seen.size(), std::size_t(1));
    }

    void recordingCanBeTurnedOff()
    {
        int heard = 0;
        setEventListener([&](const StatusEvent&) { ++heard; });
        // Turns off the record but not the listener: the event below is heard once while the count
        // stays at 0.
        setEventRecording(false);
        dispatch(contextAt(1), "KeyDownEvent", "KeyIndex=1");
        QCOMPARE(heard, 1);
        QCOMPARE(eventCount(), std::size_t(0));
        // Besides clearing the record, this turns recording on again, as the next dispatch shows.
        reset();
        dispatch(contextAt(1), "KeyDownEvent", "KeyIndex=1");
        QCOMPARE(eventCount(), std::size_t(1));
    }

    void dispatchesFromManyThreadsLoseNothing()
    {
        constexpr int threads = 4, perThread = 2000;
        // Atomic because the listener can run on several dispatching threads at once.
        std::atomic<int> heard{0};
        setEventListener([&](const StatusEvent&) { ++heard; });
        std::vector<std::thread> dispatchers;
        for (int t = 0; t < threads; ++t)
            dispatchers.emplace_back([t] {
                // perThread is a constant expression and needs no capture. The thread number is
                // copied, since the loop variable changes while the threads start.
                for (int i = 0; i < perThread; ++i)
                    dispatch(contextAt(std::uintptr_t(t + 1)), "KeyDownEvent", "KeyIndex=1");
            });
        for (std::thread& dispatcher : dispatchers)
            dispatcher.join();
        // 4 threads with 2000 events each must give 8000 entries and 8000 listener calls. A lost
        // update in either would leave fewer.
        QCOMPARE(eventCount(), std::size_t(threads * perThread));
        QCOMPARE(heard.load(), threads * perThread);
    }

    void resetForgetsObjectsEventsAndFaults()
    {
        FREObject number = newUint32(1);
        dispatch(contextAt(1), "StatusEvent", "x");
        failConversion(FRE_WRONG_THREAD);
        reset();
        // An object made before the reset is no longer known to the runtime, so its old pointer
        // must not be used again.
        QCOMPARE(kindOf(number), Kind::Invalid);
        QCOMPARE(eventCount(), std::size_t(0));
        uint32_t value = 0;
        // A new object converts, so the conversion fault went with the reset.
        QCOMPARE(FREGetObjectAsUint32(newUint32(2), &value), FRE_OK);
    }
};

// The tests need no event loop or application object, so this main creates none.
QTEST_APPLESS_MAIN(AirStandinTest)
#include "tst_AirStandin.moc"
