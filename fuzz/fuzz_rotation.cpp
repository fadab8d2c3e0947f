// Size rotation of the log file under arbitrary sizes, backup counts, lines and
// backups left over from earlier runs. Checked after every line:
// - the log file holds exactly the lines written since the last rotation,
//   each followed by CR LF (nothing lost from the newest file);
// - backups 1, 2, ... hold the files of the latest rotations, newest first, as
//   many as the backup count allows (a negative count keeps one, zero none);
// - a backup above the allowed count is never made, and one left over from
//   before is never changed.
#include "FuzzInput.h"

#include "QsLog/QsLogDestFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>

namespace {

constexpr int HighestBackupSeeded = 12; // two beyond the highest a rotation makes
constexpr int MaxLines = 64;

[[noreturn]] void fail(const char* what, int detail)
{
    std::fprintf(stderr, "rotation check failed: %s (%d)\n", what, detail);
    std::abort();
}

QByteArray contentsOf(const QString& path, bool* exists)
{
    QFile file(path);
    *exists = file.open(QIODevice::ReadOnly);
    return *exists ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fail("could not seed a file", 0);
}

QString backupPath(const QString& log, int number)
{
    return log + QLatin1Char('.') + QString::number(number);
}

// One line of up to 255 characters, each one to four bytes in UTF-8.
QString lineFrom(FuzzInput& in)
{
    const unsigned length = in.byte();
    const unsigned alphabet = in.pick(5);
    QString line;
    for (unsigned i = 0; i < length; ++i) {
        switch (alphabet == 4 ? in.pick(4) : alphabet) {
        case 0:
            line += QChar(u'a' + i % 26);
            break;
        case 1:
            line += QChar(0x00E9); // two bytes
            break;
        case 2:
            line += QChar(0x20AC); // three bytes
            break;
        default:
            line += QString::fromUcs4(U"\U0001F600", 1); // four bytes, a surrogate pair
            break;
        }
    }
    return line;
}

struct Folder
{
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/fuzz_rotation-XXXXXX")};

    void empty()
    {
        QDir d(dir.path());
        for (const QString& name : d.entryList(QDir::Files | QDir::Hidden | QDir::System))
            d.remove(name);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Folder folder;
    folder.empty();
    FuzzInput in(data, size);
    const QString log = folder.dir.filePath(QStringLiteral("fuzz.log"));

    qint64 maxSize = 0;
    switch (in.pick(4)) {
    case 0:
        maxSize = -qint64(in.byte());
        break;
    case 1:
        maxSize = in.byte();
        break;
    case 2:
        maxSize = in.u16() % 4096;
        break;
    default:
        maxSize = in.u16();
        break;
    }
    const int maxBackups = int(in.pick(29)) - 3; // -3 to 25
    const int allowed = maxBackups > 0 ? qMin(maxBackups, 10) : (maxBackups < 0 ? 1 : 0);

    // Backups and a log file left over from an earlier run.
    const unsigned seeded = in.u16();
    std::map<int, QByteArray> leftOver;
    for (int n = 1; n <= HighestBackupSeeded; ++n) {
        if (seeded & (1u << (n - 1))) {
            leftOver[n] = "left over " + QByteArray::number(n) + "\r\n";
            writeFile(backupPath(log, n), leftOver[n]);
        }
    }
    QByteArray current;
    switch (in.pick(3)) {
    case 0:
        break;
    case 1:
        writeFile(log, current);
        break;
    default:
        current = QByteArray(in.u16() % 3000, 'x');
        writeFile(log, current);
        break;
    }

    std::deque<QByteArray> rotated; // newest first
    qint64 counted = current.size();
    {
        QsLogging::DestinationRef destination =
            QsLogging::createFileDestination(log, QsLogging::SizeRotation, maxSize, maxBackups);
        if (!destination->isUsable())
            fail("log file not opened", 0);

        for (int written = 0; written < MaxLines && !in.atEnd(); ++written) {
            const QString line = lineFrom(in);
            const QByteArray utf8 = line.toUtf8();
            counted += utf8.size();
            const bool rotation = counted > maxSize;
            if (rotation) {
                if (allowed > 0) {
                    rotated.push_front(current);
                    if (int(rotated.size()) > allowed)
                        rotated.pop_back();
                }
                current.clear();
                counted = 0; // the fresh file is empty; this line is not counted
            }
            current += utf8 + "\r\n";

            destination->write(line, QsLogging::Info);

            bool exists = false;
            if (contentsOf(log, &exists) != current || !exists)
                fail("log file does not hold the lines since the last rotation", written);
            if (!destination->isUsable())
                fail("log file closed", written);
            if (!rotation)
                continue;
            for (int n = 1; n <= int(rotated.size()); ++n) {
                if (contentsOf(backupPath(log, n), &exists) != rotated[size_t(n - 1)] || !exists)
                    fail("backup does not hold the file of that rotation", n);
            }
            for (int n = allowed + 1; n <= HighestBackupSeeded + 1; ++n) {
                const QByteArray now = contentsOf(backupPath(log, n), &exists);
                const auto before = leftOver.find(n);
                if (before == leftOver.end() ? exists : (!exists || now != before->second))
                    fail("backup beyond the allowed count made or changed", n);
            }
        }
    }
    return 0;
}
