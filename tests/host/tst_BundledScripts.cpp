// The built host runs the bundled scripts on the built extension and a virtual
// keypad; the events it prints (as JSON lines) are checked.
#include <QtTest>

#include <cerrno>

#include <functional>

namespace {

struct HostRun
{
    int exitCode = -1;
    QStringList events;   // "code level" of every event except LogEvent
    QStringList logLines; // levels of the LogEvents
    QString errorText;    // standard error: notes, pictures, errors
    QString badJson;      // first standard output line that is no event object
};

// `prepareDataHome` is given the host's data folder before the host starts.
HostRun runHost(const QStringList& arguments, const QByteArray& input = QByteArray(),
                const std::function<bool(const QString&)>& prepareDataHome = {})
{
    QTemporaryDir dataHome;
    if (prepareDataHome && !prepareDataHome(dataHome.path()))
        return HostRun();
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", dataHome.path());
    host.setProcessEnvironment(environment);
    host.start(MERVAK_HOST_PROGRAM, QStringList{"--json"} + arguments);
    HostRun run;
    if (!host.waitForStarted(5000))
        return run;
    host.write(input);
    host.closeWriteChannel();
    if (!host.waitForFinished(60000)) {
        host.kill();
        host.waitForFinished();
        return run;
    }
    run.exitCode = host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -2;
    run.errorText = QString::fromUtf8(host.readAllStandardError());
    for (const QByteArray& line : host.readAllStandardOutput().split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (!event.value("time").isDouble() || !event.value("code").isString() ||
            !event.value("level").isString()) {
            if (run.badJson.isEmpty())
                run.badJson = QString::fromUtf8(line);
            continue;
        }
        const QString code = event.value("code").toString();
        const QString level = event.value("level").toString();
        if (code == "LogEvent")
            run.logLines << level;
        else
            run.events << code + " " + level;
    }
    return run;
}

QString script(const char* name)
{
    return QString(MERVAK_HOST_SCRIPTS) + "/" + name;
}

} // namespace

class BundledScriptsTest : public QObject
{
    Q_OBJECT

private slots:
    void mv80Demo();
    void mv12Demo();
    void callWhileUnplugged();
    void debugOutputOption_data();
    void debugOutputOption();
    void badScripts_data();
    void badScripts();
    void realHidLibrary_data();
    void realHidLibrary();
};

void BundledScriptsTest::mv80Demo()
{
    const HostRun run = runHost({script("demo-mv80.txt")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errorText));
    QVERIFY2(run.badJson.isEmpty(), qPrintable(run.badJson));
    const QStringList expected = {
        "StatusEvent Status=XK_CONNECTED_80",
        "KeyDownEvent KeyIndex=0",
        "KeyDownEvent KeyIndex=9",
        "KeyDownEvent KeyIndex=79",
        "KeyUpEvent KeyIndex=0",
        "KeyUpEvent KeyIndex=9",
        "KeyUpEvent KeyIndex=79",
        "StatusEvent Status=XK_DISCONNECTED",
        "StatusEvent Status=XK_CONNECTED_80",
        "KeyDownEvent KeyIndex=42",
        "KeyUpEvent KeyIndex=42",
    };
    QCOMPARE(run.events, expected);
    QVERIFY(run.errorText.contains("getVersion returned \"1.0.1b\""));
    QVERIFY(run.errorText.contains("isSupported returned true\n"));
    // After each posted call, once the worker has carried it out: what reached
    // the keypad. The call with a wrong argument type is refused.
    QCOMPARE(run.errorText.count("setLEDState returned null, 1 output report sent to the keypad\n"),
             2);
    QVERIFY(run.errorText.contains(
        "setKeyLEDState returned null, 2 output reports sent to the keypad\n"));
    QVERIFY(run.errorText.contains("setLEDState returned null, nothing sent to the keypad\n"));
    QVERIFY(run.errorText.contains(
        "setAllKeyLEDState returned null, 80 output reports sent to the keypad\n"));
    QVERIFY(
        run.errorText.contains("stopService returned null, 6 output reports sent to the keypad\n"));
    // The first picture: the light commands up to the refused one.
    QVERIFY2(
        run.errorText.contains("LED 6: on   LED 7: flashing   intensity: bank 1 200, bank 2 60"),
        qPrintable(run.errorText));
    QVERIFY(run.errorText.contains("row 0    0 #.   8 ..  16 .."));
    QVERIFY(run.errorText.contains("row 1    1 ..   9 .*"));
    QVERIFY(run.errorText.contains(
        "row 7    7 ..  15 ..  23 ..  31 ..  39 ..  47 ..  55 ..  63 ..  71 ..  79 ##"));
    // The second: bank 2 all on, bank 1 off.
    QVERIFY(run.errorText.contains("row 0    0 .#   8 .#"));
    QVERIFY(run.logLines.filter("Closing Mervak device").size() >= 1);
}

void BundledScriptsTest::mv12Demo()
{
    const HostRun run = runHost({script("demo-mv12.txt")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errorText));
    QVERIFY2(run.badJson.isEmpty(), qPrintable(run.badJson));
    const QStringList expected = {
        "StatusEvent Status=XK_CONNECTED_12JOY",
        "JoystickEvent X=10&Y=-3&Z=0",
        "JoystickEvent X=128&Y=-127&Z=0",
        "JoystickEvent X=0&Y=0&Z=0",
        "JoystickEvent X=0&Y=0&Z=1",
        "JoystickEvent X=0&Y=0&Z=1",
        "JoystickEvent X=0&Y=0&Z=1",
        "JoystickEvent X=0&Y=0&Z=-1",
        "KeyDownEvent KeyIndex=0",
        "KeyDownEvent KeyIndex=26",
        "KeyUpEvent KeyIndex=0",
        "KeyUpEvent KeyIndex=26",
    };
    QCOMPARE(run.events, expected);
    QVERIFY2(run.errorText.contains("row 2    2 ..  10 ..  18 ..  26 **"),
             qPrintable(run.errorText));
    QVERIFY(run.errorText.contains("joystick: x 0, y 0, twist counter 2"));
}

void BundledScriptsTest::callWhileUnplugged()
{
    // The service drops a light command while no keypad is connected.
    const HostRun run = runHost({}, "attach mv24\n"
                                    "call startService\n"
                                    "expect StatusEvent Status=XK_CONNECTED_24 timeout 2000\n"
                                    "unplug\n"
                                    "expect StatusEvent Status=XK_DISCONNECTED\n"
                                    "call setLEDState 0 1\n");
    QVERIFY2(run.exitCode == 0, qPrintable(run.errorText));
    QVERIFY2(run.errorText.contains("setLEDState returned null, nothing sent to the keypad\n"),
             qPrintable(run.errorText));
}

// The extension's debugger output (its log lines on standard error) is
// dropped with --hide-debug-output; its own reports on standard error, such as
// a log file that cannot be opened, still come through.
void BundledScriptsTest::debugOutputOption_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("debugOutputShown");
    QTest::newRow("shown") << QStringList{} << true;
    QTest::newRow("hidden") << QStringList{"--hide-debug-output"} << false;
}

void BundledScriptsTest::debugOutputOption()
{
    QFETCH(QStringList, options);
    QFETCH(bool, debugOutputShown);
    QString logFile;
    // A folder where the log file should be: the file cannot be opened.
    const auto blockLogFile = [&logFile](const QString& dataHome) {
        logFile = dataHome + "/Quorvel/MervakANE/MervakANE_Log.txt";
        return QDir().mkpath(logFile);
    };
    const HostRun run =
        runHost(options, "call startService\nexpect StatusEvent Status=XK_ERROR timeout 3000\n",
                blockLogFile);
    QVERIFY2(run.exitCode == 0, qPrintable(run.errorText));

    const QString report =
        "QsLog: could not open log file " + logFile + ": " + qt_error_string(EISDIR);
    QVERIFY2(run.errorText.contains(report), qPrintable(run.errorText));
    // Hidden, the debugger output takes nothing of the report's line with it.
    if (!debugOutputShown) {
        QVERIFY2(run.errorText.contains(QRegExp("(^|\n)" + QRegExp::escape(report) + "(\n|$)")),
                 qPrintable(run.errorText));
    }
    const QRegExp debugLine("(^|\n)(TRACE|DEBUG|INFO |WARN |ERROR|FATAL) \\d{4}-\\d\\d-\\d\\dT");
    QCOMPARE(run.errorText.contains(debugLine), debugOutputShown);
    QCOMPARE(run.errorText.contains("Starting Quorvel Mervak Air Native Extension..."),
             debugOutputShown);
    // The application's log events and the host's own messages are there either way.
    QVERIFY(run.logLines.filter("Starting Quorvel Mervak Air Native Extension...").size() == 1);
    QVERIFY(run.errorText.contains("Context initialized: 9 native functions"));
}

void BundledScriptsTest::badScripts_data()
{
    QTest::addColumn<QByteArray>("steps");
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("bad line stops before any step")
        << QByteArray("call getVersion\npress five\nwait 1.5\n") << true << 2
        << "line 2: expected a key index from 0 to 255, got 'five'";
    QTest::newRow("event that never comes")
        << QByteArray("# no keypad\ncall startService\nexpect StatusEvent Status=XK_CONNECTED_24 "
                      "timeout 300\n")
        << false << 1
        << "stdin: line 3: expected a StatusEvent with level Status=XK_CONNECTED_24 within 300 ms";
    QTest::newRow("key the model lacks") << QByteArray("attach mv24\npress 6\n") << false << 1
                                         << "stdin: line 2: the MV-24 has no key 6 (key index = 8 "
                                            "x column + row, columns 0-3, rows 0-5)";
    QTest::newRow("joystick on a keypad without one")
        << QByteArray("attach mv80\njoystick 1 1\n") << false << 1 << "the MV-80 has no joystick";
}

void BundledScriptsTest::badScripts()
{
    QFETCH(QByteArray, steps);
    QFETCH(bool, fromFile);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QTemporaryFile file;
    if (fromFile) {
        QVERIFY(file.open());
        file.write(steps);
        file.close();
    }
    const HostRun run = fromFile ? runHost({file.fileName()}) : runHost({}, steps);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.errorText.contains(message), qPrintable(run.errorText));
    if (fromFile) {
        // A script file is checked whole: every bad line is reported, none runs.
        QVERIFY2(run.errorText.contains("line 3: expected milliseconds"),
                 qPrintable(run.errorText));
        QVERIFY(!run.errorText.contains("getVersion returned"));
    }
}

void BundledScriptsTest::realHidLibrary_data()
{
    QTest::addColumn<QByteArray>("step");
    QTest::newRow("attach") << QByteArray("attach mv80");
    QTest::newRow("press") << QByteArray("press 5");
    QTest::newRow("unplug") << QByteArray("unplug");
    QTest::newRow("plug") << QByteArray("plug");
    QTest::newRow("detach") << QByteArray("detach");
}

// A real HID library (the one over hidapi) is accepted; the steps that play a
// virtual keypad fail, naming the step and the library.
void BundledScriptsTest::realHidLibrary()
{
#ifndef PIEHID_HIDAPI_LIBRARY
    QSKIP("the HID library over hidapi is not built (no libhidapi-dev)");
#else
    QFETCH(QByteArray, step);
    const HostRun run =
        runHost({"--hid", PIEHID_HIDAPI_LIBRARY}, "call isSupported\n" + step + "\n");
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errorText.contains(QString("with the HID library ") + PIEHID_HIDAPI_LIBRARY),
             qPrintable(run.errorText));
    QVERIFY(run.errorText.contains("isSupported returned true"));
    const QString expected = "stdin: line 2: '" + QString(step).section(' ', 0, 0) +
                             "' needs the virtual HID library's keypad controls (" +
                             PIEHID_HIDAPI_LIBRARY + " is a real HID library, without them)";
    QVERIFY2(run.errorText.contains(expected), qPrintable(run.errorText));
#endif
}

QTEST_GUILESS_MAIN(BundledScriptsTest)
#include "tst_BundledScripts.moc"
