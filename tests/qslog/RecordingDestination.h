#pragma once

#include "QsLog/QsLogDest.h"

#include <QSharedPointer>
#include <QString>
#include <QVector>

// Keeps every line it is given; written to only under the logger's lock.
class RecordingDestination : public QsLogging::Destination
{
public:
    struct Line
    {
        QString text;
        QsLogging::LogLevel level;
    };

    void write(const QString& message, QsLogging::LogLevel level) override
    {
        lines.push_back({message, level});
    }
    bool isUsable() override { return true; }

    QVector<Line> lines;
};
