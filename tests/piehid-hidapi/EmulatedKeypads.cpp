#include <umockdev.h>

#include "tests/piehid-hidapi/EmulatedKeypads.h"

#include <QDir>

#include <fcntl.h>
#include <ftw.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::string testbedFolder;

int removeEntry(const char* path, const struct stat*, int, FTW*)
{
    return ::remove(path);
}

// The test bed's folder (some 2 MB in /tmp) goes with the program; the object
// itself is kept, as handlers and reads may still be under way.
void removeTestbedFolder()
{
    if (!testbedFolder.empty())
        ::nftw(testbedFolder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// One test bed for the whole program: umockdev's preload library reads its
// folder from the environment.
UMockdevTestbed* testbed()
{
    static UMockdevTestbed* const bed = [] {
        UMockdevTestbed* created = umockdev_testbed_new();
        gchar* root = umockdev_testbed_get_root_dir(created);
        testbedFolder = root;
        g_free(root);
        std::atexit(removeTestbedFolder);
        return created;
    }();
    return bed;
}

// Counts across all EmulatedKeypads objects, since they share one test bed: a second object in the
// same program goes on with the next number and does not collide with the nodes of the first. It
// has no lock, so calls of add() must not overlap.
int nextNode = 0;

struct PendingRead
{
    UMockdevIoctlClient* client;
};

} // namespace

struct EmulatedKeypads::State
{
    struct Node
    {
        State* owner = nullptr;
        int number = 0;
        QString usbFolder; // the node's USB device in the test bed's sysfs
        QByteArray descriptor;
        UMockdevIoctlBase* handler = nullptr;
        std::deque<QByteArray> inputs;
        std::vector<PendingRead> reads;
        QList<QByteArray> written;
        int opens = 0;
        bool gone = false;
        int terminal = -1;  // the stand-in terminal's other end, umockdev's
        int readiness = -1; // this side's own descriptor of the stand-in terminal
    };

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::map<int, std::unique_ptr<Node>> nodes;

    // Call with the mutex held. A report longer than the caller's buffer is cut to fit: 32 bytes
    // into a buffer of 64 return 32, into one of 16 return 16. Empty data makes the read return 0,
    // which is the idle answer.
    void completeRead(PendingRead& read, const QByteArray& data)
    {
        UMockdevIoctlData* buffer = umockdev_ioctl_client_get_arg(read.client);
        const int length = std::min<int>(data.size(), buffer->data_len);
        umockdev_ioctl_data_update(
            buffer, 0, reinterpret_cast<guint8*>(const_cast<char*>(data.constData())), length);
        umockdev_ioctl_client_complete(read.client, length, 0);
        g_object_unref(read.client);
    }

    void failRead(PendingRead& read)
    {
        umockdev_ioctl_client_complete(read.client, -1, ENODEV);
        g_object_unref(read.client);
    }

    // One byte in the stand-in terminal for each report waiting (and one for
    // an unplugging): a poll() of the node is then readable exactly while a
    // read would not wait, as on a real node.
    static void markReady(Node& node)
    {
        const char byte = 'r';
        if (node.terminal < 0 || ::write(node.terminal, &byte, 1) != 1)
            qFatal("cannot mark the emulated node ready");
    }
    static void takeReady(Node& node, std::size_t count)
    {
        char bytes[64];
        while (count > 0) {
            const ssize_t taken = ::read(node.readiness, bytes, std::min(count, sizeof bytes));
            if (taken <= 0)
                return;
            count -= std::size_t(taken);
        }
    }
};

namespace {

using Node = EmulatedKeypads::State::Node;

// Answers the two requests for the report descriptor; FALSE tells umockdev that a request was not
// handled here. No lock is needed, because the descriptor is set before the handler is attached
// and does not change afterwards.
gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data)
{
    Node* node = static_cast<Node*>(data);
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* argument = umockdev_ioctl_client_get_arg(client);
    GError* error = nullptr;
    if (request == HIDIOCGRDESCSIZE) {
        // The argument holds a pointer into the caller's memory; resolving it gives a local copy,
        // which umockdev writes back on completion. So the copy must be filled before the client
        // is completed.
        UMockdevIoctlData* out = umockdev_ioctl_data_resolve(argument, 0, sizeof(int), &error);
        if (!out) {
            g_clear_error(&error);
            return FALSE;
        }
        const int size = node->descriptor.size();
        std::memcpy(out->data, &size, sizeof size);
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
    if (request == HIDIOCGRDESC) {
        UMockdevIoctlData* out =
            umockdev_ioctl_data_resolve(argument, 0, sizeof(hidraw_report_descriptor), &error);
        if (!out) {
            g_clear_error(&error);
            return FALSE;
        }
        hidraw_report_descriptor descriptor = {};
        descriptor.size = uint32_t(node->descriptor.size());
        std::memcpy(descriptor.value, node->descriptor.constData(), descriptor.size);
        std::memcpy(out->data, &descriptor, sizeof descriptor);
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
    return FALSE;
}

gboolean onRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data)
{
    Node* node = static_cast<Node*>(data);
    std::lock_guard<std::mutex> lock(node->owner->mutex);
    PendingRead read{static_cast<UMockdevIoctlClient*>(g_object_ref(client))};
    if (node->gone) {
        node->owner->failRead(read);
    } else if (!node->inputs.empty()) {
        // Readiness taken before the answer, so that the reader's next poll
        // waits again.
        EmulatedKeypads::State::takeReady(*node, 1);
        node->owner->completeRead(read, node->inputs.front());
        node->inputs.pop_front();
    } else {
        node->reads.push_back(read); // a read without a poll waits, as on a real node
    }
    return TRUE;
}

// Keeps the bytes as written, leading report id byte included: a keypad with 35 output bytes
// yields entries of 36. Writes to an unplugged node fail and are not recorded.
gboolean onWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data)
{
    Node* node = static_cast<Node*>(data);
    std::lock_guard<std::mutex> lock(node->owner->mutex);
    if (node->gone) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return TRUE;
    }
    UMockdevIoctlData* argument = umockdev_ioctl_client_get_arg(client);
    // Recorded before completion, so a program whose write has returned finds its report in the
    // list.
    node->written.append(
        QByteArray(reinterpret_cast<const char*>(argument->data), argument->data_len));
    umockdev_ioctl_client_complete(client, argument->data_len, 0);
    node->owner->changed.notify_all();
    return TRUE;
}

void onConnected(UMockdevIoctlBase*, UMockdevIoctlClient*, gpointer data)
{
    Node* node = static_cast<Node*>(data);
    std::lock_guard<std::mutex> lock(node->owner->mutex);
    ++node->opens;
    node->owner->changed.notify_all();
}

} // namespace

EmulatedKeypads::EmulatedKeypads() : d(std::make_unique<State>())
{
    testbed();
}

EmulatedKeypads::~EmulatedKeypads()
{
    unplugAll();
    // The handlers stay attached to their (unplugged) nodes: umockdev keeps
    // serving opens that may still come, and the test bed lives until exit;
    // so do the stand-in terminals, which a reader may still poll.
}

QString EmulatedKeypads::unavailableReason()
{
    testbed(); // the preload library answers only once a test bed exists
    if (!umockdev_in_mock_environment())
        return QStringLiteral("not run under umockdev-wrapper (umockdev's LD_PRELOAD library)");
    return QString();
}

int EmulatedKeypads::add(uint16_t productId, const QByteArray& descriptor, uint16_t vendorId,
                         Access access)
{
    auto node = std::make_unique<Node>();
    Node* n = node.get();
    n->owner = d.get();
    n->number = nextNode++;
    n->descriptor = descriptor;
    const QString number = QString::number(n->number);
    const QString usb = QStringLiteral("/devices/mervak-usb%1/%1-1").arg(number);
    const QString interface = usb + QStringLiteral("/%1-1:1.0").arg(number);
    const QString hidName = QStringLiteral("0003:%1:%2.%3")
                                .arg(vendorId, 4, 16, QChar('0'))
                                .arg(productId, 4, 16, QChar('0'))
                                .arg(n->number + 1, 4, 16, QChar('0'))
                                .toUpper();
    const QString hid = interface + "/" + hidName;
    const QString record =
        QStringLiteral("P: %1\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n"
                       "A: idVendor=%2\nA: idProduct=%3\nA: bcdDevice=0100\n"
                       "A: manufacturer=P.I. Engineering\nA: product=Mervak keypad\n"
                       "A: serial=MV%4\n\n")
            .arg(usb)
            .arg(vendorId, 4, 16, QChar('0'))
            .arg(productId, 4, 16, QChar('0'))
            .arg(number) +
        QStringLiteral("P: %1\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n"
                       "A: bInterfaceNumber=00\n\n")
            .arg(interface) +
        QStringLiteral("P: %1\nE: SUBSYSTEM=hid\nE: HID_ID=0003:%2:%3\n"
                       "E: HID_NAME=P.I. Engineering Mervak keypad\nE: HID_UNIQ=MV%4\n"
                       "H: report_descriptor=%5\n\n")
            .arg(hid)
            .arg(vendorId, 8, 16, QChar('0'))
            .arg(productId, 8, 16, QChar('0'))
            .arg(number)
            .arg(QString::fromLatin1(descriptor.toHex())) +
        QStringLiteral("P: %1/hidraw/hidraw%2\nN: hidraw%2\nL: device=../../../%3\n"
                       "E: SUBSYSTEM=hidraw\nE: DEVNAME=/dev/hidraw%2\nA: dev=240:%2\n\n")
            .arg(hid)
            .arg(number)
            .arg(hidName);
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed(), record.toUtf8().constData(), &error))
        qFatal("umockdev cannot add the device: %s", error ? error->message : "?");

    gchar* root = umockdev_testbed_get_root_dir(testbed());
    const QByteArray rootDir(root);
    g_free(root);
    n->usbFolder = QString::fromUtf8(rootDir) + "/sys/devices/mervak-usb" + number;

    if (access == Access::RootOnly) {
        // No handler, and only root may open the node file. After a failed open
        // umockdev's preload library connects to the test bed's default socket
        // and ends the process when it may not: others may connect to that one.
        ::chmod((rootDir + "/dev/hidraw" + number.toLatin1()).constData(), 0600);
        ::chmod(rootDir.constData(), 0711);
        ::chmod((rootDir + "/ioctl/_default").constData(), 0777);
        std::lock_guard<std::mutex> lock(d->mutex);
        const int result = n->number;
        d->nodes[result] = std::move(node);
        return result;
    }

    n->handler = umockdev_ioctl_base_new();
    g_signal_connect(n->handler, "handle-ioctl", G_CALLBACK(onIoctl), n);
    g_signal_connect(n->handler, "handle-read", G_CALLBACK(onRead), n);
    g_signal_connect(n->handler, "handle-write", G_CALLBACK(onWrite), n);
    g_signal_connect(n->handler, "client-connected", G_CALLBACK(onConnected), n);
    const QByteArray path = devicePath(n->number).toUtf8();
    if (!umockdev_testbed_attach_ioctl(testbed(), path.constData(), n->handler, &error))
        qFatal("umockdev cannot emulate %s: %s", path.constData(), error ? error->message : "?");
    // The terminal that stands in for the node: raw, so that each byte counts
    // and none is echoed; and a descriptor of its node's side of our own, to
    // take readiness back (reads of the node's own opens go to the handler).
    n->terminal = umockdev_testbed_get_dev_fd(testbed(), path.constData());
    const char* terminalName = n->terminal >= 0 ? ptsname(n->terminal) : nullptr;
    if (terminalName)
        n->readiness = ::open(terminalName, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios mode = {};
    if (n->readiness < 0 || tcgetattr(n->readiness, &mode) != 0)
        qFatal("umockdev's terminal for %s cannot be used", path.constData());
    cfmakeraw(&mode);
    tcsetattr(n->readiness, TCSANOW, &mode);

    std::lock_guard<std::mutex> lock(d->mutex);
    const int result = n->number;
    d->nodes[result] = std::move(node);
    return result;
}

QString EmulatedKeypads::devicePath(int node) const
{
    return QStringLiteral("/dev/hidraw%1").arg(node);
}

void EmulatedKeypads::input(int node, const QByteArray& report)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    Node& n = *d->nodes.at(node);
    if (!n.reads.empty()) {
        d->completeRead(n.reads.front(), report);
        n.reads.erase(n.reads.begin());
    } else {
        n.inputs.push_back(report);
        State::markReady(n);
    }
}

QList<QByteArray> EmulatedKeypads::written(int node) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->nodes.at(node)->written;
}

// `count` is a total since add(), not since the last call: after six reset reports, waiting for
// one more means 7. Returns false on timeout. The reference stays valid while the wait releases
// the mutex, because nodes are not removed from the map.
bool EmulatedKeypads::waitWritten(int node, int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(d->mutex);
    const Node& n = *d->nodes.at(node);
    return d->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return n.written.size() >= count; });
}

bool EmulatedKeypads::waitOpens(int node, int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(d->mutex);
    const Node& n = *d->nodes.at(node);
    return d->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return n.opens >= count; });
}

void EmulatedKeypads::unplug(int node)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    Node& n = *d->nodes.at(node);
    if (n.gone)
        return;
    n.gone = true;
    n.inputs.clear();
    for (PendingRead& read : n.reads)
        d->failRead(read);
    n.reads.clear();
    // A real node tells a waiting poll at once; the read after it fails.
    if (n.handler)
        State::markReady(n);
    QDir().rename(n.usbFolder, n.usbFolder + "-unplugged");
}

void EmulatedKeypads::plugBack(int node)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    Node& n = *d->nodes.at(node);
    if (!n.gone)
        return;
    QDir().rename(n.usbFolder + "-unplugged", n.usbFolder);
    if (n.handler)
        State::takeReady(n, std::size_t(-1)); // what the unplugging left
    n.gone = false;
}

void EmulatedKeypads::unplugAll()
{
    // The numbers are collected first because unplug() locks the same mutex, which is not
    // recursive; calling it inside the loop over the map would deadlock.
    std::vector<int> numbers;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        for (const auto& entry : d->nodes)
            numbers.push_back(entry.first);
    }
    for (int number : numbers)
        unplug(number);
}
