#pragma once

namespace QsLogging {

// Reports a failed assertion of the logging library through Qt's assertion
// report, naming the source "QsLog/QsLog". Debug builds stop there, as
// Q_ASSERT does; release builds report the same text as a critical message
// and carry on, so the caller's fallback takes over.
void reportFailedAssertion(const char* expression, int line);

} // namespace QsLogging

#define QSLOG_ASSERT_FAILED(expression) ::QsLogging::reportFailedAssertion(expression, __LINE__)
