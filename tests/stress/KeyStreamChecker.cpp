/*
 * Follows a stream of key events and counts presses, breaks in their sequence and faults. feed()
 * filters and validates each event, then hands it to press() or release(), which share the key
 * believed down and two remembered older keys whose release may still follow.
 */
#include "KeyStreamChecker.h"

#include "standins/piehid/VirtualPieHid.h"

#include <QByteArray>

KeyStreamChecker::KeyStreamChecker(int keys) : keys(keys) {}

QByteArray KeyStreamChecker::reportFor(uint32_t number, int keys)
{
    // The remainder is taken unsigned, so large report numbers can't give a negative key.
    const int key = int(number % uint32_t(keys));
    QByteArray report(VPIE_INPUT_REPORT_LENGTH, '\0');
    vpieBuildKeyReport(VPIE_PRODUCT_MV80, &key, 1, reinterpret_cast<uint8_t*>(report.data()),
                       uint32_t(report.size()));
    return report;
}

void KeyStreamChecker::feed(const QString& code, const QString& level)
{
    const bool down = code == QLatin1String("KeyDownEvent");
    if (!down && code != QLatin1String("KeyUpEvent"))
        return;
    bool ok = false;
    const int key = level.mid(int(sizeof "KeyIndex=") - 1).toInt(&ok);
    if (!level.startsWith(QLatin1String("KeyIndex=")) || !ok || key < 0 || key >= keys) {
        faultList << QStringLiteral("bad key event %1 %2").arg(code, level);
        return;
    }
    down ? press(key) : release(key);
}

void KeyStreamChecker::press(int key)
{
    ++pressCount;
    // Stays -1 before the first press, which therefore counts as a break.
    const int next = lastPress < 0 ? -1 : (lastPress + 1) % keys;
    // With 80 keys, the press of 0 precedes the release of 79, since one report's events come in
    // index order.
    const bool wraps = key == 0 && next == 0 && held == keys - 1;
    heldBeforeBreak = -1;
    if (key == next && (held == -1 || wraps)) {
        heldBeforeWrap = wraps ? held : -1;
    } else {
        ++breakCount;
        heldBeforeWrap = -1;
        if (lastPress >= 0 && held == -1)
            ++dropCount; // the old key had a lower index: released just before this press
        else if (held > key)
            heldBeforeBreak = held; // a drop if the old key's release follows at once
    }
    held = key;
    lastPress = key;
}

void KeyStreamChecker::release(int key)
{
    const int oldKey = heldBeforeBreak;
    // Cleared by any release, so only the event right after the press can count as a drop.
    heldBeforeBreak = -1;
    if (key == heldBeforeWrap) {
        heldBeforeWrap = -1;
    } else if (key == held) {
        held = -1;
    } else if (key == oldKey) {
        ++dropCount; // the old key of the same handler, released beside the new press
    } else if (faultList.size() < 20) {
        faultList
            << QStringLiteral("release of key %1, which is not down (down: %2)").arg(key).arg(held);
    }
}
