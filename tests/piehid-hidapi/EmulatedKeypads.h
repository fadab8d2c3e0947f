// Keypads on emulated hidraw nodes: umockdev's test bed with a sysfs tree and
// udev data per node (vendor, product id, interface, report descriptor) and a
// handler that plays the node's part for reads, writes and ioctls, so that the
// real hidapi finds, opens, reads and writes them. The program must run under
// umockdev-wrapper (its LD_PRELOAD library).
//
// What umockdev cannot do, and how this stands in for it:
// - It carries no poll() of an emulated node: a poll waits on the terminal
//   that umockdev stands in for the node. The emulation keeps one byte in that
//   terminal for each report waiting to be read (and one once the node is
//   unplugged), so the poll is readable exactly while a read would not wait,
//   and an idle node blocks a poll in the kernel as a real one does: no
//   answer, no wake-up until a report, an unplugging or the reader's own wake.
// - Unplugging renames the node's USB device folder in sysfs (removing and
//   adding devices trips umockdev's assertions), and every read and write on
//   the node fails with ENODEV from then on; plugBack() renames it back.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

class EmulatedKeypads
{
public:
    EmulatedKeypads();
    ~EmulatedKeypads();
    EmulatedKeypads(const EmulatedKeypads&) = delete;
    EmulatedKeypads& operator=(const EmulatedKeypads&) = delete;

    // Empty when the emulation runs here; otherwise why it cannot.
    static QString unavailableReason();

    enum class Access
    {
        Emulated, // reads, writes and ioctls answered as a keypad does
        RootOnly  // a node only root may open (there is no udev rule)
    };

    // Adds a hidraw node for one USB interface and returns its number (the N
    // of /dev/hidrawN).
    int add(uint16_t productId, const QByteArray& descriptor, uint16_t vendorId = 0x05F3,
            Access access = Access::Emulated);
    QString devicePath(int node) const;

    // One input report as the node hands it out (without an id byte for a
    // descriptor without numbered reports).
    void input(int node, const QByteArray& report);
    // Output reports written to the node, byte for byte.
    QList<QByteArray> written(int node) const;
    bool waitWritten(int node, int count, int timeoutMs) const;
    // Waits until the node was opened `count` times. (umockdev tells of a
    // close only lazily; the tests count their own descriptors instead.)
    bool waitOpens(int node, int count, int timeoutMs) const;

    void unplug(int node);
    void plugBack(int node);
    // Takes every node of this object out of the enumeration.
    void unplugAll();

    struct State; // defined in EmulatedKeypads.cpp, where umockdev's handlers reach it

private:
    std::unique_ptr<State> d;
};
