#pragma once

#include <QString>
#include <QStringList>

// Every log line, from whichever thread wrote it, as the level name and the
// message (the timestamp left out): "INFO  Closing Mervak device... ".
class LogRecorder
{
public:
    // Attaches the recorder to the logger once per process.
    static void attach();
    static void clear();
    static QStringList messages();
};
