#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// Input reports for the stress tests: report n holds exactly one key down,
// key n mod `keys`. Delivered in order, each report after the first gives a
// release of the previous key and a press of the next; a new connection starts
// from all keys up, so its first report gives a press alone.
//
// The checker reads the key events in the order they reached the application
// and finds every place where the press is not the successor of the previous
// one. Each new connection may cause one such break (the reports the closed
// handle still held are gone); any other break is a lost, repeated or
// reordered key change.
class KeyStreamChecker
{
public:
    explicit KeyStreamChecker(int keys);

    static QByteArray reportFor(uint32_t number, int keys);

    // Feeds one status event; events other than key events are ignored.
    void feed(const QString& code, const QString& level);

    int breaks() const { return breakCount; }
    int presses() const { return pressCount; }
    int lastPressed() const { return lastPress; }
    const QStringList& faults() const { return faultList; }

private:
    void press(int key);
    void release(int key);

    int keys;
    int lastPress = -1;
    int held = -1;               // the key down as the application sees it
    int heldBeforeWrap = -1;     // key keys-1, still down after the press of key 0
    int breakCount = 0;
    int pressCount = 0;
    QStringList faultList;
};
