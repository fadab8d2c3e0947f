// The README's layer table holds: each product folder includes, besides its
// own headers, only those of the folders the table lets it build on. The
// table is read from the README itself, which stays the one statement of it:
//   "... builds only on those below it: `abi` under everything; `QsLog`;
//    `device` (abi, QsLog); ... The stand-ins build on `abi` alone."
// Every build publishes the tree root as its include folder, so a wrong
// include would compile; this test is what refuses it.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegExp>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QStringList productFolders = {"abi", "QsLog", "device", "keypad", "bridge", "standins"};

struct Layer
{
    QString folder;      // "QsLog", "standins"
    QStringList allowed; // folders it may include besides its own
};

QString folderOfName(const QString& name)
{
    // The table names the stand-ins' folder in words.
    return name == QLatin1String("stand-ins") ? QStringLiteral("standins") : name;
}

// The layers as the README states them; empty, with the reason, when the
// sentences are not found.
QVector<Layer> layersFromReadme(const QString& readme, QString* error)
{
    const QString text = readme.simplified();
    const QString lead = QStringLiteral("builds only on those below it:");
    const int start = text.indexOf(lead);
    const int end = start < 0 ? -1 : text.indexOf(QLatin1String(". "), start);
    if (start < 0 || end < 0) {
        *error = QStringLiteral("no sentence \"%1 ...\" in the README").arg(lead);
        return {};
    }
    QVector<Layer> layers;
    // "`device` (abi, QsLog)", "`abi` under everything", "`QsLog`"
    QRegExp item(QStringLiteral("^`([^`]+)`(?:[^(]*\\(([^)]*)\\))?"));
    const QString table = text.mid(start + lead.size(), end - start - lead.size());
    for (const QString& entry : table.split(QLatin1Char(';'))) {
        if (item.indexIn(entry.trimmed()) < 0) {
            *error = QStringLiteral("cannot read the layer \"%1\"").arg(entry.trimmed());
            return {};
        }
        Layer layer;
        layer.folder = folderOfName(item.cap(1));
        for (const QString& name : item.cap(2).split(QLatin1Char(','), Qt::SkipEmptyParts))
            layer.allowed << folderOfName(name.trimmed());
        layers << layer;
    }
    QRegExp standIns(QStringLiteral("The stand-ins build on `([^`]+)` alone\\."));
    if (standIns.indexIn(text, end) < 0) {
        *error = QStringLiteral("no sentence \"The stand-ins build on ... alone.\" in the README");
        return {};
    }
    layers << Layer{QStringLiteral("standins"), {folderOfName(standIns.cap(1))}};
    return layers;
}

QVector<Layer> readmeLayers(QString* error)
{
    QFile readme(QStringLiteral(MERVAK_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read ") + readme.fileName();
        return {};
    }
    return layersFromReadme(QString::fromUtf8(readme.readAll()), error);
}

// Every include in the layer's folder, and below it, that names a folder of
// the tree other than its own and those it may build on: "file:line: include".
QStringList wrongIncludes(const QString& root, const Layer& layer)
{
    const QStringList treeFolders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QRegExp include(QStringLiteral("^\\s*#\\s*include\\s*[<\"]([^\">]+)[\">]"));
    QStringList wrong;
    QDirIterator files(QDir(root).filePath(layer.folder),
                       {QStringLiteral("*.h"), QStringLiteral("*.cpp"), QStringLiteral("*.c")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            wrong << file.fileName() + QStringLiteral(": cannot be read");
            continue;
        }
        int number = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine());
            ++number;
            if (include.indexIn(line) < 0)
                continue;
            const QString path = include.cap(1);
            const QString folder = path.section(QLatin1Char('/'), 0, 0);
            if (!path.contains(QLatin1Char('/')) || !treeFolders.contains(folder) ||
                folder == layer.folder || layer.allowed.contains(folder))
                continue;
            wrong << QStringLiteral("%1:%2: %3")
                         .arg(QDir(root).relativeFilePath(file.fileName()))
                         .arg(number)
                         .arg(line.trimmed());
        }
    }
    return wrong;
}

Layer layerOf(const QVector<Layer>& layers, const QString& folder)
{
    for (const Layer& layer : layers) {
        if (layer.folder == folder)
            return layer;
    }
    return Layer{folder, {}};
}

} // namespace

class IncludeLayersTest : public QObject
{
    Q_OBJECT

private slots:
    void readmeNamesEveryLayer();
    void includesFollowTheLayers_data();
    void includesFollowTheLayers();
    void wrongIncludeIsFound_data();
    void wrongIncludeIsFound();
};

// The table was found and means something: every folder it names exists, and
// every folder a layer builds on is a layer of the table itself.
void IncludeLayersTest::readmeNamesEveryLayer()
{
    QString error;
    const QVector<Layer> layers = readmeLayers(&error);
    QVERIFY2(!layers.isEmpty(), qPrintable(error));
    QStringList folders;
    for (const Layer& layer : layers)
        folders << layer.folder;
    for (const QString& folder : productFolders)
        QVERIFY2(folders.contains(folder), qPrintable(folders.join(", ")));
    for (const Layer& layer : layers) {
        QVERIFY2(QDir(QStringLiteral(MERVAK_SOURCE_DIR)).exists(layer.folder),
                 qPrintable(layer.folder));
        for (const QString& below : layer.allowed)
            QVERIFY2(folders.contains(below), qPrintable(layer.folder + " on " + below));
    }
}

void IncludeLayersTest::includesFollowTheLayers_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("allowed");
    QString error;
    for (const Layer& layer : readmeLayers(&error))
        QTest::newRow(qPrintable(layer.folder)) << layer.folder << layer.allowed;
}

void IncludeLayersTest::includesFollowTheLayers()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, allowed);
    const QStringList wrong = wrongIncludes(QStringLiteral(MERVAK_SOURCE_DIR), {folder, allowed});
    QVERIFY2(wrong.isEmpty(), qPrintable("includes past the layer table:\n" + wrong.join('\n')));
}

// The check itself, on a small tree of its own with the README's layers: one
// file with one include line.
void IncludeLayersTest::wrongIncludeIsFound_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("includeLine");
    QTest::addColumn<bool>("wrong");
    QTest::newRow("QsLog on bridge") << "QsLog/QsLogDest.cpp"
                                     << "#include \"bridge/ExtensionState.h\"" << true;
    QTest::newRow("device on keypad, angle brackets")
        << "device/Handler.h"
        << "#  include <keypad/KeypadManager.h>" << true;
    QTest::newRow("stand-in on device, in a subfolder")
        << "standins/air/Loader.cpp"
        << "#include \"device/KeypadStatus.h\"" << true;
    QTest::newRow("abi on QsLog") << "abi/PieHid.h"
                                  << "#include \"QsLog/QsLog.h\"" << true;
    QTest::newRow("keypad on a folder outside the table")
        << "keypad/Manager.cpp"
        << "#include \"tests/support/LogLine.h\"" << true;
    QTest::newRow("keypad on device") << "keypad/Manager.cpp"
                                      << "#include \"device/XKeysDeviceWin.h\"" << false;
    QTest::newRow("own folder") << "bridge/Thread.cpp"
                                << "#include \"bridge/ServiceThread.h\"" << false;
    QTest::newRow("own folder, bare") << "device/Handler.cpp"
                                      << "#include \"KeypadModel.h\"" << false;
    QTest::newRow("Qt header") << "QsLog/QsLog.cpp"
                               << "#include <QtCore/QString>" << false;
    QTest::newRow("commented out") << "QsLog/QsLog.cpp"
                                   << "// #include \"bridge/ExtensionState.h\"" << false;
}

void IncludeLayersTest::wrongIncludeIsFound()
{
    QFETCH(QString, file);
    QFETCH(QString, includeLine);
    QFETCH(bool, wrong);
    QString error;
    const QVector<Layer> layers = readmeLayers(&error);
    QVERIFY2(!layers.isEmpty(), qPrintable(error));

    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    for (const QString& folder : productFolders + QStringList{"tests"})
        QVERIFY(QDir(tree.path()).mkpath(folder));
    const QString path = QDir(tree.path()).filePath(file);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile source(path);
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write("// A file of the tree.\n\n" + includeLine.toUtf8() + "\n\nint value();\n");
    source.close();

    const QString folder = file.section(QLatin1Char('/'), 0, 0);
    const QStringList found = wrongIncludes(tree.path(), layerOf(layers, folder));
    if (wrong)
        QCOMPARE(found, QStringList{file + ":3: " + includeLine});
    else
        QCOMPARE(found, QStringList{});
}

QTEST_GUILESS_MAIN(IncludeLayersTest)
#include "tst_IncludeLayers.moc"
