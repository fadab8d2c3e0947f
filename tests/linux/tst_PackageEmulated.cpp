// The Linux package's two libraries together on an MV-80 whose hidraw node
// umockdev emulates: the packaged libMervakANE.so, loaded by its full path from
// a folder of its own, takes the packaged libpiehid.so.1 beside it, and that
// one, with hidapi inside, reaches the node; a key press comes back as a
// status event and a light request goes out as an output report. A node this
// user may not open is reported with the udev rule the package carries. This
// program holds the system's Qt Core (for Qt Test) as well, without an
// application object: the extension keeps to its own Qt and makes none here.
// MERVAK_LINUX_PACKAGE names the package folder; the program runs under
// umockdev-wrapper.
#include "tests/piehid-hidapi/EmulatedKeypads.h"

#include "standins/air/AirStandin.h"

#include <QtTest>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace {

// A keypad's data interface: usage page 0x000C, 32 input and 35 output bytes.
const QByteArray keypadDescriptor =
    QByteArray::fromHex("050C0901A101150026FF007508952009018102952309019102C0");
constexpr uint16_t MV80 = 1089;

// An MV-80 input report as the node hands it out: key column c is byte 2 + c.
QByteArray keyReport(int column, uint8_t bits)
{
    QByteArray report(32, '\0');
    report[2 + column] = char(bits);
    return report;
}

// The HID libraries the process holds, by their real paths.
QStringList heldHidLibraries()
{
    QStringList held;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const QFileInfo file(QString::fromLocal8Bit(info->dlpi_name));
            if (file.fileName().startsWith(QLatin1String("libpiehid.so")))
                static_cast<QStringList*>(data)->append(file.canonicalFilePath());
            return 0;
        },
        &held);
    return held;
}

QStringList errorLines()
{
    QStringList errors;
    for (const AirStandin::StatusEvent& event : AirStandin::events())
        if (event.code == "LogEvent" && event.level.find("Message=ERROR ") == 0)
            errors << QString::fromStdString(event.level);
    return errors;
}

} // namespace

class PackageEmulatedTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString reason = EmulatedKeypads::unavailableReason();
        if (!reason.isEmpty())
            QSKIP(qPrintable("umockdev cannot run: " + reason));
        const QDir package(qEnvironmentVariable("MERVAK_LINUX_PACKAGE"));
        QVERIFY2(package.exists("libMervakANE.so") && package.exists("libpiehid.so.1"),
                 "MERVAK_LINUX_PACKAGE names the package folder");
        QVERIFY(folder.isValid());
        for (const QString& name : package.entryList(QDir::Files))
            QVERIFY(QFile::copy(package.filePath(name), folder.filePath(name)));
        // The log file goes to a data folder of this run.
        QVERIFY(qputenv("XDG_DATA_HOME", folder.filePath("data").toLocal8Bit()));
    }

    void keyAndLightReachThroughBoth()
    {
        EmulatedKeypads keypads;
        const int node = keypads.add(MV80, keypadDescriptor);
        AirStandin::reset();
        AirStandin::ExtensionLoader loader;
        QVERIFY2(loader.load(folder.filePath("libMervakANE.so").toStdString()),
                 loader.errorText().c_str());
        loader.initializeContext();
        QVERIFY(!QCoreApplication::instance());

        loader.call("startService");
        QVERIFY(AirStandin::waitForEvent("StatusEvent", "Status=XK_CONNECTED_80", 5000) >= 0);
        QCOMPARE(heldHidLibraries(),
                 QStringList{QFileInfo(folder.filePath("libpiehid.so.1")).canonicalFilePath()});
        // The lights are reset after connecting: six reports.
        QVERIFY(keypads.waitWritten(node, 6, 5000));

        keypads.input(node, keyReport(0, 0x20));
        QVERIFY(AirStandin::waitForEvent("KeyDownEvent", "KeyIndex=5", 5000) >= 0);

        loader.call("setKeyLEDState", {AirStandin::newUint32(1), AirStandin::newUint32(0),
                                       AirStandin::newUint32(5), AirStandin::newUint32(1)});
        QVERIFY(keypads.waitWritten(node, 7, 5000));
        QByteArray light(36, '\0');
        light[1] = char(181);
        light[2] = 5;
        light[3] = 1;
        QCOMPARE(keypads.written(node).last(), light);

        loader.call("stopService");
        loader.finalizeContext();
        loader.finalizeExtension();
        loader.unload();
        QCOMPARE(errorLines(), QStringList());
    }

    // The keypad's node belongs to root (no udev rule), and the keypad service
    // runs as user nobody: the Error line names the udev rule the package
    // carries, in the extension's own folder.
    void keypadThisUserMayNotOpenNamesThePackagedRule()
    {
        if (geteuid() != 0)
            QSKIP("needs root, to run the service as an unprivileged user");
        const QString rule = folder.filePath("70-mervak-keypads.rules");
        QVERIFY2(QFileInfo(rule).isFile(), "the package carries the udev rule");
        // The folder is root's; the service keeps root's group.
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::ExeOwner | QFile::ReadGroup |
                                                         QFile::ExeGroup | QFile::ReadOther |
                                                         QFile::ExeOther));
        EmulatedKeypads keypads;
        keypads.add(MV80, keypadDescriptor, 0x05F3, EmulatedKeypads::Access::RootOnly);
        AirStandin::reset();
        AirStandin::ExtensionLoader loader;
        QVERIFY2(loader.load(folder.filePath("libMervakANE.so").toStdString()),
                 loader.errorText().c_str());
        loader.initializeContext();

        // Every thread of the process takes the effective user (glibc).
        QCOMPARE(seteuid(65534), 0);
        loader.call("startService");
        const long status = AirStandin::waitForEvent("StatusEvent", "", 5000);
        QCOMPARE(seteuid(0), 0);
        QVERIFY(status >= 0);
        QCOMPARE(AirStandin::events()[std::size_t(status)].level, std::string("Status=XK_ERROR"));

        const QStringList errors = errorLines();
        QCOMPARE(errors.size(), 1);
        const QString before = "Error setting up Mervak device: a Mervak keypad was found, but "
                               "this user may not open it. As root, copy the udev rule ";
        const QString after =
            " into /etc/udev/rules.d/ and run 'udevadm control --reload' and 'udevadm trigger' ";
        const int start = errors[0].indexOf(before);
        QVERIFY2(start > 0 && errors[0].endsWith(after), qPrintable(errors[0]));
        const QString named = errors[0].mid(start + before.size()).chopped(after.size());
        QCOMPARE(QFileInfo(named).canonicalFilePath(), QFileInfo(rule).canonicalFilePath());

        loader.call("stopService");
        loader.finalizeContext();
        loader.finalizeExtension();
        loader.unload();
    }

private:
    QTemporaryDir folder;
};

QTEST_APPLESS_MAIN(PackageEmulatedTest)
#include "tst_PackageEmulated.moc"
