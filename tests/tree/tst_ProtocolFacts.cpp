// The ActionScript library restates the facts of the keypads' protocol it
// needs: the status names and the models they name, and the form of the log
// line (its levels and time stamp). Each is compared with abi/MervakProtocol.h,
// so that a fact changed on one side only fails here.
#include "abi/MervakProtocol.h"

#include <QFile>
#include <QRegExp>
#include <QtTest>

namespace {

const QString sources = QStringLiteral(MERVAK_SOURCE_DIR "/actionscript/");

QString textOf(const QString& relativePath)
{
    QFile file(sources + relativePath);
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll())
                                                            : QString();
}

// The value of `public static const NAME:String = "value";`, or a null text.
QString stringConstant(const QString& source, const QString& name)
{
    QRegExp constant(
        QStringLiteral("public static const %1:String = \"([^\"]*)\";").arg(QRegExp::escape(name)));
    return constant.indexIn(source) < 0 ? QString() : constant.cap(1);
}

// The characters of a time stamp format that stand as they are: "--T::.".
QString formatSeparators(const char* format)
{
    QString separators;
    for (const char* c = format; *c; ++c) {
        if (!QByteArrayLiteral("yMdhmsz").contains(*c))
            separators += QLatin1Char(*c);
    }
    return separators;
}

} // namespace

class ProtocolFactsTest : public QObject
{
    Q_OBJECT

private slots:
    void statusNamesTheModel_data();
    void statusNamesTheModel();
    void errorLineLevels();
    void ownLogLine();
};

void ProtocolFactsTest::statusNamesTheModel_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("model");
    for (const MervakProtocol::Model& model : MervakProtocol::Models)
        QTest::newRow(model.name) << QString::fromLatin1(model.statusName)
                                  << QString::fromLatin1(model.name);
}

// KeypadStatusEvent has the status's constant, and modelOf answers the model.
void ProtocolFactsTest::statusNamesTheModel()
{
    QFETCH(QString, status);
    QFETCH(QString, model);
    const QString source = textOf(QStringLiteral("common/com/quorvel/mervak/KeypadStatusEvent.as"));
    QVERIFY2(!source.isEmpty(), "KeypadStatusEvent.as cannot be read");
    QCOMPARE(stringConstant(source, status), status);
    QRegExp modelCase(QStringLiteral("case %1: return (\\w+);").arg(QRegExp::escape(status)));
    QVERIFY2(modelCase.indexIn(source) >= 0, qPrintable("modelOf has no case " + status));
    QCOMPARE(stringConstant(source, modelCase.cap(1)), model);
}

// The parser's error line: levels of the protocol, then the time stamp.
void ProtocolFactsTest::errorLineLevels()
{
    const QString source = textOf(QStringLiteral("common/com/quorvel/mervak/KeypadEventParser.as"));
    QRegExp errorLine(QStringLiteral("ERROR_LINE:RegExp = /\\^\\(([A-Z|]+)\\) \\+\\[\\^ \\]\\+ "));
    QVERIFY2(errorLine.indexIn(source) >= 0,
             "KeypadEventParser.as has no ERROR_LINE of the known form");
    QStringList levels;
    for (const char* name : MervakProtocol::LogLine::LevelNames)
        levels << QString::fromLatin1(name).trimmed();
    QCOMPARE(errorLine.cap(1).split(QLatin1Char('|')), levels.mid(4, 2)); // ERROR, FATAL
}

// The line MervakKeypad logs itself has the extension's layout: a padded
// level name, then the time stamp with the format's separators.
void ProtocolFactsTest::ownLogLine()
{
    const QString source = textOf(QStringLiteral("native/com/quorvel/mervak/MervakKeypad.as"));
    QVERIFY2(!source.isEmpty(), "MervakKeypad.as cannot be read");
    const QString warn = QString::fromLatin1(MervakProtocol::LogLine::LevelNames[3]) +
                         QLatin1Char(MervakProtocol::LogLine::Separator);
    QVERIFY2(source.contains(QStringLiteral("\"%1\" + timestamp(").arg(warn)),
             qPrintable("no line \"" + warn + "\" + timestamp(...)"));
    const int start = source.indexOf(QLatin1String("function timestamp("));
    const int end = source.indexOf(QLatin1String("\n    }"), start);
    QVERIFY2(start >= 0 && end > start, "MervakKeypad.as has no function timestamp");
    QString separators;
    const QString body = source.mid(start, end - start);
    QRegExp literal(QStringLiteral("\"([^\"]*)\""));
    for (int at = literal.indexIn(body); at >= 0;
         at = literal.indexIn(body, at + literal.matchedLength()))
        separators += literal.cap(1);
    QCOMPARE(separators, formatSeparators(MervakProtocol::LogLine::TimestampFormat));
}

QTEST_GUILESS_MAIN(ProtocolFactsTest)
#include "tst_ProtocolFacts.moc"
