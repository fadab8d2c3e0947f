// How the host prints status events and matches them in expect steps.
#include "host/EventText.h"

#include <QtTest>

class EventTextTest : public QObject
{
    Q_OBJECT

private slots:
    void patterns_data();
    void patterns();
    void jsonLinesAreEscaped();
    void humanLineStaysOnOneLine();
};

void EventTextTest::patterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");

    // The empty pattern is the one exception to the rule that a pattern has to cover the whole
    // text.
    QTest::newRow("empty matches all") << ""
                                       << "Status=XK_ERROR" << true;
    QTest::newRow("exact") << "KeyIndex=5"
                           << "KeyIndex=5" << true;
    QTest::newRow("no prefix match without star") << "KeyIndex=5"
                                                  << "KeyIndex=55" << false;
    // A star may stand for nothing at all.
    QTest::newRow("star alone") << "*"
                                << "" << true;
    QTest::newRow("star inside") << "*Closing*device*"
                                 << "Message=INFO t Closing Mervak device... " << true;
    // If the star takes nothing, 'a' fits but 'b' meets the second 'a'. The match has to go back
    // and let the star take the first 'a'.
    QTest::newRow("star needs backtracking") << "*ab"
                                             << "aab" << true;
    // The star can take "0&Y=0", but the rest, "&Z=1", then meets "&Z=0"; a fitting start is not
    // enough.
    QTest::newRow("missing tail") << "X=*&Z=1"
                                  << "X=0&Y=0&Z=0" << false;
    // Only the star is special: the dot stands for itself and does not match '1'.
    QTest::newRow("regex characters are plain") << "X=.&Y"
                                                << "X=1&Y" << false;
}

void EventTextTest::patterns()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(bool, matches);
    QCOMPARE(EventText::matches(pattern.toStdString(), text.toStdString()), matches);
}

void EventTextTest::jsonLinesAreEscaped()
{
    // The time has four decimals to show the rounding to three. The text mixes characters with a
    // short escape, a control character without one, and a letter beyond ASCII.
    const std::string line =
        EventText::jsonLine(1234.5678, "LogEvent", "Message=a \"q\" \\ tab\t nl\n \x01 é");
    QCOMPARE(
        QString::fromStdString(line),
        QString::fromUtf8(
            R"({"time":1234.568,"code":"LogEvent","level":"Message=a \"q\" \\ tab\t nl\n \u0001 é"})"));
    // Reading the line back shows that the escapes are valid JSON and restore the same text, not
    // merely that they look as expected.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line));
    QVERIFY(document.isObject());
    QCOMPARE(document.object().value("level").toString(),
             QString::fromUtf8("Message=a \"q\" \\ tab\t nl\n \x01 é"));
    QCOMPARE(document.object().value("time").toDouble(), 1234.568);
}

void EventTextTest::humanLineStaysOnOneLine()
{
    // The time goes in as milliseconds and is printed as seconds: 5042.0 becomes 5.042, padded on
    // the left.
    const std::string line = EventText::humanLine(5042.0, "StatusEvent", "Status=XK_CONNECTED_80");
    QCOMPARE(QString::fromStdString(line),
             QString("   5.042 s  StatusEvent    Status=XK_CONNECTED_80"));
    // A line break inside a level would split one event over two lines of output. What is printed
    // in its place is left open here.
    QVERIFY(EventText::humanLine(0, "LogEvent", "a\nb\r\n").find('\n') == std::string::npos);
}

QTEST_APPLESS_MAIN(EventTextTest)
#include "tst_EventText.moc"
