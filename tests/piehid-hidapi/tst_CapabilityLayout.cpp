// The report layout from a device's capabilities as Windows tells them
// (piehid-hidapi/CapabilityLayout.cpp): lengths that count the report id byte,
// numbered or not, and the bits of each report id. The library sends output
// reports of 1 + outputBytes bytes (pieOutputReportLength): 36 for a keypad.
#include "piehid-hidapi/CapabilityLayout.h"

#include <QtTest>

using namespace HidapiPie;

Q_DECLARE_METATYPE(HidapiPie::BitsByReportId)

class CapabilityLayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void layout_data()
    {
        // What HidP_GetCaps and the capabilities give: lengths in bytes with
        // the id byte, bits by report id.
        QTest::addColumn<int>("inputLength");
        QTest::addColumn<int>("outputLength");
        QTest::addColumn<int>("featureLength");
        QTest::addColumn<BitsByReportId>("inputBits");
        QTest::addColumn<BitsByReportId>("outputBits");
        QTest::addColumn<BitsByReportId>("featureBits");
        // The layout.
        QTest::addColumn<int>("inputBytes");
        QTest::addColumn<int>("outputBytes");
        QTest::addColumn<bool>("numbered");
        QTest::addColumn<int>("outputReportId");

        // A keypad's data interface: 32 bytes in, 35 out, no report ids.
        QTest::newRow("keypad: no report ids")
            << 33 << 36 << 0 << BitsByReportId{{0, 256}} << BitsByReportId{{0, 280}}
            << BitsByReportId{} << 32 << 35 << false << 0;
        // A feature report longer than the output report is no output report.
        QTest::newRow("keypad with a feature report of 64 bytes")
            << 33 << 36 << 65 << BitsByReportId{{0, 256}} << BitsByReportId{{0, 280}}
            << BitsByReportId{{0, 512}} << 32 << 35 << false << 0;
        // Input report 1 (8 bytes), output reports 2 (4 bytes) and 3 (16
        // bytes), feature report 4 (2 bytes): the longest output report's id.
        QTest::newRow("report ids: the longest output report")
            << 9 << 17 << 3 << BitsByReportId{{1, 64}} << BitsByReportId{{2, 32}, {3, 128}}
            << BitsByReportId{{4, 16}} << 8 << 16 << true << 3;
        QTest::newRow("report ids: output reports as long, the lowest id")
            << 5 << 5 << 0 << BitsByReportId{{1, 32}} << BitsByReportId{{7, 32}, {5, 32}}
            << BitsByReportId{} << 4 << 4 << true << 5;
        QTest::newRow("report ids on the feature report only")
            << 9 << 0 << 3 << BitsByReportId{{0, 64}} << BitsByReportId{} << BitsByReportId{{2, 16}}
            << 8 << 0 << true << 0;
        // Windows' own mouse: no output report at all.
        QTest::newRow("no output report")
            << 2 << 0 << 0 << BitsByReportId{{0, 8}} << BitsByReportId{} << BitsByReportId{} << 1
            << 0 << false << 0;
        QTest::newRow("the longest lengths Windows can give")
            << 65535 << 65535 << 65535 << BitsByReportId{{0, 524272}} << BitsByReportId{{0, 524272}}
            << BitsByReportId{} << 65534 << 65534 << false << 0;
    }

    void layout()
    {
        QFETCH(int, inputLength);
        QFETCH(int, outputLength);
        QFETCH(int, featureLength);
        QFETCH(BitsByReportId, inputBits);
        QFETCH(BitsByReportId, outputBits);
        QFETCH(BitsByReportId, featureBits);
        QFETCH(int, inputBytes);
        QFETCH(int, outputBytes);
        QFETCH(bool, numbered);
        QFETCH(int, outputReportId);

        ReportCapabilities capabilities;
        capabilities.inputReportByteLength = uint16_t(inputLength);
        capabilities.outputReportByteLength = uint16_t(outputLength);
        capabilities.featureReportByteLength = uint16_t(featureLength);
        capabilities.inputBits = inputBits;
        capabilities.outputBits = outputBits;
        capabilities.featureBits = featureBits;
        const ReportLayout layout = layoutFromCapabilities(capabilities);
        QCOMPARE(layout.inputBytes, uint64_t(inputBytes));
        QCOMPARE(layout.outputBytes, uint64_t(outputBytes));
        QCOMPARE(layout.numbered, numbered);
        QCOMPARE(int(layout.outputReportId), outputReportId);
    }
};

QTEST_GUILESS_MAIN(CapabilityLayoutTest)
#include "tst_CapabilityLayout.moc"
