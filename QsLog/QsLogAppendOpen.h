#pragma once

#include <QFile>

namespace QsLogging {

// Opens the file named by `file` (created when missing) so that every write
// lands at its end, also while another process writes the same file: O_APPEND
// on POSIX systems, an append-only handle on Windows, where Qt's own Append
// only moves to the end once, when the file is opened. `mode` carries no
// Append flag of its own.
bool openAppending(QFile& file, QIODevice::OpenMode mode);

} // namespace QsLogging
