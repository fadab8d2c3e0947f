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
// and finds every place where a press is not the successor of the previous
// one (a break). There are two honest kinds:
// - a new connection: the handler starts from all keys up, so the key it had
//   down is never released;
// - reports dropped while the handle closes, the next one decoded by the same
//   handler: the new key's press comes with the release of the old one, the
//   two events of one report side by side in the order of their key indices.
// Each connection may cause one break of the first kind and each closing one
// of the second; anything else is a lost, repeated or reordered key change.
class KeyStreamChecker
{
public:
    explicit KeyStreamChecker(int keys);

    static QByteArray reportFor(uint32_t number, int keys);

    // Feeds one status event; events other than key events are ignored.
    void feed(const QString& code, const QString& level);

    int breaks() const { return breakCount; }
    // Breaks whose old key was released beside the new press.
    int dropBreaks() const { return dropCount; }
    int presses() const { return pressCount; }
    int lastPressed() const { return lastPress; }
    const QStringList& faults() const { return faultList; }

private:
    void press(int key);
    void release(int key);

    int keys;
    int lastPress = -1;
    int held = -1;            // the key down as the application sees it
    int heldBeforeWrap = -1;  // key keys-1, still down after the press of key 0
    int heldBeforeBreak = -1; // the old key, right after a break's press only
    int breakCount = 0;
    int dropCount = 0;
    int pressCount = 0;
    QStringList faultList;
};
