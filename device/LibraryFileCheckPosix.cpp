// The ELF file check: the file's class, byte order and machine against this
// process's own object, and its size against the program headers' segments
// and the section table (which the linker puts last, so that any cut at all
// loses it). The file is only read, never mapped.
#include "device/LibraryFileCheck_p.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace PieHid {

namespace {

using Header = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);

// Any address inside this shared object: the loader finds its ELF header.
const char moduleAnchor = 0;

class File
{
public:
    explicit File(const std::string& path)
        // Never waits: a FIFO of that name is not read here.
        : fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
    {
    }
    ~File()
    {
        if (fd >= 0)
            close(fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool isOpen() const { return fd >= 0; }
    // The size of a regular file; -1 for anything else.
    off_t regularSize() const
    {
        struct stat status;
        if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
            return -1;
        return status.st_size;
    }
    // Up to `length` bytes at `offset`; the count read.
    size_t read(void* into, size_t length, off_t offset) const
    {
        size_t done = 0;
        while (done < length) {
            const ssize_t got =
                pread(fd, static_cast<char*>(into) + done, length - done, offset + off_t(done));
            if (got <= 0)
                break;
            done += size_t(got);
        }
        return done;
    }

private:
    int fd;
};

// The ELF header of the object this code is linked into, as it lies in memory.
const Header* ownHeader()
{
    Dl_info info;
    if (dladdr(&moduleAnchor, &info) == 0 || !info.dli_fbase)
        return nullptr;
    return static_cast<const Header*>(info.dli_fbase);
}

QString machineName(unsigned machine)
{
    switch (machine) {
    case EM_386:
        return QStringLiteral("x86");
    case EM_X86_64:
        return QStringLiteral("x86-64");
    case EM_ARM:
        return QStringLiteral("ARM");
    case EM_AARCH64:
        return QStringLiteral("AArch64");
    default:
        return QStringLiteral("machine %1").arg(machine);
    }
}

QString architecture(unsigned char elfClass, unsigned char byteOrder, unsigned machine)
{
    const QString bits = elfClass == ELFCLASS32   ? QStringLiteral("32-bit")
                         : elfClass == ELFCLASS64 ? QStringLiteral("64-bit")
                                                  : QStringLiteral("class %1").arg(elfClass);
    const QString order = byteOrder == ELFDATA2MSB ? QStringLiteral(" big-endian") : QString();
    return QStringLiteral("%1%2 %3").arg(bits, order, machineName(machine));
}

// The end of a part of `length` bytes at `offset` (the largest offset when
// the sum overflows: no file holds that).
quint64 endOf(quint64 offset, quint64 length)
{
    return offset + length < offset ? ~quint64(0) : offset + length;
}

QString cutShort(off_t size, quint64 needed)
{
    return QStringLiteral("is cut short: %1 bytes, where its headers place parts up to byte %2")
        .arg(quint64(size))
        .arg(needed);
}

} // namespace

QString libraryFileProblem(const NativePath& path)
{
    const Header* own = ownHeader();
    File file(path);
    if (!own || !file.isOpen())
        return QString();
    const off_t size = file.regularSize();
    if (size < 0)
        return QString();

    Header header;
    std::memset(&header, 0, sizeof header);
    const size_t got = file.read(&header, sizeof header, 0);
    if (got < SELFMAG || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return QString(); // no ELF file: the loader says so itself
    // Class and byte order first: the rest of a header of another class lies
    // elsewhere. The machine field sits at the same place in both classes.
    const bool machineRead = got >= offsetof(Header, e_machine) + sizeof header.e_machine;
    if (got > EI_DATA && (header.e_ident[EI_CLASS] != own->e_ident[EI_CLASS] ||
                          header.e_ident[EI_DATA] != own->e_ident[EI_DATA] ||
                          (machineRead && header.e_machine != own->e_machine))) {
        unsigned machine = machineRead ? header.e_machine : 0;
        if (header.e_ident[EI_DATA] != own->e_ident[EI_DATA])
            machine = ((machine & 0xff) << 8) | (machine >> 8);
        return QStringLiteral("is built for another architecture: %1, where this process is %2")
            .arg(architecture(header.e_ident[EI_CLASS], header.e_ident[EI_DATA], machine),
                 architecture(own->e_ident[EI_CLASS], own->e_ident[EI_DATA], own->e_machine));
    }
    if (got < sizeof header)
        return cutShort(size, sizeof header);

    // The parts the headers place in the file: the program headers, the
    // segments they load, the section table.
    quint64 needed = endOf(header.e_phoff, quint64(header.e_phnum) * header.e_phentsize);
    if (header.e_shoff != 0)
        needed = qMax(needed, endOf(header.e_shoff, quint64(header.e_shnum) * header.e_shentsize));
    if (needed > quint64(size))
        return cutShort(size, needed);
    if (header.e_phentsize == sizeof(ProgramHeader) && header.e_phnum > 0) {
        std::vector<ProgramHeader> segments(header.e_phnum);
        const size_t length = segments.size() * sizeof(ProgramHeader);
        if (file.read(segments.data(), length, off_t(header.e_phoff)) != length)
            return cutShort(size, needed);
        for (const ProgramHeader& segment : segments)
            if (segment.p_type == PT_LOAD)
                needed = qMax(needed, endOf(segment.p_offset, segment.p_filesz));
        if (needed > quint64(size))
            return cutShort(size, needed);
    }
    return QString();
}

} // namespace PieHid
