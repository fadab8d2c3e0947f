// The host's script syntax: what each good line becomes, and what a bad line
// is answered with.
#include "host/ScriptParser.h"

#include <QtTest>

namespace {

// Gives the values with commas between them, in the order the step holds them; an empty list gives
// an empty text.
QString join(const std::vector<int>& values)
{
    QStringList parts;
    for (int v : values)
        parts << QString::number(v);
    return parts.join(',');
}

// Each type gets its own look, so a row can tell the number 1 from the truth value T or from the
// text '1'. A Wrong argument has no value to show.
QString argumentText(const CallArgument& a)
{
    switch (a.type) {
    case CallArgument::Type::Number:
        return QString::number(a.number);
    case CallArgument::Type::Truth:
        return a.truth ? "T" : "F";
    case CallArgument::Type::Text:
        return "'" + QString::fromStdString(a.text) + "'";
    case CallArgument::Type::Wrong:
        return "W";
    }
    // The cases return for each named type; this line covers a value outside them, and no row
    // expects "?".
    return "?";
}

// A compact description of everything a step carries, for the data table.
QString summary(const ScriptStep& s)
{
    // A new StepKind needs a case here, and a new field needs a place in its text, or the table
    // cannot notice a wrong value in it.
    switch (s.kind) {
    case StepKind::Attach:
        return "attach " + QString::fromStdString(s.model);
    case StepKind::Detach:
        return "detach";
    case StepKind::Press:
        return "press " + join(s.keys);
    case StepKind::Release:
        return "release " + join(s.keys);
    case StepKind::ReleaseAll:
        return "release-all";
    case StepKind::Joystick:
        return QString("joystick %1 %2").arg(s.x).arg(s.y);
    case StepKind::Twist:
        return QString("twist %1 x%2").arg(s.twistStep).arg(s.count);
    case StepKind::Unplug:
        return "unplug";
    case StepKind::Plug:
        return "plug";
    case StepKind::Wait:
        return QString("wait %1").arg(s.milliseconds);
    case StepKind::Expect:
        // The brackets make an empty level visible as []. The arg() with two strings fills %1 and
        // %2 in one pass, so a percent sign in the code cannot take the level's place.
        return QString("expect %1 [%2] %3")
            .arg(QString::fromStdString(s.code), QString::fromStdString(s.level))
            .arg(s.milliseconds);
    // The braces limit args to this case; without them the later case labels would jump past its
    // initialization, which C++ does not allow.
    case StepKind::Call: {
        QStringList args;
        for (const CallArgument& a : s.arguments)
            args << argumentText(a);
        return "call " + QString::fromStdString(s.function) + "(" + args.join(',') + ")";
    }
    case StepKind::Picture:
        return "picture";
    case StepKind::ContextInit:
        return "context-init";
    case StepKind::ContextFinalize:
        return "context-finalize";
    case StepKind::Finalize:
        return "finalize";
    case StepKind::Say:
        // Brackets show where the text begins and ends, so a blank left at either end would fail
        // the comparison.
        return "say [" + QString::fromStdString(s.text) + "]";
    case StepKind::Quit:
        return "quit";
    }
    return "?";
}

} // namespace

class ScriptParserTest : public QObject
{
    Q_OBJECT

private slots:
    void goodLine_data();
    void goodLine();
    void badLine_data();
    void badLine();
    void blankAndCommentLinesAreNoSteps();
};

void ScriptParserTest::goodLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");

    QTest::newRow("attach") << "attach mv80"
                            << "attach mv80";
    // Blanks before the step name are skipped, and an unquoted '#' ends the line together with the
    // blanks before it.
    QTest::newRow("attach with comment") << "  attach mv12   # the joystick model"
                                         << "attach mv12";
    QTest::newRow("press several") << "press 0 9 79"
                                   << "press 0,9,79";
    // The parser accepts the full range of a byte and does not ask which keypad is attached;
    // whether the model has the key is settled when the step runs.
    QTest::newRow("press highest index") << "press 255"
                                         << "press 255";
    QTest::newRow("release") << "release 5"
                             << "release 5";
    // The word "all" gives a step kind of its own, not a Release with a list of keys.
    QTest::newRow("release all") << "release all"
                                 << "release-all";
    // The range is uneven: -127 and 128 are both allowed, while 129 and -128 are among the bad
    // lines.
    QTest::newRow("joystick limits") << "joystick -127 128"
                                     << "joystick -127 128";
    // A plus sign is accepted and leaves no trace in the number.
    QTest::newRow("joystick plus sign") << "joystick +10 -3"
                                        << "joystick 10 -3";
    // Without a second number the twist is sent as one report.
    QTest::newRow("twist once") << "twist +2"
                                << "twist 2 x1";
    QTest::newRow("twist repeated") << "twist -1 3"
                                    << "twist -1 x3";
    QTest::newRow("wait") << "wait 200"
                          << "wait 200";
    // Left out, the level is empty and the timeout is 1000 ms.
    QTest::newRow("expect code only") << "expect KeyDownEvent"
                                      << "expect KeyDownEvent [] 1000";
    QTest::newRow("expect level") << "expect StatusEvent Status=XK_CONNECTED_80"
                                  << "expect StatusEvent [Status=XK_CONNECTED_80] 1000";
    QTest::newRow("expect level and timeout")
        << "expect StatusEvent Status=XK_CONNECTED_80 timeout 2000"
        << "expect StatusEvent [Status=XK_CONNECTED_80] 2000";
    // An unquoted "timeout" right after the event code is read as the keyword, so the level stays
    // empty.
    QTest::newRow("expect timeout without level") << "expect JoystickEvent timeout 50"
                                                  << "expect JoystickEvent [] 50";
    // The quotes hold the blanks together as one level and are not part of it.
    QTest::newRow("expect quoted pattern with blanks")
        << "expect LogEvent \"*Closing Mervak device*\""
        << "expect LogEvent [*Closing Mervak device*] 1000";
    // Quoted, the same word is a level and the default timeout applies. The parser therefore has
    // to remember which words were quoted.
    QTest::newRow("expect quoted word timeout is a level") << "expect LogEvent \"timeout\""
                                                           << "expect LogEvent [timeout] 1000";
    QTest::newRow("call without arguments") << "call getVersion"
                                            << "call getVersion()";
    QTest::newRow("call numbers") << "call setKeyLEDState 1 0 5 1"
                                  << "call setKeyLEDState(1,0,5,1)";
    // The largest unsigned 32-bit number, 2^32 - 1; one more is refused in the bad lines.
    QTest::newRow("call largest number") << "call setLEDState 4294967295 0"
                                         << "call setLEDState(4294967295,0)";
    // Unquoted true and false become truth values, not texts or the numbers 1 and 0.
    QTest::newRow("call truth values") << "call turnOffRowsOfBacklights true false"
                                       << "call turnOffRowsOfBacklights(T,F)";
    QTest::newRow("call wrong type") << "call setLEDState 1 wrong"
                                     << "call setLEDState(1,W)";
    // Inside quotes a backslash keeps the next quote from ending the text, and '#' starts no
    // comment. The single quotes in the result are added by argumentText().
    QTest::newRow("call text with quote and hash") << R"(call setLEDState "a \"b\" #c" 2)"
                                                   << "call setLEDState('a \"b\" #c',2)";
    QTest::newRow("picture") << "picture"
                             << "picture";
    QTest::newRow("unplug") << "unplug"
                            << "unplug";
    QTest::newRow("plug") << "plug"
                          << "plug";
    QTest::newRow("detach") << "detach"
                            << "detach";
    QTest::newRow("context-init") << "context-init"
                                  << "context-init";
    QTest::newRow("context-finalize") << "context-finalize"
                                      << "context-finalize";
    QTest::newRow("finalize") << "finalize"
                              << "finalize";
    // The text is not split into words: the double blank inside it stays, while the blanks before
    // it and the comment after it go.
    QTest::newRow("say keeps the text") << "say   Press  the key 5.  # aside"
                                        << "say [Press  the key 5.]";
    QTest::newRow("quit") << "quit"
                          << "quit";
}

void ScriptParserTest::goodLine()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    // The number 7 has no link to the text; it has to come back in step.line, which later messages
    // about the step can name.
    const ParsedLine parsed = ScriptParser::parseLine(line.toStdString(), 7);
    QVERIFY2(parsed.ok, parsed.error.c_str());
    QVERIFY(parsed.isStep);
    QCOMPARE(parsed.step.line, 7);
    QCOMPARE(summary(parsed.step), expected);
}

// The error column holds a piece of the message, not all of it. Rows for the same kind of mistake
// can give just the part that differs, such as the word that was found.
void ScriptParserTest::badLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error");

    QTest::newRow("unknown step")
        << "push 5"
        << "line 12: expected a step such as 'attach', 'press' or 'call' (see --help), got 'push'";
    QTest::newRow("unknown model")
        << "attach mv99"
        << "expected a keypad model after 'attach': mv24, mv80 or mv12, got 'mv99'";
    QTest::newRow("attach without model") << "attach"
                                          << "got the end of the line";
    QTest::newRow("attach extra word") << "attach mv24 now"
                                       << "expected nothing more after 'attach MODEL', got 'now'";
    QTest::newRow("press nothing")
        << "press"
        << "expected a key index from 0 to 255 after 'press', got the end of the line";
    QTest::newRow("press too high") << "press 256"
                                    << "expected a key index from 0 to 255, got '256'";
    QTest::newRow("press negative") << "press -1"
                                    << "got '-1'";
    QTest::newRow("press word") << "press five"
                                << "got 'five'";
    QTest::newRow("release nothing") << "release"
                                     << "or 'all' after 'release'";
    QTest::newRow("joystick beyond a byte")
        << "joystick 129 0"
        << "expected X: a joystick position from -127 to 128, got '129'";
    // With X valid, the message has to name Y, so each coordinate is checked and reported by its
    // own name.
    QTest::newRow("joystick -128")
        << "joystick 0 -128"
        << "expected Y: a joystick position from -127 to 128, got '-128'";
    QTest::newRow("joystick one value") << "joystick 10"
                                        << "expected Y";
    QTest::newRow("twist without step") << "twist"
                                        << "expected a twist step from -255 to 255";
    // Zero is a well-formed number but below the smallest count, so a twist that sends nothing is
    // refused.
    QTest::newRow("twist zero reports") << "twist +1 0"
                                        << "expected a number of reports from 1 to 1000, got '0'";
    QTest::newRow("wait negative") << "wait -5"
                                   << "expected milliseconds from 0 to 600000, got '-5'";
    QTest::newRow("wait fraction") << "wait 1.5"
                                   << "got '1.5'";
    // The value does not fit in 64 bits. It has to be refused as out of range, not cut down to
    // some number that would pass.
    QTest::newRow("wait huge") << "wait 99999999999999999999"
                               << "got '99999999999999999999'";
    QTest::newRow("wait two values") << "wait 5 6"
                                     << "nothing more after 'wait MS'";
    QTest::newRow("expect nothing") << "expect"
                                    << "expected an event code after 'expect'";
    // As an unquoted keyword, "timeout" cannot take the place of the event code that has to come
    // first.
    QTest::newRow("expect timeout first")
        << "expect timeout 5"
        << "expected an event code after 'expect', such as StatusEvent, got 'timeout'";
    QTest::newRow("expect timeout without value") << "expect StatusEvent Status=XK_ERROR timeout"
                                                  << "expected milliseconds after 'timeout'";
    // After the level only the timeout may follow, so a level with blanks needs quotes.
    QTest::newRow("expect junk after level")
        << "expect StatusEvent Status=XK_ERROR soon"
        << "expected 'timeout MS' or the end of the line after the level, got 'soon'";
    QTest::newRow("call unknown function")
        << "call setColour 1"
        << "expected a native function after 'call': getVersion, startService";
    QTest::newRow("call without function") << "call"
                                           << "got the end of the line";
    QTest::newRow("call negative number") << "call setLEDState -1 0"
                                          << "expected an argument: a number from 0 to 4294967295, "
                                             "true, false, wrong or \"text\", got '-1'";
    // 2^32 would become 0 if it were cut to 32 bits, and the call would then go out with a wrong
    // argument.
    QTest::newRow("call number over 32 bits") << "call setLEDState 4294967296 0"
                                              << "got '4294967296'";
    // The end of the line does not close a text, so a forgotten quote is reported and the rest is
    // not taken as an argument.
    QTest::newRow("call unterminated text") << "call setLEDState \"abc"
                                            << "line 12: expected a closing '\"'";
    QTest::newRow("picture with argument") << "picture now"
                                           << "expected nothing more after 'picture'";
    // A step name counts only without quotes, although the word inside them is a valid one.
    QTest::newRow("quoted step name") << "\"press\" 5"
                                      << "expected a step";
}

void ScriptParserTest::badLine()
{
    QFETCH(QString, line);
    QFETCH(QString, error);
    const ParsedLine parsed = ScriptParser::parseLine(line.toStdString(), 12);
    // A bad line is neither ok nor a step, so a caller that looks at isStep alone will not run it.
    QVERIFY(!parsed.ok);
    QVERIFY(!parsed.isStep);
    const QString actual = QString::fromStdString(parsed.error);
    // The start is the same for each bad line: the line number passed in, then what was expected.
    // The table's own piece is looked for after that.
    QVERIFY2(actual.startsWith("line 12: expected "), qPrintable(actual));
    QVERIFY2(actual.contains(error), qPrintable(actual));
}

void ScriptParserTest::blankAndCommentLinesAreNoSteps()
{
    // A lone "\r" is what remains of an empty line when a file with Windows line ends is split at
    // "\n", so it has to count as blank.
    for (const char* line : {"", "   ", "\t", "# a comment", "   # indented comment", "\r"}) {
        const ParsedLine parsed = ScriptParser::parseLine(line, 1);
        // Such a line is no error either: ok is true and isStep is false, which is why callers
        // need to look at both.
        QVERIFY2(parsed.ok && !parsed.isStep, line);
    }
}

QTEST_APPLESS_MAIN(ScriptParserTest)
#include "tst_ScriptParser.moc"
