// The keypad picture as it follows from the output reports the keypad received.
#include "host/KeypadLights.h"
#include "host/KeypadPicture.h"

#include <QtTest>

#include <vector>

namespace {

using Report = std::vector<uint8_t>;

// An output report as the keypad receives it: report id 0, command, parameters,
// zero padding.
Report report(uint8_t command, uint8_t first = 0, uint8_t second = 0)
{
    // Byte 0 keeps the report id 0 from the fill, so the command sits at index 1 and its
    // parameters at 2 and 3.
    Report r(36, 0);
    r[1] = command;
    r[2] = first;
    r[3] = second;
    return r;
}

// Reports are applied in the order given, which matters because a later one can undo an earlier
// one.
void feed(KeypadLights& lights, const std::vector<Report>& reports)
{
    for (const Report& r : reports)
        lights.apply(r.data(), r.size());
}

// What the extension sends right after a connection and when it stops.
const std::vector<Report> resetSequence = {report(182, 0),    report(182, 1),
                                           report(180, 20),   report(179, 7, 0),
                                           report(179, 6, 0), report(187, 150, 150)};

} // namespace

class KeypadPictureTest : public QObject
{
    Q_OBJECT

private slots:
    void lightsFollowTheReports();
    void bankOffsetsPerModel_data();
    void bankOffsetsPerModel();
    void reportsWithNothingToShow();
    void pictureShowsLightsHeldKeysAndJoystick();
};

void KeypadPictureTest::lightsFollowTheReports()
{
    // The result is dereferenced unchecked, so the name has to be one that keypadModelByName()
    // knows.
    KeypadLights lights(*keypadModelByName("mv80"));
    // Until a 187 report arrives the intensity is a marker of its own, not 0. The cast gives
    // QCOMPARE the same type on both sides.
    QCOMPARE(lights.intensity(1), int(KeypadLights::Unset));

    // Lights left on before a reset go out with it.
    feed(lights, {report(181, 3, 1), report(179, 6, 1)});
    // The two 182 reports clear the key LEDs of one bank each, the 179 reports put out LEDs 7 and
    // 6, and 187 sets both intensities.
    feed(lights, resetSequence);
    QCOMPARE(lights.keyLed(1, 3), 0);
    QCOMPARE(lights.indicatorLed(6), 0);
    QCOMPARE(lights.intensity(1), 150);
    QCOMPARE(lights.intensity(2), 150);

    // On the MV-80 bank 2 starts at index 80, so 85 is key 5 of bank 2 and 159 is its key 79. In
    // the state byte 1 means on and 2 flashing.
    feed(lights, {report(181, 5, 1), report(181, 85, 2), report(181, 79, 1), report(181, 159, 1),
                  report(179, 6, 1), report(179, 7, 2), report(187, 100, 50)});
    QCOMPARE(lights.keyLed(1, 5), 1);
    QCOMPARE(lights.keyLed(2, 5), 2);
    QCOMPARE(lights.keyLed(1, 79), 1);
    QCOMPARE(lights.keyLed(2, 79), 1);
    QCOMPARE(lights.keyLed(2, 0), 0);
    QCOMPARE(lights.indicatorLed(6), 1);
    QCOMPARE(lights.indicatorLed(7), 2);
    QCOMPARE(lights.intensity(1), 100);
    QCOMPARE(lights.intensity(2), 50);

    // Turning bank 1 off leaves bank 2 alone, and the other way round.
    feed(lights, {report(182, 0)});
    // Both the first lit key and the last key of the bank are checked, so clearing only a part of
    // it would show.
    QCOMPARE(lights.keyLed(1, 5), 0);
    QCOMPARE(lights.keyLed(1, 79), 0);
    QCOMPARE(lights.keyLed(2, 5), 2);
    feed(lights, {report(181, 5, 1), report(182, 1)});
    QCOMPARE(lights.keyLed(1, 5), 1);
    QCOMPARE(lights.keyLed(2, 5), 0);

    // A key LED switched off again.
    feed(lights, {report(181, 5, 0)});
    QCOMPARE(lights.keyLed(1, 5), 0);
    // One term for each feed() above, in order: 19 reports in all. The 180 report in the reset
    // counts as applied although it changes no light.
    QCOMPARE(lights.appliedCount(), size_t(2 + 6 + 7 + 1 + 2 + 1));
    QCOMPARE(lights.ignoredCount(), size_t(0));
}

void KeypadPictureTest::bankOffsetsPerModel_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("ledIndex");
    QTest::addColumn<int>("bank"); // 0: no key has this LED
    QTest::addColumn<int>("key");

    // Both sides of the bank border: 79 is still in bank 1, 80 is key 0 of bank 2. Index 160 is 80
    // + 80, one past the end of bank 2.
    QTest::newRow("mv80 bank 1 last key") << "mv80" << 79 << 1 << 79;
    QTest::newRow("mv80 bank 2 first key") << "mv80" << 80 << 2 << 0;
    QTest::newRow("mv80 37 is a bank 1 key") << "mv80" << 37 << 1 << 37;
    QTest::newRow("mv80 beyond bank 2") << "mv80" << 160 << 0 << 0;
    // The MV-24 starts bank 2 at 32, so 37 is key 5 there (37 - 32), while on the MV-80 the same
    // index is a bank 1 key.
    QTest::newRow("mv24 bank 2 at 32") << "mv24" << 37 << 2 << 5;
    // A key index is 8 x column + row. Index 6 is column 0, row 6, and the MV-24 has rows 0 to 5
    // only.
    QTest::newRow("mv24 row 6 has no key") << "mv24" << 6 << 0 << 0;
    // 63 - 32 is 31, which is column 3, row 7: within the range of bank 2, but no key.
    QTest::newRow("mv24 bank 2 row 7 has no key") << "mv24" << 63 << 0 << 0;
    // 26 is below 32, so it counts as bank 1, column 3, row 2.
    QTest::newRow("mv24 bank 2 from a wrapped index") << "mv24" << 26 << 1 << 26;
    QTest::newRow("mv12 third row") << "mv12" << 26 << 1 << 26;
    // Index 3 is column 0, row 3, one row below the last of the MV-12.
    QTest::newRow("mv12 fourth row has no key") << "mv12" << 3 << 0 << 0;
    QTest::newRow("mv12 bank 2") << "mv12" << 32 + 16 << 2 << 16;
}

void KeypadPictureTest::bankOffsetsPerModel()
{
    QFETCH(QString, model);
    QFETCH(int, ledIndex);
    QFETCH(int, bank);
    QFETCH(int, key);
    KeypadLights lights(*keypadModelByName(model.toStdString()));
    feed(lights, {report(181, static_cast<uint8_t>(ledIndex), 1)});
    // The states of both banks are added up over more indexes than a model has keys. A sum of 1
    // shows that the one LED is lit and no other went on with it.
    int lit = 0;
    for (int b = 1; b <= 2; ++b) {
        for (int k = 0; k < 128; ++k)
            lit += lights.keyLed(b, k);
    }
    // An index without a key is counted as ignored and lights nothing, not even a neighbour.
    if (bank == 0) {
        QCOMPARE(lit, 0);
        QCOMPARE(lights.ignoredCount(), size_t(1));
    } else {
        QCOMPARE(lit, 1);
        QCOMPARE(lights.keyLed(bank, key), 1);
        QCOMPARE(lights.ignoredCount(), size_t(0));
    }
}

void KeypadPictureTest::reportsWithNothingToShow()
{
    KeypadLights lights(*keypadModelByName("mv12"));
    // These three give the lights known values, so a change made by the reports below would be
    // seen.
    feed(lights, {report(181, 0, 2), report(179, 7, 1), report(187, 10, 20)});
    // The report ends before the state byte, so it has to be turned away by its size before that
    // byte is read.
    const uint8_t shortReport[3] = {0, 181, 1};
    lights.apply(shortReport, sizeof shortReport);
    feed(lights,
         {report(177), report(180, 20), report(200, 0, 1), report(179, 8, 1), report(182, 2)});
    // Nothing above changed the lights set by the first three reports.
    QCOMPARE(lights.keyLed(1, 0), 2);
    QCOMPARE(lights.indicatorLed(7), 1);
    QCOMPARE(lights.intensity(1), 10);
    QCOMPARE(lights.intensity(2), 20);
    // The applied count includes the ignored reports: 3 at the start, the short one and 5 more
    // make 9.
    QCOMPARE(lights.appliedCount(), size_t(9));
    QCOMPARE(lights.ignoredCount(), size_t(4)); // short, 200, LED 8, bank 2 of 182
}

void KeypadPictureTest::pictureShowsLightsHeldKeysAndJoystick()
{
    KeypadLights mv80(*keypadModelByName("mv80"));
    feed(mv80, resetSequence);
    feed(mv80, {report(181, 5, 1), report(181, 85, 2), report(179, 6, 1), report(179, 7, 2)});
    KeypadPictureExtras extras;
    extras.heldKeys = {5, 79};
    // The picture ends with a line break, so the split leaves an empty piece at the end.
    const QStringList lines = QString::fromStdString(drawKeypad(mv80, extras)).split('\n');

    QVERIFY2(lines[0].startsWith("Virtual MV-80 keypad "), qPrintable(lines[0]));
    // Header, 8 rows, LED line, report count, final empty piece.
    QCOMPARE(lines.size(), 1 + 1 + 8 + 1 + 1 + 1);
    for (const QString& line : lines)
        QVERIFY2(line.size() <= 100, qPrintable(line));
    for (int row = 0; row < 8; ++row)
        QVERIFY2(lines[2 + row].startsWith(QString("row %1 ").arg(row)),
                 qPrintable(lines[2 + row]));
    // '>' marks a held key. The two signs after the index are its LEDs in bank 1 and bank 2: '#'
    // on, '*' flashing, '.' off. Index 85 was the bank 2 LED of key 5.
    QVERIFY2(lines[2 + 5].contains(">  5 #*"), qPrintable(lines[7])); // held, on, flashing
    // 79 is 8 x 9 + 7, the last column of row 7, so it has to close the line.
    QVERIFY2(lines[2 + 7].endsWith("> 79 .."), qPrintable(lines[9])); // held, both off
    QVERIFY2(lines[2 + 0].contains("   8 .."), qPrintable(lines[2]));
    QCOMPARE(lines[10], QString("LED 6: on   LED 7: flashing   intensity: bank 1 150, bank 2 150"));
    // The 6 reports of the reset and the 4 after it.
    QCOMPARE(lines[11], QString("output reports received: 10"));

    KeypadLights mv12(*keypadModelByName("mv12"));
    // Starting from fresh extras keeps the held keys of the MV-80 out of this picture.
    extras = KeypadPictureExtras();
    extras.plugged = false;
    extras.joystickX = -3;
    extras.joystickY = 10;
    // The counter is shown as the plain value 254, not as a signed byte, which would read -2.
    extras.twistCounter = 254;
    const QString picture = QString::fromStdString(drawKeypad(mv12, extras));
    QVERIFY2(picture.startsWith("Virtual MV-12 keypad (unplugged)"), qPrintable(picture));
    // No report was fed to this keypad, so the unset intensities appear in words and not as a
    // number.
    QVERIFY(picture.contains("intensity: bank 1 not set, bank 2 not set"));
    QVERIFY(picture.contains("joystick: x -3, y 10, twist counter 254"));
    QCOMPARE(picture.count("row "), 3);
    // The highest MV-12 key used in these tests, 26, is in column 3 (8 x 3 + 2), so no header for
    // a column 4 may appear.
    QVERIFY(!picture.contains("col4"));
}

QTEST_APPLESS_MAIN(KeypadPictureTest)
#include "tst_KeypadPicture.moc"
