/*
 * Holds the out-of-line virtual destructor shared by all destination kinds.
 */
#include "QsLog/QsLogDest.h"

namespace QsLogging {

Destination::~Destination() = default;

} // namespace QsLogging
