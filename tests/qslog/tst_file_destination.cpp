#include "QsLog/QsLog.h"
#include "QsLog/QsLogDestFile.h"
#include "StderrCapture.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegExp>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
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
                                        "QsLog: could not reopen log file PATH";
    }
    void unopenableFile()
    {
        QFETCH(int, rotation);
        QFETCH(QString, reportAfterWrite);
        path = folder->filePath("missing/" + logName);

        StderrCapture errors;
        DestinationRef destination =
            createFileDestination(path, static_cast<RotationMode>(rotation), 0, 1);
        const QByteArray openReport = "QsLog: could not open log file " + local(path);
        QCOMPARE(errors.text(), openReport);
        QVERIFY(!destination->isUsable());

        destination->write("lost", Info);
        QCOMPARE(errors.text(), openReport + local(reportAfterWrite.replace("PATH", path)));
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
                                    "QsLog: could not reopen log file " + local(path));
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
    // written starts on a line of its own.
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
            return QFile::copy(memoryPath, copy) ? 0 : 6;
        });
        QCOMPARE(code, 0);
        QFile file(copy);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray dashes(31, '-');
        QCOMPARE(file.readAll(), "line 0 " + dashes + "\r\nline 1 " + dashes + "\r\nline 2 " +
                                     dashes.left(13) + "\r\nafter\r\n");
        QVERIFY2(errors.text().startsWith("QsLog: could not write log file /proc/self/fd/"),
                 errors.text().constData());
#endif
    }

    // A FIFO at the log's path would block the open until a reader comes,
    // and once a reader went away, the next line would kill the process with
    // SIGPIPE; a socket or a folder cannot be a log either. Each is refused
    // at once with the open report. A character device is written to.
    void onlyFilesAndDevicesAreOpened_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("usable");
        QTest::newRow("FIFO without a reader") << "fifo" << false;
        QTest::newRow("FIFO with a reader that leaves") << "fifo with reader" << false;
        QTest::newRow("socket") << "socket" << false;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("character device") << "device" << true;
    }
    void onlyFilesAndDevicesAreOpened()
    {
#if !defined(Q_OS_UNIX)
        QSKIP("FIFOs, sockets and /dev/null are POSIX things");
#else
        QFETCH(QString, kind);
        QFETCH(bool, usable);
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
        QCOMPARE(errors.text(),
                 usable ? QByteArray() : "QsLog: could not open log file " + local(path));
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

#ifdef Q_OS_WIN
        QSKIP("Qt 5 on Windows appends by looking up the end before each line, which two "
              "writers at the very same instant can still both find");
#endif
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
