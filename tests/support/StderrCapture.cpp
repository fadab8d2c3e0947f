/*
 * Redirects at descriptor level, so writes that bypass stdio are caught too.
 */
#include "StderrCapture.h"

#include <QFile>

#include <cstdio>
#include <unistd.h>

StderrCapture::StderrCapture()
{
    if (!file.open())
        qFatal("cannot create the capture file for the standard error stream");
    std::fflush(stderr);
    savedDescriptor = ::dup(2);
    ::dup2(file.handle(), 2);
}

StderrCapture::~StderrCapture()
{
    std::fflush(stderr);
    ::dup2(savedDescriptor, 2);
    ::close(savedDescriptor);
}

QByteArray StderrCapture::text()
{
    std::fflush(stderr);
    // Opened anew for a file position of its own: the position of file.handle() is shared with
    // descriptor 2, and reading would move it.
    QFile reader(file.fileName());
    return reader.open(QIODevice::ReadOnly) ? reader.readAll() : QByteArray();
}
