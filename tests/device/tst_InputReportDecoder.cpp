// The decoding of input reports on its own: report bytes and the state before
// in, key changes and joystick events out, no handler, library or thread.
#include "device/InputReportDecoder_p.h"

#include <QtTest>

#include <initializer_list>
#include <utility>

using namespace InputReportDecoder;

// Table-driven checks feed hand-built reports to decodeKeys, decodeJoystick and joystickAxis and
// compare what comes out as short strings or numbers. The decoders keep no state of their own
// here: key states, position and twist are locals of the test function, passed in again for each
// report. Reports within a row therefore build on one another, while each row starts afresh.
Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {

// A report with the given bytes set and every other one 0.
QByteArray report(std::initializer_list<std::pair<int, int>> bytes)
{
    // The zero fill matters: a byte a test does not name means no key down, a centred axis and
    // byte 2 not marking a reference-only report.
    QByteArray r(DecodedBytes, '\0');
    for (const auto& b : bytes)
        r[b.first] = char(b.second);
    return r;
}

// An MV-12 report: joystick X, Y, the twist counter and the time stamp (most
// significant byte first); a reference-only report marks byte 2 with 2.
QByteArray stick(int x, int y, int twist, uint32_t time, bool referenceOnly = false)
{
    // The time is split into four bytes, so 1000 (0x03E8) puts 3 in byte 15 and 0xE8 in byte 16.
    return report({{2, referenceOnly ? 2 : 0},
                   {7, x},
                   {8, y},
                   {9, twist},
                   {13, int(time >> 24) & 0xff},
                   {14, int(time >> 16) & 0xff},
                   {15, int(time >> 8) & 0xff},
                   {16, int(time) & 0xff}});
}

const uint8_t* bytesOf(const QByteArray& r)
{
    // The pointer is into the array's own storage. A temporary report may be passed straight into
    // a decoder call, as it lives until the call ends, but the pointer must not be kept longer.
    return reinterpret_cast<const uint8_t*>(r.constData());
}

} // namespace

class InputReportDecoderTest : public QObject
{
    Q_OBJECT

private slots:
    void keyChanges_data();
    void keyChanges();
    void joystickEvents_data();
    void joystickEvents();
    void referenceOnlyReportSetsRawValuesAlone();
    void joystickAxisValues_data();
    void joystickAxisValues();
};

void InputReportDecoderTest::keyChanges_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<QList<QByteArray>>("reports");
    // Per report: "P5 R6", "" for none, "*" for every key of the model.
    QTest::addColumn<QStringList>("changes");

    // Key index = 8 x (byte - 3) + bit. 0x05 has bits 0 and 2 set, hence P0 P2; going to 0x04
    // clears bit 0 alone, hence R0.
    QTest::newRow("pressed, the same again, one released")
        << 10 << QList<QByteArray>{report({{3, 0x05}}), report({{3, 0x05}}), report({{3, 0x04}})}
        << QStringList{"P0 P2", "", "R0"};
    // Byte 12 is column 9 and 0x80 is bit 7: 8 x 9 + 7 = 79.
    QTest::newRow("last key of the MV-80")
        << 10 << QList<QByteArray>{report({{12, 0x80}})} << QStringList{"P79"};
    QTest::newRow("several columns, in index order")
        << 10 << QList<QByteArray>{report({{9, 0x01}, {3, 0x80}, {4, 0x03}}), report({})}
        << QStringList{"P7 P8 P9 P48", "R7 R8 R9 R48"};
    QTest::newRow("four columns: bytes from 7 on are no keys")
        << 4 << QList<QByteArray>{report({{6, 0x80}, {7, 0xff}, {8, 0xff}, {12, 0xff}})}
        << QStringList{"P31"};
    QTest::newRow("whole MV-80 down and up")
        << 10
        << QList<QByteArray>{report({{3, 0xff},
                                     {4, 0xff},
                                     {5, 0xff},
                                     {6, 0xff},
                                     {7, 0xff},
                                     {8, 0xff},
                                     {9, 0xff},
                                     {10, 0xff},
                                     {11, 0xff},
                                     {12, 0xff}}),
                             report({})}
        << QStringList{"*", "*"}; // every key, each once, in index order
}

void InputReportDecoderTest::keyChanges()
{
    QFETCH(int, columns);
    QFETCH(QList<QByteArray>, reports);
    QFETCH(QStringList, changes);

    // One entry per key, all released at first. It lives outside the loop because each report is
    // compared with the state the one before it left.
    uint8_t keyStates[128] = {};
    for (int i = 0; i < reports.size(); ++i) {
        const KeyChanges out = decodeKeys(bytesOf(reports[i]), columns, keyStates);
        QStringList seen;
        for (int k = 0; k < out.count; ++k)
            seen << QStringLiteral("%1%2")
                        .arg(out.changes[k].pressed ? 'P' : 'R')
                        .arg(out.changes[k].index);
        // The right count together with index k at place k proves that no key is missing, repeated
        // or out of order.
        if (changes[i] == QLatin1String("*")) {
            QCOMPARE(out.count, 8 * columns);
            for (int k = 0; k < out.count; ++k)
                QCOMPARE(out.changes[k].index, k);
        } else {
            QCOMPARE(seen.join(QLatin1Char(' ')), changes[i]);
        }
        // The state kept is the report's keys.
        for (int c = 0; c < columns; ++c)
            for (int b = 0; b < 8; ++b)
                QCOMPARE(int(keyStates[8 * c + b]), (uint8_t(reports[i][3 + c]) >> b) & 1);
    }
    // Entries past the model's last key stay untouched. With four columns that is 32 onwards, even
    // though bytes 7, 8 and 12 were 0xff.
    for (int k = 8 * columns; k < 128; ++k)
        QCOMPARE(int(keyStates[k]), 0);
}

void InputReportDecoderTest::joystickEvents_data()
{
    QTest::addColumn<bool>("twistActive");
    QTest::addColumn<QList<QByteArray>>("reports");
    QTest::addColumn<QStringList>("events"); // per report, "x,y,z", "" for none

    QTest::newRow("signed axes: 255 is -1, 128 stays 128")
        << false << QList<QByteArray>{stick(255, 128, 0, 10)} << QStringList{"-1,128,0"};
    QTest::newRow("position sent only when it changed")
        << false << QList<QByteArray>{stick(5, 0, 0, 10), stick(5, 0, 0, 20), stick(5, 1, 0, 30)}
        << QStringList{"5,0,0", "", "5,1,0"};
    QTest::newRow("back at the centre said once")
        << false << QList<QByteArray>{stick(5, 0, 0, 10), stick(0, 0, 0, 20), stick(0, 0, 0, 30)}
        << QStringList{"5,0,0", "0,0,0", ""};
    // The counter reference moves even when nothing is sent, so 0 to 1 to 2 is two steps of 1 and
    // not one of 2. Then 2 to 4 starts the twist, and 4 to 5 and 5 to 4 continue it, the sign
    // giving the direction.
    QTest::newRow("at rest a step of 1 starts no twist, 2 does, then 1 goes on")
        << false
        << QList<QByteArray>{stick(0, 0, 1, 10), stick(0, 0, 2, 20), stick(0, 0, 4, 30),
                             stick(0, 0, 5, 40), stick(0, 0, 4, 50)}
        << QStringList{"", "", "0,0,1", "0,0,1", "0,0,-1"};
    QTest::newRow("a twist in progress takes steps of 1")
        << true << QList<QByteArray>{stick(0, 0, 1, 10)} << QStringList{"0,0,1"};
    // The steps are +49, +50, -49, +200 and -247. The last is the counter wrapping from 250 to 3,
    // which is dropped rather than turned into +9.
    QTest::newRow("steps of 49 count, 50 and the wrap-around do not")
        << false
        << QList<QByteArray>{stick(0, 0, 49, 10), stick(0, 0, 99, 20), stick(0, 0, 50, 30),
                             stick(0, 0, 250, 40), stick(0, 0, 3, 50)}
        << QStringList{"0,0,1", "", "0,0,-1", "", ""};
    // At 1199 the last report is 199 old and X, Y are held back; at 1399 the gap is 200 and they
    // are sent. The position held back did not become the reference, or 9,3 would not count as
    // changed. That event also ends the twist, so the final step of 1 gives nothing.
    QTest::newRow("drift during a recent twist is suppressed")
        << true
        << QList<QByteArray>{stick(0, 0, 1, 1000), stick(9, 3, 2, 1199), stick(9, 3, 3, 1399),
                             stick(9, 3, 4, 1599)}
        << QStringList{"0,0,1", "0,0,1", "9,3,0", ""};
    // In unsigned 32-bit arithmetic 0x10 - 0xFFFFFFF0 is 0x20, a gap of 32, so X = 7 is still
    // suppressed.
    QTest::newRow("recent measured across the time stamp's wrap")
        << true << QList<QByteArray>{stick(0, 0, 1, 0xFFFFFFF0u), stick(7, 0, 2, 0x10)}
        << QStringList{"0,0,1", "0,0,1"};
    // Once 4,4 has ended the twist, the step from 0 to 1 is too small to start another and only
    // the return to the centre is sent; 1 to 3 is enough.
    QTest::newRow("twist ended by a plain position")
        << true << QList<QByteArray>{stick(4, 4, 0, 10), stick(0, 0, 1, 20), stick(0, 0, 3, 30)}
        << QStringList{"4,4,0", "0,0,0", "0,0,1"};
}

void InputReportDecoderTest::joystickEvents()
{
    QFETCH(bool, twistActive);
    QFETCH(QList<QByteArray>, reports);
    QFETCH(QStringList, events);

    JoystickPosition position{0, 0, 0};
    TwistState twist{twistActive, 0};
    QStringList seen;
    for (const QByteArray& r : reports) {
        const JoystickEvent event = decodeJoystick(bytesOf(r), position, twist);
        seen << (event.send ? QStringLiteral("%1,%2,%3").arg(event.x).arg(event.y).arg(event.z)
                            : QString(""));
        // Counter and time must follow every report, including those that send nothing, since the
        // next step and gap are measured from them.
        QCOMPARE(position.lastZ, int(uint8_t(r[9])));
        QCOMPARE(uint32_t(twist.lastJoystickTime),
                 uint32_t(uint8_t(r[13])) << 24 | uint32_t(uint8_t(r[14])) << 16 |
                     uint32_t(uint8_t(r[15])) << 8 | uint32_t(uint8_t(r[16])));
    }
    QCOMPARE(seen, events);
}

// Byte 2 = 2: the three bytes become the reference as they are (no signed
// conversion), nothing is sent, and the time and the twist stay.
void InputReportDecoderTest::referenceOnlyReportSetsRawValuesAlone()
{
    // The starting values differ from those in the report, so a field that is wrongly kept or
    // wrongly overwritten shows up.
    JoystickPosition position{1, 2, 3};
    TwistState twist{true, 1234};
    const JoystickEvent event =
        decodeJoystick(bytesOf(stick(200, 7, 40, 99999, true)), position, twist);
    QVERIFY(!event.send);
    QCOMPARE(position.lastX, 200);
    QCOMPARE(position.lastY, 7);
    QCOMPARE(position.lastZ, 40);
    QCOMPARE(twist.twistActive, true);
    QCOMPARE(twist.lastJoystickTime, 1234);

    // X = 200 now reads as -56, which differs from the raw reference.
    const JoystickEvent next = decodeJoystick(bytesOf(stick(200, 7, 40, 5000)), position, twist);
    QVERIFY(next.send);
    QCOMPARE(next.x, -56);
    QCOMPARE(next.y, 7);
    // The counter equals the new reference of 40, so there is no step. Against the old reference
    // of 3 it would have been 37, which counts as a twist.
    QCOMPARE(next.z, 0);
}

void InputReportDecoderTest::joystickAxisValues_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("value");
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("127") << 127 << 127;
    // Values above 128 have 256 subtracted, so 129 gives -127; 128 itself is the exception, where
    // a plain signed byte would give -128.
    QTest::newRow("128") << 128 << 128;
    QTest::newRow("129") << 129 << -127;
    QTest::newRow("255") << 255 << -1;
}

void InputReportDecoderTest::joystickAxisValues()
{
    QFETCH(int, byte);
    QFETCH(int, value);
    QCOMPARE(joystickAxis(uint8_t(byte)), value);
}

QTEST_APPLESS_MAIN(InputReportDecoderTest)
#include "tst_InputReportDecoder.moc"
