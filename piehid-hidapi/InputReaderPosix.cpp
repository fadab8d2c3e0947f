// Reading a hidraw node on Linux: poll() on the node's descriptor and on an
// eventfd that wake() writes. The wait has no timeout; only a report, an
// unplugging (the kernel reports the node hung up), the wake, or a signal the
// application handles (poll() is never restarted, SA_RESTART or not) end it.
#include "piehid-hidapi/InputReader.h"

#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace HidapiPie {

namespace {

class NodeReader : public InputReader
{
public:
    NodeReader(int node, int wake) : m_node(node), m_wake(wake) {}
    ~NodeReader() override
    {
        ::close(m_node);
        ::close(m_wake);
    }
    NodeReader(const NodeReader&) = delete;
    NodeReader& operator=(const NodeReader&) = delete;

    int read(uint8_t* buffer, std::size_t capacity) override
    {
        pollfd waits[2] = {{m_node, POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0)
            return errno == EINTR ? 0 : -1; // a signal of the application's is no unplugging
        if (waits[1].revents != 0) {
            uint64_t wakes = 0;
            if (::read(m_wake, &wakes, sizeof wakes) < 0) {
                // Nothing to take: only this thread reads the eventfd.
            }
            return 0;
        }
        if (waits[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            return -1; // the node is gone
        if (!(waits[0].revents & POLLIN))
            return 0;
        const ssize_t length = ::read(m_node, buffer, capacity);
        if (length >= 0)
            return int(length);
        return errno == EINTR || errno == EAGAIN ? 0 : -1;
    }

    void wake() override
    {
        const uint64_t one = 1;
        while (::write(m_wake, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

private:
    const int m_node;
    const int m_wake;
};

} // namespace

std::unique_ptr<InputReader> openInputReader(const std::string& path, OpenError* error)
{
    // Non-blocking, so that a read after the poll never waits.
    const int node = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (node < 0) {
        *error = errno == EACCES || errno == EPERM ? OpenError::PermissionDenied : OpenError::Other;
        return nullptr;
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        ::close(node);
        *error = OpenError::Other;
        return nullptr;
    }
    *error = OpenError::None;
    return std::make_unique<NodeReader>(node, wake);
}

} // namespace HidapiPie
