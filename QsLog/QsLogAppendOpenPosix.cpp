#include "QsLog/QsLogAppendOpen.h"

namespace QsLogging {

// Qt opens with O_APPEND: the system puts each write at the end of the file.
bool openAppending(QFile& file, QIODevice::OpenMode mode)
{
    return file.open(mode | QIODevice::Append);
}

} // namespace QsLogging
