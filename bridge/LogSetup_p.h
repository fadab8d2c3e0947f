// The extension's logging: threshold Info, and every line to the debugger
// output, to the log file in the user's data folder and to the AIR application.
#pragma once

#include "QsLog/QsLog.h"

#include <QString>

// Sets the threshold and, once per process, attaches the three destinations.
// Every call empties the log file, so it holds only the lines written since.
void setUpLogging();

// Sends one log line to the AIR application as a "LogEvent". Runs on the
// writing thread inside the logger's lock, so it never logs itself.
void dispatchLogEvent(const QString& line, QsLogging::LogLevel level);
