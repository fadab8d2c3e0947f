#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

// Redirects file descriptor 2 into a temporary file for its lifetime, so a
// test can read back exactly what was written to the standard error stream.
class StderrCapture
{
public:
    StderrCapture()
    {
        if (!file.open())
            qFatal("cannot create the capture file for the standard error stream");
        std::fflush(stderr);
        savedDescriptor = ::dup(2);
        ::dup2(file.handle(), 2);
    }

    ~StderrCapture()
    {
        std::fflush(stderr);
        ::dup2(savedDescriptor, 2);
        ::close(savedDescriptor);
    }

    QByteArray text()
    {
        std::fflush(stderr);
        QFile reader(file.fileName());
        reader.open(QIODevice::ReadOnly);
        return reader.readAll();
    }

    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

private:
    QTemporaryFile file;
    int savedDescriptor = -1;
};
