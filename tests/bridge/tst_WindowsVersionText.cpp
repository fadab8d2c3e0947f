/*
 * Checks the exact text windowsVersionText returns for a QSysInfo::WinVersion. Qt Test first runs
 * text_data to build the table, then calls text once per row, which fetches its values by column
 * name and compares. The rows from XP to 8 expect a text with the version number; the other five
 * share one fallback.
 */
#include "bridge/OperatingSystemText_p.h"

#include <QtTest>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

Q_DECLARE_METATYPE(QSysInfo::WinVersion)

class WindowsVersionTextTest : public QObject
{
    Q_OBJECT

private slots:
    void text_data()
    {
        QTest::addColumn<QSysInfo::WinVersion>("version");
        QTest::addColumn<QString>("text");
        QTest::newRow("XP") << QSysInfo::WV_XP << "Windows XP (operating system version 5.1)";
        // Version 5.2 covers several products, so the expected text lists them together instead of
        // picking one.
        QTest::newRow("2003") << QSysInfo::WV_2003
                              << "Windows Server 2003, Windows Server 2003 R2, Windows Home "
                                 "Server, Windows XP Professional x64 Edition (operating system "
                                 "version 5.2)";
        QTest::newRow("Vista") << QSysInfo::WV_VISTA
                               << "Windows Vista, Windows Server 2008 (operating system version "
                                  "6.0)";
        QTest::newRow("7") << QSysInfo::WV_WINDOWS7 << "Windows 7 (operating system version 6.1)";
        QTest::newRow("8") << QSysInfo::WV_WINDOWS8 << "Windows 8 (operating system version 6.2)";
        // Expected for releases on both sides of the named range, and for WV_NT_based and WV_None,
        // which stand for no single release.
        const QString unknown = QStringLiteral("Unknown Windows operating system.");
        QTest::newRow("8.1") << QSysInfo::WV_WINDOWS8_1 << unknown;
        QTest::newRow("10") << QSysInfo::WV_WINDOWS10 << unknown;
        QTest::newRow("2000") << QSysInfo::WV_2000 << unknown;
        QTest::newRow("NT based") << QSysInfo::WV_NT_based << unknown;
        QTest::newRow("none") << QSysInfo::WV_None << unknown;
    }

    void text()
    {
        QFETCH(QSysInfo::WinVersion, version);
        QFETCH(QString, text);
        QCOMPARE(windowsVersionText(version), text);
    }
};

QT_WARNING_POP

QTEST_APPLESS_MAIN(WindowsVersionTextTest)
#include "tst_WindowsVersionText.moc"
