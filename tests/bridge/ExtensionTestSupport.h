// Shared by the end-to-end tests of the extension: reading its log events and
// log file, and the texts of its start banner.
#pragma once

#include "standins/air/AirStandin.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace ExtensionTest {

// The log file the extension keeps: in the data folder Qt gives its
// organisation and application (below XDG_DATA_HOME where that is used).
QString logFilePath();
// The whole log file, or an empty text when it does not exist.
QByteArray logFileContents();

// Log lines the extension sent as "LogEvent" events from position `from` on
// (the text after "Message="), with the contexts they were sent to.
QStringList logEventLines(std::size_t from = 0, QList<FREContext>* contexts = nullptr);
// The message texts of log lines (LogLine::message of each).
QStringList messagesOf(const QStringList& lines);
// Waits until a "LogEvent" whose message is `message` arrives at `from` or
// later; returns its position or -1.
long waitForLogMessage(const QString& message, int timeoutMs, std::size_t from = 0);

// The four banner messages of a start, each with its trailing space.
QStringList bannerMessages();

// Threads of this process right now (0 where the platform cannot tell).
int threadCount();

} // namespace ExtensionTest
