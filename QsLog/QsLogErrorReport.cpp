/*
 * Sends file trouble reports to stderr as raw bytes.
 */
#include "QsLog/QsLogErrorReport_p.h"

#include <QByteArray>

#include <cstdio>

namespace QsLogging {

void reportFileError(const QByteArray& text)
{
    // No format string is involved, so percent signs in a path stay literal.
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
}

} // namespace QsLogging
