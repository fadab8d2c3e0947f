#include "QsLog/QsLogDestFile.h"

#include "QsLog/QsLogErrorReport.h"
#include "QsLog/QsLogRotation.h"

#include <QTextCodec>

namespace QsLogging {

// Line ends are written as CR LF on every platform, so the file is opened in
// binary mode and the pair is written explicitly.
static const char lineEnd[] = "\r\n";

FileDestination::FileDestination(const QString& filePath, RotationStrategyRef rotationStrategy)
    : rotation(std::move(rotationStrategy))
{
    file.setFileName(filePath);
    if (!openFile())
        reportFileError("QsLog: could not open log file " + filePath.toLocal8Bit());
    attachStream();
    rotation->fileOpened(file);
}

FileDestination::~FileDestination()
{
    rotation.reset();
    stream.setDevice(nullptr); // flushes
    file.close();
}

bool FileDestination::openFile()
{
    return file.open(QIODevice::WriteOnly | rotation->openModeFlag());
}

void FileDestination::attachStream()
{
    stream.setDevice(&file);
    stream.setCodec(QTextCodec::codecForName("UTF-8"));
}

void FileDestination::write(const QString& message, LogLevel)
{
    rotation->countMessage(message);
    if (rotation->isRotationDue()) {
        stream.setDevice(nullptr);
        file.close();
        rotation->rotateFiles();
        if (!openFile())
            reportFileError("QsLog: could not reopen log file " + file.fileName().toLocal8Bit());
        rotation->fileOpened(file);
        attachStream();
    }
    // A file that could not be opened takes no lines until a rotation reopens it.
    if (!file.isOpen())
        return;
    stream << message << lineEnd;
    stream.flush();
}

bool FileDestination::isUsable()
{
    return file.isOpen();
}

} // namespace QsLogging
