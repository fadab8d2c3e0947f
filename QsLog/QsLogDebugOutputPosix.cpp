#include "QsLog/QsLogDebugOutput_p.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace QsLogging {

void writeDebugOutputLine(const QString& line)
{
    // One write for the line and its line feed, so nothing comes between them.
    const QByteArray text = line.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
}

} // namespace QsLogging
