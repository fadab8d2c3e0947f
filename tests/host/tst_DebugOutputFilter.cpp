// What --hide-debug-output passes on of the extension's standard error: all
// but its log lines, however the stream comes in pieces.
#include "host/DebugOutputFilter.h"

#include <QtTest>

namespace {

// A fresh filter takes the whole stream, and what take() passed on is joined with what finish()
// gives out. Piece size 0 keeps the pieces as they are; other sizes ignore their borders and cut
// the joined stream anew.
std::string filtered(const QStringList& pieces, int pieceSize)
{
    DebugOutputFilter filter;
    std::string passed;
    // The cut sizes count bytes of UTF-8, not characters, so a piece may end anywhere in the text.
    const std::string stream = pieces.join(QString()).toStdString();
    if (pieceSize == 0) {
        for (const QString& piece : pieces) {
            const std::string bytes = piece.toStdString();
            passed += filter.take(bytes.data(), bytes.size());
        }
    } else {
        // The last piece is what remains: 10 bytes in pieces of 7 come as 7 and 3.
        for (std::size_t at = 0; at < stream.size(); at += std::size_t(pieceSize))
            passed += filter.take(stream.data() + at,
                                  std::min(std::size_t(pieceSize), stream.size() - at));
    }
    // An unfinished last line has no line end to settle it, so finish() has to follow the last
    // take() before the result is complete.
    return passed + filter.finish();
}

} // namespace

class DebugOutputFilterTest : public QObject
{
    Q_OBJECT

private slots:
    void passesAllButLogLines_data();
    void passesAllButLogLines();
};

void DebugOutputFilterTest::passesAllButLogLines_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("passed");

    QTest::newRow("log lines") << QStringList{"INFO  2026-12-24T12:00:00.000 Closing Mervak "
                                              "device... \n",
                                              "ERROR 2026-12-24T12:00:00.251 Error writing data "
                                              "to Mervak device \n"}
                               << "";
    // With the rows above, this covers the six level names. Shorter ones are padded to five
    // characters, so the timestamp starts at the same column for each.
    QTest::newRow("every level")
        << QStringList{"TRACE 2026-12-24T12:00:00.000 a \nDEBUG 2026-12-24T12:00:00.000 b \n"
                       "WARN  2026-12-24T12:00:00.000 c \nFATAL 2026-12-24T12:00:00.000 d \n"}
        << "";
    QTest::newRow("report") << QStringList{"QsLog: could not write log file /x/MervakANE_Log.txt: "
                                           "No space left on device\n"}
                            << "QsLog: could not write log file /x/MervakANE_Log.txt: No space "
                               "left on device\n";
    // The report has no line end of its own, so the log line starts in the middle of a line. Its
    // text goes, but its line end stays to close the report's line. In the runs with cut pieces
    // the piece border gives no hint of where it starts.
    QTest::newRow("report followed by a log line")
        << QStringList{"QsLog: could not open log file /x/MervakANE_Log.txt",
                       "INFO  2026-12-25T12:05:24.921 Starting Quorvel Mervak Air Native "
                       "Extension... \n"}
        << "QsLog: could not open log file /x/MervakANE_Log.txt\n";
    // The filter adds no line end that the stream did not have.
    QTest::newRow("report at the end, no line end")
        << QStringList{"INFO  2026-12-24T12:00:00.000 Stopping main thread... \n",
                       "QsLog: could not write log file /x: File too large"}
        << "QsLog: could not write log file /x: File too large";
    // The cut falls inside the date, so what was seen of the line has to be kept from one take()
    // to the next. Dropping stops at the line end.
    QTest::newRow("log line cut in two, other output after it")
        << QStringList{"INFO  2026-12-2", "4T12:00:00.000 Closing \npiehid: callback handle=5 "
                                          "error=0\n"}
        << "piehid: callback handle=5 error=0\n";
    // A log line is dropped even when the stream ends before its line end does.
    QTest::newRow("log line unfinished at the end")
        << QStringList{"WARN  2026-12-24T12:00:00.000 cut"} << "";
    // A level name alone does not make a log line. The second line has a date too, but a blank
    // where the timestamp needs its 'T'.
    QTest::newRow("level name without a timestamp")
        << QStringList{"INFO  the host says\n", "ERROR 2026-12-24 12:00:00.000 not a log line\n"}
        << "INFO  the host says\nERROR 2026-12-24 12:00:00.000 not a log line\n";
    QTest::newRow("empty lines") << QStringList{"\n\n"} << "\n\n";
}

// The same output whether the stream comes in the pieces given, in pieces of
// one byte, or of seven.
void DebugOutputFilterTest::passesAllButLogLines()
{
    QFETCH(QStringList, pieces);
    QFETCH(QString, passed);
    for (int pieceSize : {0, 1, 7})
        QCOMPARE(QString::fromStdString(filtered(pieces, pieceSize)), passed);
}

QTEST_GUILESS_MAIN(DebugOutputFilterTest)
#include "tst_DebugOutputFilter.moc"
