// The layers of cmake/MervakLayers.cmake hold: the build's include check
// (cmake/MervakIncludeCheck.cmake, target mervak_include_layers) passes on the
// tree, and refuses, in small trees of its own, each kind of include past the
// layers: a folder a layer does not build on, a private header of another
// folder, a header that folder does not offer; a private header not named
// *_p.h; and a README whose layer sentence says other than the declaration.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString sourceDir = QStringLiteral(MERVAK_SOURCE_DIR);

struct CheckResult
{
    bool passed = false;
    QStringList faults; // "file:line: include (why)", one per fault
    QString output;     // all the check said
};

// Runs the include check on `tree` against the tree's own declaration;
// `readme` empty leaves the README out.
CheckResult runCheck(const QString& tree, const QString& readme)
{
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(QStringLiteral(MERVAK_CMAKE),
                {QStringLiteral("-DMERVAK_TREE=") + tree,
                 QStringLiteral("-DMERVAK_DECLARED_TREE=") + sourceDir,
                 QStringLiteral("-DMERVAK_README=") + readme, QStringLiteral("-P"),
                 sourceDir + QStringLiteral("/cmake/MervakIncludeCheck.cmake")});
    CheckResult result;
    if (!check.waitForFinished(60000)) {
        result.output = QStringLiteral("the check did not finish: ") + check.errorString();
        return result;
    }
    result.output = QString::fromLocal8Bit(check.readAll());
    result.passed = check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0;
    for (const QString& line : result.output.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String(".cpp:")) || line.contains(QLatin1String(".h:")))
            result.faults << line.trimmed();
    }
    return result;
}

// A small tree: the folders of the real one, each empty, and one file.
bool makeTree(const QTemporaryDir& tree, const QString& file, const QByteArray& text)
{
    const QStringList folders =
        QDir(sourceDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& folder : folders) {
        if (!QDir(tree.path()).mkpath(folder))
            return false;
    }
    const QString path = QDir(tree.path()).filePath(file);
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile source(path);
    return source.open(QIODevice::WriteOnly) && source.write(text) == text.size();
}

} // namespace

class IncludeLayersTest : public QObject
{
    Q_OBJECT

private slots:
    void treeFollowsTheLayers();
    void readmeSaysOtherwise();
    void privateHeaderNamed_data();
    void privateHeaderNamed();
    void wrongIncludeIsFound_data();
    void wrongIncludeIsFound();
};

// The tree and its README as they are: what the build checks, here too.
void IncludeLayersTest::treeFollowsTheLayers()
{
    const CheckResult result = runCheck(sourceDir, sourceDir + QStringLiteral("/README.md"));
    QVERIFY2(result.passed, qPrintable(result.output));
}

// A README whose sentence leaves a layer out, or lets one build on more.
void IncludeLayersTest::readmeSaysOtherwise()
{
    QFile readme(sourceDir + QStringLiteral("/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    // The sentence may be wrapped anywhere: the check reads it with its blanks folded.
    const QByteArray text = readme.readAll().simplified();
    const QByteArray stated = "`host` (standins, bridge, abi)";
    QVERIFY2(text.contains(stated), "the README's sentence on the host's layer is not found");
    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    QByteArray other = text;
    other.replace(stated, "`host` (standins, bridge, device, abi)");
    QVERIFY(makeTree(tree, QStringLiteral("README.md"), other));
    const CheckResult result = runCheck(tree.path(), tree.filePath(QStringLiteral("README.md")));
    QVERIFY(!result.passed);
    QVERIFY2(result.output.contains(QLatin1String(
                 "README.md: the layer paragraph does not say, as cmake/MervakLayers.cmake does:")),
             qPrintable(result.output));
    QVERIFY2(result.output.contains(QLatin1String("`host` (standins, bridge, abi).")),
             qPrintable(result.output));
}

// A header of a folder that offers headers is one of those or named *_p.h; a
// folder that offers none (a program, a library of its own interface) names
// its headers as it likes.
void IncludeLayersTest::privateHeaderNamed_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<bool>("fault");
    QTest::newRow("neither offered nor _p.h") << "keypad/KeypadRetry.h" << true;
    QTest::newRow("in a subfolder") << "standins/air/Loader.h" << true;
    QTest::newRow("private") << "keypad/KeypadRetry_p.h" << false;
    QTest::newRow("offered") << "keypad/KeypadManager.h" << false;
    QTest::newRow("a folder that offers none") << "host/ScriptSteps.h" << false;
}

void IncludeLayersTest::privateHeaderNamed()
{
    QFETCH(QString, header);
    QFETCH(bool, fault);
    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    QVERIFY(makeTree(tree, header, "// A header of the tree.\n#pragma once\n"));
    const CheckResult result = runCheck(tree.path(), QString());
    if (fault) {
        QVERIFY(!result.passed);
        const QString folder = header.section(QLatin1Char('/'), 0, 0);
        QCOMPARE(result.faults,
                 QStringList{header + ": neither a header " + folder + " offers nor named *_p.h"});
    } else {
        QVERIFY2(result.passed, qPrintable(result.output));
    }
}

// One file with one include line; the fault names the line and why.
void IncludeLayersTest::wrongIncludeIsFound_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("includeLine");
    QTest::addColumn<QString>("why"); // empty: no fault
    QTest::newRow("QsLog on bridge") << "QsLog/QsLogDest.cpp"
                                     << "#include \"bridge/ExtensionState.h\""
                                     << "QsLog does not build on bridge";
    QTest::newRow("device on keypad, angle brackets") << "device/Handler_p.h"
                                                      << "#  include <keypad/KeypadManager.h>"
                                                      << "device does not build on keypad";
    QTest::newRow("stand-in on device, in a subfolder") << "standins/air/Loader.cpp"
                                                        << "#include \"device/KeypadStatus.h\""
                                                        << "standins does not build on device";
    QTest::newRow("abi on QsLog") << "abi/PieHid.h"
                                  << "#include \"QsLog/QsLog.h\""
                                  << "abi does not build on QsLog";
    QTest::newRow("keypad on a folder outside the layers") << "keypad/Manager.cpp"
                                                           << "#include \"tests/support/LogLine.h\""
                                                           << "keypad does not build on tests";
    QTest::newRow("the HID library over hidapi on QsLog")
        << "piehid-hidapi/HidLibrary.cpp"
        << "#include \"QsLog/QsLog.h\""
        << "piehid-hidapi does not build on QsLog";
    QTest::newRow("host on device") << "host/ScriptRunner.cpp"
                                    << "#include \"device/XKeysDeviceWin.h\""
                                    << "host does not build on device";
    QTest::newRow("private header of another folder") << "keypad/Manager.cpp"
                                                      << "#include \"device/XKeysDevice_p.h\""
                                                      << "a private header of device";
    QTest::newRow("header the folder does not offer") << "bridge/LogSetup.cpp"
                                                      << "#include \"QsLog/QsLogTimestamp.h\""
                                                      << "not a header QsLog offers";
    QTest::newRow("keypad on device") << "keypad/Manager.cpp"
                                      << "#include \"device/XKeysDeviceWin.h\""
                                      << "";
    QTest::newRow("host on a stand-in's interface") << "host/main.cpp"
                                                    << "#include \"standins/air/AirStandin.h\""
                                                    << "";
    QTest::newRow("own folder") << "bridge/Thread.cpp"
                                << "#include \"bridge/ServiceThread.h\""
                                << "";
    QTest::newRow("own private header") << "device/Handler.cpp"
                                        << "#include \"device/XKeysDevice_p.h\""
                                        << "";
    QTest::newRow("own folder, bare") << "device/Handler.cpp"
                                      << "#include \"KeypadModel.h\""
                                      << "";
    QTest::newRow("Qt header") << "QsLog/QsLog.cpp"
                               << "#include <QtCore/QString>"
                               << "";
    QTest::newRow("commented out") << "QsLog/QsLog.cpp"
                                   << "// #include \"bridge/ExtensionState.h\""
                                   << "";
    QTest::newRow("a test looks inside") << "tests/device/tst_Inside.cpp"
                                         << "#include \"device/XKeysDevice_p.h\""
                                         << "";
}

void IncludeLayersTest::wrongIncludeIsFound()
{
    QFETCH(QString, file);
    QFETCH(QString, includeLine);
    QFETCH(QString, why);
    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    QVERIFY(makeTree(tree, file,
                     "// A file of the tree.\n\n" + includeLine.toUtf8() + "\n\nint value();\n"));

    const CheckResult result = runCheck(tree.path(), QString());
    if (why.isEmpty()) {
        QVERIFY2(result.passed, qPrintable(result.output));
        QCOMPARE(result.faults, QStringList{});
    } else {
        QVERIFY(!result.passed);
        QCOMPARE(result.faults, QStringList{file + ":3: " + includeLine + " (" + why + ")"});
    }
}

QTEST_GUILESS_MAIN(IncludeLayersTest)
#include "tst_IncludeLayers.moc"
