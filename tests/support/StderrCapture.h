#pragma once

#include <QByteArray>
#include <QTemporaryFile>

// Redirects file descriptor 2 into a temporary file for its lifetime, so that
// a test reads back byte for byte what went to the standard error stream.
class StderrCapture
{
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Everything written so far.
    QByteArray text();

private:
    QTemporaryFile file;
    int savedDescriptor = -1;
};
