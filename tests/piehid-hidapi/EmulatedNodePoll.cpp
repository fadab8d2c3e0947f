// Preloaded beside umockdev's library into the emulated-keypad programs (the
// test and the host it starts): poll() on an emulated hidraw node. umockdev
// stands a pseudo-terminal in for the node and carries its reads, writes and
// ioctls to the emulation, but not poll(), which would wait on the terminal
// for ever; hidapi polls before each read. Here an emulated node is always
// ready: the read that follows waits in the emulation (EmulatedKeypads) for a
// report, an unplugging or, when idle, an answer without data. Every other
// poll() goes on to the C library.
#include <dirent.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The test bed's <dir>/dev/hidrawN are links to the terminals that stand in.
bool isEmulatedHidrawNode(int fd)
{
    struct stat node;
    const char* testBed = std::getenv("UMOCKDEV_DIR");
    if (!testBed || fstat(fd, &node) != 0 || !S_ISCHR(node.st_mode))
        return false;
    const std::string devices = std::string(testBed) + "/dev";
    DIR* folder = opendir(devices.c_str());
    if (!folder)
        return false;
    bool found = false;
    while (const dirent* entry = readdir(folder)) {
        struct stat emulated;
        if (std::strncmp(entry->d_name, "hidraw", 6) == 0 &&
            stat((devices + "/" + entry->d_name).c_str(), &emulated) == 0 &&
            S_ISCHR(emulated.st_mode) && emulated.st_rdev == node.st_rdev) {
            found = true;
            break;
        }
    }
    closedir(folder);
    return found;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int poll(pollfd* fds, nfds_t count, int timeout)
{
    using Poll = int (*)(pollfd*, nfds_t, int);
    static const Poll next = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
    if (count == 1 && fds[0].fd >= 0 && (fds[0].events & POLLIN) &&
        isEmulatedHidrawNode(fds[0].fd)) {
        fds[0].revents = POLLIN;
        return 1;
    }
    return next(fds, count, timeout);
}
