/*
 * Selects the form of the assertion report at compile time through QT_NO_DEBUG.
 */
#include "QsLog/QsLogAssert_p.h"

#include <QtGlobal>

namespace QsLogging {

// The same for every caller, while the line number comes from where the macro is used.
static const char assertionSource[] = "QsLog/QsLog";

void reportFailedAssertion(const char* expression, int line)
{
#ifdef QT_NO_DEBUG
    QMessageLogger(assertionSource, line, nullptr)
        .critical("ASSERT: \"%s\" in file %s, line %d", expression, assertionSource, line);
#else
    qt_assert(expression, assertionSource, line);
#endif
}

} // namespace QsLogging
