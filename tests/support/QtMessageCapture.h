#pragma once

#include <QMutex>
#include <QRegExp>
#include <QtGlobal>

// For its lifetime, takes the Qt messages (qWarning(), qCritical() ...) of one
// type that match a pattern as a whole, from whichever thread sent them, out
// of the test's output and counts them; every other message goes on as
// before. QTest::ignoreMessage does the same for one message, but takes a
// pattern only as a QRegularExpression, which the static Qt of the packages
// leaves out.
class QtMessageCapture
{
public:
    QtMessageCapture(QtMsgType type, const QRegExp& pattern);
    ~QtMessageCapture();
    QtMessageCapture(const QtMessageCapture&) = delete;
    QtMessageCapture& operator=(const QtMessageCapture&) = delete;

    // The messages taken so far.
    int count() const;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

    const QtMsgType type;
    QRegExp pattern;
    int taken = 0;
    mutable QMutex mutex;
    QtMessageHandler previous = nullptr;
};
