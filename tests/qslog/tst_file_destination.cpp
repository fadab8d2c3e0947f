#include "QsLog/QsLog.h"
#include "QsLog/QsLogDestFile.h"
#include "QsLog/QsLogFile.h"
#include "StderrCapture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegExp>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator keeps its own count (its header does not ship
// with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#  include <malloc.h>
#endif
#if defined(__linux__)
#  include <sys/mman.h>
#  include <sys/mount.h>
#endif
#if defined(Q_OS_WIN)
#  include <windows.h>
#endif
#if defined(Q_OS_UNIX)
#  include <fcntl.h>
#  include <signal.h>
#  include <sys/resource.h>
#  include <sys/socket.h>
#  include <sys/stat.h>
#  include <sys/un.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

using namespace QsLogging;

// Files of the log folder by the suffix after the log's name: "" for the log
// itself, ".1" for backup 1, and so on.
using Files = QMap<QString, QByteArray>;
Q_DECLARE_METATYPE(Files)

namespace {

const QString logName = QStringLiteral("app.log");

void writeFiles(const QString& folder, const Files& files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile file(folder + "/" + logName + it.key());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(it.value());
    }
}

Files readFiles(const QString& folder)
{
    Files files;
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        QFile file(folder + "/" + name);
        files.insert(name.mid(logName.size()),
                     file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<folder>"));
    }
    return files;
}

QByteArray local(const QString& text)
{
    return text.toLocal8Bit();
}

// The system's words for an error, as the reports give them: Windows' text
// for `windowsError` there, the C library's for `posixError` elsewhere.
QByteArray reason(int posixError, int windowsError)
{
#if defined(Q_OS_WIN)
    Q_UNUSED(posixError);
    return local(qt_error_string(windowsError));
#else
    Q_UNUSED(windowsError);
    return local(qt_error_string(posixError));
#endif
}

// Windows' error codes the tests expect (winerror.h).
const int windowsPathNotFound = 3;      // ERROR_PATH_NOT_FOUND
const int windowsSharingViolation = 32; // ERROR_SHARING_VIOLATION

// The report of a file that could not be opened, with its reason.
QByteArray openReport(const QString& path, const QByteArray& why)
{
    return "QsLog: could not open log file " + local(path) + ": " + why;
}

// Bytes the heap holds for live allocations right now; -1 where it cannot tell.
qint64 liveHeapBytes()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#else
    return -1;
#endif
}

// Makes Latin-1 the locale's encoding for its lifetime, so that text which
// reaches the file in the locale's encoding instead of UTF-8 shows.
class Latin1Locale
{
public:
    Latin1Locale() : saved(QTextCodec::codecForLocale())
    {
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    }
    ~Latin1Locale() { QTextCodec::setCodecForLocale(saved); }

private:
    QTextCodec* saved;
};

// Counts the lines it is given, keeping none.
class CountingDestination : public Destination
{
public:
    void write(const QString&, LogLevel) override { ++count; }
    bool isUsable() override { return true; }
    std::atomic<int> count{0};
};

// A small tmpfs mounted for the test's lifetime (Linux, as root only).
class SmallFileSystem
{
public:
    explicit SmallFileSystem(const QString& folder) : folder(folder)
    {
#if defined(__linux__)
        QDir().mkpath(folder);
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=256k") == 0)
            mounted = true;
        else
            error = QString::fromLocal8Bit(std::strerror(errno));
#else
        error = QStringLiteral("no tmpfs on this platform");
#endif
    }
    ~SmallFileSystem()
    {
#if defined(__linux__)
        if (mounted)
            ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
#endif
    }
    bool isMounted() const
    {
        return mounted;
    }
    QString errorText() const
    {
        return error;
    }

    // Fills the file system up with one file.
    static bool fill(const QString& fillerPath)
    {
        QFile filler(fillerPath);
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        return filler.size() > 0;
    }

private:
    QString folder;
    bool mounted = false;
    QString error;
};

#if defined(Q_OS_UNIX)
// Runs `work` in a fork of this process, so that what it does to the process
// (a file size limit, say) stays there, and waits for it. The child's exit
// code; -1 when it was killed or had to be, after `timeoutMs`.
int exitCodeInChild(const std::function<int()>& work, int timeoutMs = 20000)
{
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(work());
    if (child < 0)
        return -1;
    int status = 0;
    if (!QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, timeoutMs)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Files the process writes cannot grow beyond `bytes`, and a write that would
// make one grow fails with EFBIG instead of raising SIGXFSZ.
bool limitFileSize(rlim_t bytes)
{
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return false;
    limit.rlim_cur = bytes;
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}
#endif

#if defined(__linux__)
// The first of `bytes` that is not a whole line as `shape` describes it; empty when none.
QString firstBrokenLine(const QByteArray& bytes, const QRegExp& shape)
{
    if (!bytes.isEmpty() && !bytes.endsWith("\r\n"))
        return "the file ends in the middle of a line: " + QString::fromLatin1(bytes.right(60));
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast();
    for (const QByteArray& line : qAsConst(lines)) {
        if (!shape.exactMatch(QString::fromLatin1(line)))
            return QString::fromLatin1(line);
    }
    return QString();
}
#endif

} // namespace

class FileDestinationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        folder.reset(new QTemporaryDir);
        QVERIFY(folder->isValid());
        path = folder->filePath(logName);
    }
    void cleanup()
    {
        Logger::destroySingleton();
        folder.reset();
    }

    void nullPolicyEmptiesExistingFileAndNeverRotates()
    {
        writeFiles(folder->path(), {{"", "yesterday's lines\r\n"}});
        StderrCapture errors;
        DestinationRef destination = createFileDestination(path, NoRotation, 1, 1);
        QVERIFY(destination->isUsable());
        QCOMPARE(QFileInfo(path).size(), 0);

        destination->write("first line", Info);
        destination->write("second line", Error);
        destination->write("third", Info);
        QCOMPARE(readFiles(folder->path()),
                 Files({{"", "first line\r\nsecond line\r\nthird\r\n"}}));
        QCOMPARE(errors.text(), QByteArray());
    }

    void sizeRotation_data()
    {
        QTest::addColumn<Files>("before");
        QTest::addColumn<qint64>("maxSize");
        QTest::addColumn<int>("maxBackups");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<Files>("after");

        QTest::newRow("appends until the count passes the limit")
            << Files{{"", QByteArray(990, 'a')}} << qint64(1000) << 3
            << QStringList{"0123456789", "X"}
            << Files{{"", "X\r\n"}, {".1", QByteArray(990, 'a') + "0123456789\r\n"}};
        QTest::newRow("counts UTF-8 bytes, not characters")
            << Files{} << qint64(10) << 3 << QStringList{"€€€", "é"}
            << Files{{"", "é\r\n"}, {".1", "€€€\r\n"}};
        QTest::newRow("the first line of a new file is not counted")
            << Files{{"", "old"}} << qint64(4) << 2 << QStringList{"ab", "cd", "ef", "g"}
            << Files{{"", "g\r\n"}, {".1", "ab\r\ncd\r\nef\r\n"}, {".2", "old"}};
        QTest::newRow("no backups: the log is deleted and started empty")
            << Files{{"", "old"}, {".1", "b1"}} << qint64(5) << 0 << QStringList{"abc", "de"}
            << Files{{"", "abc\r\nde\r\n"}, {".1", "b1"}};
        QTest::newRow("zero size: every non-empty line starts a new file")
            << Files{} << qint64(0) << 3 << QStringList{"a", "", "b"}
            << Files{{"", "b\r\n"}, {".1", "a\r\n\r\n"}, {".2", ""}};
        QTest::newRow("a full set drops the oldest backup")
            << Files{{"", "log"}, {".1", "b1"}, {".2", "b2"}, {".3", "b3"}} << qint64(0) << 3
            << QStringList{"x"} << Files{{"", "x\r\n"}, {".1", "log"}, {".2", "b1"}, {".3", "b2"}};

        Files eleven{{"", "log"}};
        Files shifted{{"", "x\r\n"}, {".1", "log"}};
        for (int n = 1; n <= 11; ++n)
            eleven.insert(QString(".%1").arg(n), "b" + QByteArray::number(n));
        for (int n = 2; n <= 10; ++n)
            shifted.insert(QString(".%1").arg(n), "b" + QByteArray::number(n - 1));
        shifted.insert(".11", "b11");
        QTest::newRow("more than ten backups are kept as ten")
            << eleven << qint64(0) << 25 << QStringList{"x"} << shifted;

        QTest::newRow("a gap ends the search")
            << Files{{"", "log"}, {".1", "b1"}, {".3", "b3"}} << qint64(0) << 3 << QStringList{"x"}
            << Files{{"", "x\r\n"}, {".1", "log"}, {".2", "b1"}, {".3", "b3"}};
        QTest::newRow("a negative count keeps backup 1 only")
            << Files{{"", "log"}, {".1", "b1"}, {".2", "b2"}} << qint64(0) << -1
            << QStringList{"x", "y"} << Files{{"", "y\r\n"}, {".1", "x\r\n"}, {".2", "b2"}};
    }
    void sizeRotation()
    {
        QFETCH(Files, before);
        QFETCH(qint64, maxSize);
        QFETCH(int, maxBackups);
        QFETCH(QStringList, lines);
        QFETCH(Files, after);

        writeFiles(folder->path(), before);
        StderrCapture errors;
        const Latin1Locale latin1;
        DestinationRef destination = createFileDestination(path, SizeRotation, maxSize, maxBackups);
        for (const QString& line : lines)
            destination->write(line, Info);
        QVERIFY(destination->isUsable());
        QCOMPARE(readFiles(folder->path()), after);
        QCOMPARE(errors.text(), QByteArray());
    }

    void unopenableFile_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QString>("reportAfterWrite");
        QTest::newRow("null policy") << int(NoRotation) << QString();
        QTest::newRow("size policy") << int(SizeRotation)
                                     << "QsLog: could not rename log PATH to PATH.1"
                                        "QsLog: could not reopen log file PATH: REASON";
    }
    void unopenableFile()
    {
        QFETCH(int, rotation);
        QFETCH(QString, reportAfterWrite);
        path = folder->filePath("missing/" + logName);

        StderrCapture errors;
        DestinationRef destination =
            createFileDestination(path, static_cast<RotationMode>(rotation), 0, 1);
        const QByteArray why = reason(ENOENT, windowsPathNotFound);
        const QByteArray report = openReport(path, why);
        QCOMPARE(errors.text(), report);
        QVERIFY(!destination->isUsable());

        destination->write("lost", Info);
        QCOMPARE(errors.text(),
                 report + local(reportAfterWrite.replace("PATH", path).replace("REASON", why)));
        QVERIFY(!destination->isUsable());
        QVERIFY(!QFileInfo::exists(folder->filePath("missing")));
    }

    void failedDeletionIsReported()
    {
#if defined(_WIN32)
        QSKIP("Windows does not delete a file that is open, so the log cannot be swapped for a "
              "folder");
#endif
        StderrCapture errors;
        DestinationRef destination = createFileDestination(path, SizeRotation, 0, 0);
        // A folder in the log's place can be neither deleted nor opened.
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir(folder->path()).mkdir(logName));

        destination->write("x", Info);
        QCOMPARE(errors.text(), "QsLog: backup delete failed " + local(path) +
                                    "QsLog: could not reopen log file " + local(path) + ": " +
                                    reason(EISDIR, 0));
        QVERIFY(!destination->isUsable());
    }

    void failedLogRenameKeepsWritingAndRetries()
    {
        writeFiles(folder->path(), {{"", "old\r\n"}});
        QVERIFY(QDir(folder->path()).mkdir(logName + ".1"));
        StderrCapture errors;
        DestinationRef destination = createFileDestination(path, SizeRotation, 0, -1);

        destination->write("x", Info);
        const QByteArray report =
            "QsLog: could not rename log " + local(path) + " to " + local(path) + ".1";
        QCOMPARE(errors.text(), report);
        destination->write("y", Info);
        QCOMPARE(errors.text(), report + report);

        QVERIFY(destination->isUsable());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("old\r\nx\r\ny\r\n"));
    }

    void backupThatCannotMoveIsKept()
    {
        writeFiles(folder->path(), {{"", "log\r\n"}, {".1", "b1"}});
        QVERIFY(QDir(folder->path()).mkdir(logName + ".2"));
        StderrCapture errors;
        DestinationRef destination = createFileDestination(path, SizeRotation, 0, 2);

        destination->write("x", Info);
        QCOMPARE(errors.text(), "QsLog: could not rename backup " + local(path) + ".1 to " +
                                    local(path) + ".2" + "QsLog: could not rename log " +
                                    local(path) + " to " + local(path) + ".1");
        const Files files = readFiles(folder->path());
        QCOMPARE(files, Files({{"", "log\r\nx\r\n"}, {".1", "b1"}, {".2", "<folder>"}}));
    }

    // A log file that takes no more bytes: the failure is reported once, the
    // lines are dropped rather than kept in memory, the other destinations
    // get every line, and once the file takes bytes again, writing resumes
    // by itself, the file opened again at most once a second.
    void fullFileSystem_data()
    {
        QTest::addColumn<bool>("tmpfs");
        QTest::newRow("symbolic link to /dev/full") << false;
        QTest::newRow("full tmpfs") << true;
    }
    void fullFileSystem()
    {
#if !defined(__linux__)
        QSKIP("needs /dev/full and tmpfs");
#endif
        QFETCH(bool, tmpfs);
        QScopedPointer<SmallFileSystem> fileSystem;
        const QString filler = folder->filePath("small/filler");
        if (tmpfs) {
            const QString refused = mountSmallFileSystem(fileSystem);
            if (!refused.isEmpty())
                QSKIP(qPrintable(refused));
        } else {
            QVERIFY(QFile::link("/dev/full", path));
        }

        StderrCapture errors;
        auto counter = QSharedPointer<CountingDestination>::create();
        Logger::singleton().attachDestination(createFileDestination(path, NoRotation, 0, 0));
        Logger::singleton().attachDestination(counter);
        if (tmpfs)
            QVERIFY(SmallFileSystem::fill(filler));

        QElapsedTimer sinceFirstFailure;
        sinceFirstFailure.start();
        const std::string padding(150, '-');
        const int failingLines = 20000;
        const qint64 heapBefore = liveHeapBytes();
        for (int i = 0; i < failingLines; ++i)
            QLOG_INFO() << "lost" << i << padding.c_str();
        const qint64 heapAfter = liveHeapBytes();
        QCOMPARE(counter->count.load(), failingLines);
        QCOMPARE(errors.text(), "QsLog: could not write log file " + local(path) + ": " +
                                    QByteArray(std::strerror(ENOSPC)));
        // Held in memory, the lines would take more than 3 MB.
        if (heapBefore >= 0)
            QVERIFY2(heapAfter - heapBefore < 256 * 1024,
                     qPrintable(QString("the heap grew by %1 bytes").arg(heapAfter - heapBefore)));

        // Room again: the link gives way to a plain file, or the filler goes.
        QVERIFY(QFile::remove(tmpfs ? filler : path));
        QVector<qint64> writtenAt;
        QByteArray written;
        QElapsedTimer waiting;
        waiting.start();
        while (written.isEmpty() && waiting.elapsed() < 10000) {
            writtenAt << sinceFirstFailure.elapsed();
            QLOG_INFO() << "again" << writtenAt.size() - 1;
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                written = file.readAll();
            if (written.isEmpty())
                QTest::qWait(10);
        }
        QRegExp shape("INFO  [-0-9T:.]{23} again (\\d+) \r");
        const QList<QByteArray> lines = written.split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY2(shape.exactMatch(QString::fromLatin1(lines[0])), lines[0].constData());
        const int first = shape.cap(1).toInt();
        // Not reopened for each line: nothing reached the file within the
        // first second after the failure.
        QVERIFY2(writtenAt[first] >= 1000, qPrintable(QString::number(writtenAt[first])));
        QLOG_INFO() << "and on";
        QVERIFY(QFile(path).size() > written.size());
        QCOMPARE(counter->count.load(), failingLines + writtenAt.size() + 1);
        QCOMPARE(errors.text(), "QsLog: could not write log file " + local(path) + ": " +
                                    QByteArray(std::strerror(ENOSPC)));
    }

    // A line that only part of fits: a file system that fills up in the
    // middle of it (the log's last page still had room), or a file that
    // reaches the process's size limit. What the file took of the line is
    // cut off again, so no fragment is left for the next line to join, and
    // the report gives the system's reason.
    void lineTheFileDoesNotTakeLeavesNoFragment_data()
    {
        QTest::addColumn<bool>("tmpfs");
        QTest::addColumn<int>("error");
        QTest::newRow("file system fills up") << true << ENOSPC;
#if defined(Q_OS_UNIX)
        QTest::newRow("file size limit") << false << EFBIG;
#endif
    }
    void lineTheFileDoesNotTakeLeavesNoFragment()
    {
#if !defined(__linux__)
        QSKIP("needs tmpfs and a file size limit");
#else
        QFETCH(bool, tmpfs);
        QFETCH(int, error);
        QScopedPointer<SmallFileSystem> fileSystem;
        if (tmpfs) {
            const QString refused = mountSmallFileSystem(fileSystem);
            if (!refused.isEmpty())
                QSKIP(qPrintable(refused));
        }
        const QString filler = folder->filePath("small/filler");
        const QString padding(150, '-');
        const int lines = 40; // 6 kB: more than the room left in either case

        StderrCapture errors;
        const auto writeLines = [&] {
            DestinationRef destination = createFileDestination(path, NoRotation, 0, 0);
            destination->write("first line", Info);
            if (tmpfs && !SmallFileSystem::fill(filler))
                return 2;
            for (int i = 0; i < lines; ++i)
                destination->write(QString("line %1 ").arg(i) + padding, Info);
            return 0;
        };
        if (tmpfs) {
            QCOMPARE(writeLines(), 0);
        } else {
            // 4000 bytes: the 27th line crosses the limit.
            QCOMPARE(exitCodeInChild([&] { return limitFileSize(4000) ? writeLines() : 3; }), 0);
        }

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        const QString broken =
            firstBrokenLine(written, QRegExp("(first line|line \\d+ " + padding + ")\r"));
        QVERIFY2(broken.isEmpty(), qPrintable(broken));
        QVERIFY(written.count('\n') < lines);
        QCOMPARE(errors.text(), "QsLog: could not write log file " + local(path) + ": " +
                                    QByteArray(std::strerror(error)));
#endif
    }

    // Where what the file took of a line cannot be cut off again (here a
    // file sealed against shrinking), the fragment stays, but the next line
    // written starts on a line of its own, and the lines after it as ever.
    void fragmentThatCannotBeCutIsEndedBeforeTheNextLine()
    {
#if !defined(__linux__)
        QSKIP("needs a sealed memory file and a file size limit");
#else
        const QString copy = folder->filePath("copy");
        StderrCapture errors;
        const int code = exitCodeInChild([&copy] {
            const int memory = ::memfd_create("log", MFD_ALLOW_SEALING);
            if (memory < 0 || ::fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK) != 0)
                return 2;
            const QString memoryPath = QString("/proc/self/fd/%1").arg(memory);
            DestinationRef destination = createFileDestination(memoryPath, NoRotation, 0, 0);
            if (!limitFileSize(100))
                return 3;
            for (int i = 0; i < 4; ++i) // 40 bytes each: the third crosses the limit
                destination->write(QString("line %1 ").arg(i) + QString(31, '-'), Info);
            if (!limitFileSize(RLIM_INFINITY))
                return 4;
            // Written once the file is opened again, a second after the failure.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (QFileInfo(memoryPath).size() <= 100) {
                if (std::chrono::steady_clock::now() > deadline)
                    return 5;
                destination->write("after", Info);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // The lines after it start with no line end of their own.
            destination->write("later 1", Info);
            destination->write("later 2", Info);
            return QFile::copy(memoryPath, copy) ? 0 : 6;
        });
        QCOMPARE(code, 0);
        QFile file(copy);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray dashes(31, '-');
        QCOMPARE(file.readAll(), "line 0 " + dashes + "\r\nline 1 " + dashes + "\r\nline 2 " +
                                     dashes.left(13) + "\r\nafter\r\nlater 1\r\nlater 2\r\n");
        QVERIFY2(errors.text().startsWith("QsLog: could not write log file /proc/self/fd/"),
                 errors.text().constData());
#endif
    }

    // Another process appends to the file between a write the file took
    // only part of and the cut: cutting would take that process's bytes, so
    // the fragment stays, and the next line starts on a line of its own.
    void fragmentFollowedByAnotherWritersBytesIsNotCut()
    {
#if !defined(__linux__)
        QSKIP("needs a file size limit");
#else
        static QString sharedPath; // for the hook, a plain function
        sharedPath = path;
        StderrCapture errors;
        const int code = exitCodeInChild([this] {
            using namespace std::chrono;
            DestinationRef destination = createFileDestination(path, NoRotation, 0, 0);
            if (!limitFileSize(100))
                return 2;
            // The other writer has no limit of its own.
            LogFile::setAfterPartialWrite([] {
                limitFileSize(RLIM_INFINITY);
                QFile other(sharedPath);
                if (other.open(QIODevice::WriteOnly | QIODevice::Append))
                    other.write("other\r\n");
                other.close();
                limitFileSize(100);
            });
            for (int i = 0; i < 4; ++i) // 40 bytes each: the third crosses the limit
                destination->write(QString("line %1 ").arg(i) + QString(31, '-'), Info);
            LogFile::setAfterPartialWrite(nullptr);
            if (!limitFileSize(RLIM_INFINITY))
                return 3;
            const qint64 sizeBefore = QFileInfo(path).size();
            const auto deadline = steady_clock::now() + seconds(5);
            while (QFileInfo(path).size() == sizeBefore) {
                if (steady_clock::now() > deadline)
                    return 4;
                destination->write("after", Info);
                std::this_thread::sleep_for(milliseconds(10));
            }
            destination->write("later", Info);
            return 0;
        });
        QCOMPARE(code, 0);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray dashes(31, '-');
        QCOMPARE(file.readAll(), "line 0 " + dashes + "\r\nline 1 " + dashes + "\r\nline 2 " +
                                     dashes.left(13) + "other\r\n\r\nafter\r\nlater\r\n");
        QCOMPARE(errors.text(),
                 "QsLog: could not write log file " + local(path) + ": " + reason(EFBIG, 0));
#endif
    }

    // A terminal whose reader never reads takes no more after a while: the
    // write that would wait fails instead and is reported once, and the
    // writing thread (the application's, maybe) never stops on it.
    void deviceThatTakesNoMoreFailsTheWrite()
    {
#if !defined(__linux__)
        QSKIP("needs a pseudo-terminal");
#else
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const QString terminal = QString::fromLocal8Bit(::ptsname(master));
        StderrCapture errors;
        std::atomic<bool> done{false};
        std::thread writer([&] {
            DestinationRef destination = createFileDestination(terminal, NoRotation, 0, 0);
            for (int i = 0; i < 2000; ++i) // 220 kB, far more than a terminal holds
                destination->write(QString("line %1 ").arg(i) + QString(100, '-'), Info);
            done = true;
        });
        const bool returned = QTest::qWaitFor([&] { return done.load(); }, 10000);
        ::close(master); // a write that waits for the reader fails now
        writer.join();
        QVERIFY2(returned, "a write waited for the terminal's reader");
        QCOMPARE(errors.text(),
                 "QsLog: could not write log file " + local(terminal) + ": " + reason(EAGAIN, 0));
#endif
    }

    // The file cannot be opened again after a failed write (its folder is
    // gone): it is tried again at most once a second, not at every line.
    void failedReopenIsTriedAtMostOnceASecond()
    {
#if !defined(__linux__)
        QSKIP("needs /dev/full");
#else
        const QString gone = folder->filePath("gone");
        QVERIFY(QDir().mkpath(gone));
        path = gone + "/" + logName;
        QVERIFY(QFile::link("/dev/full", path));
        StderrCapture errors;
        DestinationRef destination = createFileDestination(path, NoRotation, 0, 0);
        destination->write("lost", Info); // no space left on the device
        QVERIFY(QDir(gone).removeRecursively());

        const quint64 opensBefore = LogFile::openAttempts();
        QElapsedTimer writing;
        writing.start();
        int lines = 0;
        for (; writing.elapsed() < 2500; ++lines) {
            destination->write("lost", Info);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // A second and two seconds after the failure.
        const quint64 opens = LogFile::openAttempts() - opensBefore;
        QVERIFY2(opens >= 2 && opens <= 3,
                 qPrintable(QString("%1 opens for %2 lines").arg(opens).arg(lines)));
        QVERIFY(!destination->isUsable());
        QCOMPARE(errors.text(),
                 "QsLog: could not write log file " + local(path) + ": " + reason(ENOSPC, 0));
#endif
    }

    // A log file that cannot be opened at the start (its folder is missing,
    // or another program holds it and shares no writing, as a viewer or a
    // backup can) is tried again at most once a second, and takes the lines
    // once it can be opened; the failure is reported once.
    void unopenedFileIsTriedAgain_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QByteArray>("why");
        QTest::newRow("folder missing") << "folder" << reason(ENOENT, windowsPathNotFound);
#if defined(Q_OS_WIN)
        QTest::newRow("held, no writing shared") << "held" << reason(0, windowsSharingViolation);
#endif
    }
    void unopenedFileIsTriedAgain()
    {
        QFETCH(QString, obstacle);
        QFETCH(QByteArray, why);
        std::function<bool()> removeObstacle;
        if (obstacle == "folder") {
            const QString later = folder->filePath("later");
            path = later + "/" + logName;
            removeObstacle = [later] { return QDir().mkpath(later); };
        } else {
#if defined(Q_OS_WIN)
            const HANDLE holder = CreateFileW(
                reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                GENERIC_READ, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                nullptr);
            QVERIFY(holder != INVALID_HANDLE_VALUE);
            removeObstacle = [holder] { return CloseHandle(holder) != 0; };
#endif
        }
        StderrCapture errors;
        QElapsedTimer sinceStart;
        sinceStart.start();
        const quint64 opensBefore = LogFile::openAttempts();
        DestinationRef destination = createFileDestination(path, NoRotation, 0, 0);
        const QByteArray report = openReport(path, why);
        QCOMPARE(errors.text(), report);
        QVERIFY(!destination->isUsable());

        QVector<qint64> writtenAt;
        const auto writeLine = [&] {
            writtenAt.append(sinceStart.elapsed());
            destination->write(QString("line %1").arg(writtenAt.size() - 1), Info);
        };
        while (sinceStart.elapsed() < 200) {
            writeLine();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        QVERIFY(removeObstacle());
        QVERIFY(QTest::qWaitFor(
            [&] {
                writeLine();
                return QFileInfo(path).size() > 0;
            },
            5000));
        const qint64 reachedAt = sinceStart.elapsed();
        writeLine();
        QVERIFY(destination->isUsable());

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.takeLast(), QByteArray());
        const int first = lines[0].mid(5).trimmed().toInt();
        QCOMPARE(lines.size(), writtenAt.size() - first);
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(lines[i], "line " + QByteArray::number(first + i) + "\r");
        // Not tried at each line: none reached the file within a second of the failure.
        QVERIFY2(writtenAt[first] >= 1000, qPrintable(QString::number(writtenAt[first])));
        const quint64 opens = LogFile::openAttempts() - opensBefore;
        QVERIFY2(opens <= quint64(reachedAt / 1000 + 1), qPrintable(QString::number(opens)));
        QCOMPARE(errors.text(), report);
    }

    // A FIFO at the log's path would block the open until a reader comes,
    // and once a reader went away, the next line would kill the process with
    // SIGPIPE; a socket or a folder cannot be a log either. Each is refused
    // at once with the open report. A character device is written to.
    void onlyFilesAndDevicesAreOpened_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("refusal"); // the open report's reason; empty: opened
        const QByteArray notFile = "Not a regular file or a character device";
        QTest::newRow("FIFO without a reader") << "fifo" << notFile;
        QTest::newRow("FIFO with a reader that leaves") << "fifo with reader" << notFile;
        QTest::newRow("socket") << "socket" << notFile;
        QTest::newRow("folder") << "folder" << reason(EISDIR, 0);
        QTest::newRow("character device") << "device" << QByteArray();
    }
    void onlyFilesAndDevicesAreOpened()
    {
#if !defined(Q_OS_UNIX)
        QSKIP("FIFOs, sockets and /dev/null are POSIX things");
#else
        QFETCH(QString, kind);
        QFETCH(QByteArray, refusal);
        const bool usable = refusal.isEmpty();
        const QByteArray name = QFile::encodeName(path);
        int reader = -1;
        int socket = -1;
        if (kind.startsWith("fifo")) {
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
            if (kind == "fifo with reader")
                QVERIFY((reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK)) >= 0);
        } else if (kind == "socket") {
            socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            QVERIFY(size_t(name.size()) < sizeof address.sun_path);
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            QCOMPARE(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            QCOMPARE(::listen(socket, 1), 0);
        } else if (kind == "folder") {
            QVERIFY(QDir(folder->path()).mkdir(logName));
        } else {
            QVERIFY(QFile::link("/dev/null", path));
        }

        StderrCapture errors;
        std::atomic<bool> constructed{false};
        DestinationRef destination;
        std::thread opener([&] {
            destination = createFileDestination(path, NoRotation, 0, 0);
            constructed = true;
        });
        const bool returned = QTest::qWaitFor([&] { return constructed.load(); }, 5000);
        if (!returned) // the opener waits for a reader: let it go
            ::close(::open(name.constData(), O_RDONLY | O_NONBLOCK));
        opener.join();
        QVERIFY2(returned, "the open waited for a reader");

        if (reader >= 0)
            ::close(reader);
        for (int i = 0; i < 3; ++i)
            destination->write("line " + QString::number(i), Info);
        if (socket >= 0)
            ::close(socket);
        QCOMPARE(destination->isUsable(), usable);
        QCOMPARE(errors.text(), usable ? QByteArray() : openReport(path, refusal));
#endif
    }

    // A path longer than Windows' old limit of 260 characters.
    void longPathTakesLines()
    {
        const QString deep = folder->filePath(QString(120, 'a') + "/" + QString(120, 'b'));
        QVERIFY(QDir().mkpath(deep));
        path = deep + "/" + logName;
        QVERIFY(path.size() > 280);
        StderrCapture errors;
        DestinationRef destination = createFileDestination(path, NoRotation, 0, 0);
        destination->write("first", Info);
        destination->write("second", Info);
        QCOMPARE(errors.text(), QByteArray());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("first\r\nsecond\r\n"));
    }

    // Windows' null device, which has no end to append at and nothing to
    // empty, takes the lines.
    void windowsNullDeviceTakesLines()
    {
#if !defined(Q_OS_WIN)
        QSKIP("a Windows device");
#else
        StderrCapture errors;
        DestinationRef destination = createFileDestination("NUL", NoRotation, 0, 0);
        for (int i = 0; i < 3; ++i)
            destination->write("line " + QString::number(i), Info);
        QVERIFY(destination->isUsable());
        QCOMPARE(errors.text(), QByteArray());
#endif
    }

    // The file keeps failing across several reopens (one a second at most):
    // the failure is reported once, and again only after a line was written.
    void failureIsReportedOnceUntilALineIsWritten()
    {
#if !defined(Q_OS_UNIX)
        QSKIP("needs a file size limit");
#else
        // The limit holds for the capture of the standard error stream too:
        // the first line is long enough to leave room for the reports there.
        const QString first = "kept 1 " + QString(400, '-');
        StderrCapture errors;
        const int code = exitCodeInChild([this, &first] {
            using namespace std::chrono;
            DestinationRef destination = createFileDestination(path, NoRotation, 0, 0);
            destination->write(first, Info);
            if (!limitFileSize(rlim_t(QFileInfo(path).size())))
                return 2;
            // Long enough for two reopens, each of which fails again.
            const auto failingUntil = steady_clock::now() + milliseconds(2500);
            for (int i = 0; steady_clock::now() < failingUntil; ++i) {
                destination->write("lost " + QString::number(i), Info);
                std::this_thread::sleep_for(milliseconds(20));
            }
            if (!limitFileSize(RLIM_INFINITY))
                return 3;
            const qint64 sizeBefore = QFileInfo(path).size();
            const auto deadline = steady_clock::now() + seconds(5);
            while (QFileInfo(path).size() == sizeBefore) {
                if (steady_clock::now() > deadline)
                    return 4;
                destination->write("kept 2", Info);
                std::this_thread::sleep_for(milliseconds(10));
            }
            if (!limitFileSize(rlim_t(QFileInfo(path).size())))
                return 5;
            destination->write("lost again", Info);
            destination->write("lost again", Info);
            return 0;
        });
        QCOMPARE(code, 0);
        const QByteArray report = "QsLog: could not write log file " + local(path) + ": " +
                                  QByteArray(std::strerror(EFBIG));
        QCOMPARE(errors.text(), report + report);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), first.toLatin1() + "\r\nkept 2\r\n");
#endif
    }

    // Two writers of one file, as two processes sharing the log: the later
    // start empties the file, and from then on the lines of both survive
    // whole, with no hole where the earlier writer had reached.
    void twoWritersShareTheFile()
    {
        DestinationRef earlier = createFileDestination(path, NoRotation, 0, 0);
        earlier->write("earlier 1", Info);
        earlier->write("earlier 2", Info);
        DestinationRef later = createFileDestination(path, NoRotation, 0, 0);
        earlier->write("earlier 3", Info);
        later->write("later 1", Info);
        earlier->write("earlier 4", Info);
        QCOMPARE(readFiles(folder->path()), Files({{"", "earlier 3\r\nlater 1\r\nearlier 4\r\n"}}));

        // At once, with no lock between them: each line is one write.
        static const int linesEach = 2000;
        std::vector<std::thread> writers;
        const QVector<QPair<QString, DestinationRef>> named{{"earlier", earlier}, {"later", later}};
        for (const auto& writer : named) {
            writers.emplace_back([writer] {
                for (int i = 0; i < linesEach; ++i)
                    writer.second->write(
                        QString("%1 %2 ").arg(writer.first).arg(i) + QString(100, '-'), Info);
            });
        }
        for (auto& writer : writers)
            writer.join();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.takeLast(), QByteArray());
        QCOMPARE(lines.size(), 3 + 2 * linesEach);
        QMap<QByteArray, int> next;
        for (const QByteArray& line : lines.mid(3)) {
            const QList<QByteArray> fields = line.split(' ');
            QVERIFY2(fields.size() == 3 && fields[2] == QByteArray(100, '-') + "\r",
                     line.constData());
            QCOMPARE(fields[1].toInt(), next[fields[0]]++);
        }
        QCOMPARE(next.size(), 2);
    }

    // Two applications on one log file, as two processes writing as fast as
    // they can: the second empties the file at its start, which is the only
    // thing that removes lines of the first; from then on the lines of both
    // are whole and none is lost, and no hole of NUL bytes is left where the
    // first had reached before the file was emptied.
    void twoProcessesShareTheFile()
    {
        QString writer = QCoreApplication::applicationDirPath() + "/qslog_log_writer";
#if defined(Q_OS_WIN)
        writer += ".exe";
#endif
        QVERIFY2(QFileInfo::exists(writer), qPrintable(writer));
        const QString stop = folder->filePath("stop");
        const auto grownBy = [this](qint64 from, qint64 bytes) {
            return QTest::qWaitFor([&] { return QFileInfo(path).size() > from + bytes; }, 30000);
        };
        QProcess first;
        first.start(writer, {path, "A", "0", stop});
        QVERIFY(first.waitForStarted());
        QVERIFY(grownBy(0, 20000));
        QProcess second; // starts while the first is writing
        const int secondCount = 3000;
        second.start(writer, {path, "B", QString::number(secondCount)});
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(grownBy(QFileInfo(path).size(), 20000)); // the first goes on alone
        QFile stopFile(stop);
        QVERIFY(stopFile.open(QIODevice::WriteOnly));
        stopFile.close();
        QVERIFY(first.waitForFinished(60000));
        QCOMPARE(first.exitCode(), 0);
        const int firstCount = first.readAllStandardOutput().trimmed().toInt();

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.count('\0'), 0);
        QList<QByteArray> lines = bytes.split('\n');
        QCOMPARE(lines.takeLast(), QByteArray());
        QRegExp shape("([AB]) (\\d+) -{100}\r");
        QMap<QString, QVector<int>> numbers;
        int firstAfterSecond = 0; // lines of the first after the second's first line
        for (const QByteArray& line : qAsConst(lines)) {
            QVERIFY2(shape.exactMatch(QString::fromLatin1(line)), line.constData());
            numbers[shape.cap(1)].append(shape.cap(2).toInt());
            if (shape.cap(1) == "A" && numbers.contains("B"))
                ++firstAfterSecond;
        }
        QVector<int> allOfSecond(secondCount);
        std::iota(allOfSecond.begin(), allOfSecond.end(), 0);
        QCOMPARE(numbers.value("B"), allOfSecond);
        // The first's lines from where the second emptied the file to its last, none missing.
        const QVector<int> ofFirst = numbers.value("A");
        QVERIFY(firstAfterSecond > 0);
        QCOMPARE(ofFirst.last(), firstCount - 1);
        for (int i = 1; i < ofFirst.size(); ++i)
            QCOMPARE(ofFirst[i], ofFirst[i - 1] + 1);
    }

    void fourThreadsWriteWholeLines()
    {
        Logger::singleton().attachDestination(createFileDestination(path, NoRotation, 0, 0));
        const int threadCount = 4;
        const int linesPerThread = 500;
        const std::string padding(120, '-');
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([t, &padding] {
                for (int i = 0; i < linesPerThread; ++i)
                    QLOG_INFO() << "thread" << t << "line" << i << padding.c_str();
            });
        }
        for (auto& thread : threads)
            thread.join();

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.takeLast(), QByteArray());
        QCOMPARE(lines.size(), threadCount * linesPerThread);

        QRegExp shape(
            "INFO  \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} thread (\\d) line (\\d+) " +
            QString::fromStdString(padding) + " \r");
        QVector<int> next(threadCount, 0);
        for (const QByteArray& line : qAsConst(lines)) {
            QVERIFY2(shape.exactMatch(QString::fromUtf8(line)), line.constData());
            int& expected = next[shape.cap(1).toInt()];
            QCOMPARE(shape.cap(2).toInt(), expected);
            ++expected;
        }
        QCOMPARE(next, QVector<int>(threadCount, linesPerThread));
    }

private:
    // Mounts a small tmpfs in the folder and puts the log's path in it; empty
    // when done, else why not.
    QString mountSmallFileSystem(QScopedPointer<SmallFileSystem>& fileSystem)
    {
        fileSystem.reset(new SmallFileSystem(folder->filePath("small")));
        if (!fileSystem->isMounted())
            return "cannot mount a tmpfs here (needs root with CAP_SYS_ADMIN): " +
                   fileSystem->errorText();
        path = folder->filePath("small/" + logName);
        return QString();
    }

    QScopedPointer<QTemporaryDir> folder;
    QString path;
};

QTEST_GUILESS_MAIN(FileDestinationTest)
#include "tst_file_destination.moc"
