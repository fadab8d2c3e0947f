// Another process on the same log file, for the file destination's test of
// two applications sharing one log:
//   qslog_log_writer PATH TAG COUNT [STOP]
// opens PATH as the extension does at its start (emptying it), writes lines
// "TAG n ---...", n from 0, as fast as it can: COUNT of them, or, given STOP,
// at least COUNT and then on until the file STOP exists. Prints the number of
// lines written.
#include "QsLog/QsLogDestFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4 && arguments.size() != 5) {
        std::fprintf(stderr, "usage: qslog_log_writer PATH TAG COUNT [STOP]\n");
        return 2;
    }
    const QString tag = arguments[2];
    const int count = arguments[3].toInt();
    const QString stop = arguments.size() == 5 ? arguments[4] : QString();
    const QString padding(100, QLatin1Char('-'));

    QsLogging::DestinationRef destination =
        QsLogging::createFileDestination(arguments[1], QsLogging::NoRotation, 0, 0);
    if (!destination->isUsable())
        return 1;
    int written = 0;
    const auto stopped = [&] {
        if (written < count)
            return false;
        return stop.isEmpty() || (written % 20 == 0 && QFileInfo::exists(stop));
    };
    while (!stopped()) {
        destination->write(QStringLiteral("%1 %2 ").arg(tag).arg(written) + padding,
                           QsLogging::Info);
        ++written;
    }
    std::printf("%d\n", written);
    return 0;
}
