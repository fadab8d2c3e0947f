// The PE file check: the file's machine against this process's own module,
// and its size against the headers and the sections' raw data, which the
// loader reads into the image. The file is only read, never mapped.
#include "device/LibraryFileCheck_p.h"

#include <windows.h>

#include <cstddef>
#include <cstring>

namespace PieHid {

namespace {

// Any address inside this module: Windows finds its headers.
const char moduleAnchor = 0;

class File
{
public:
    explicit File(const std::wstring& path)
        : handle(CreateFileW(path.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~File()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // The size of a file on a disk; -1 for anything else.
    qint64 diskFileSize() const
    {
        LARGE_INTEGER size;
        if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
            !GetFileSizeEx(handle, &size))
            return -1;
        return size.QuadPart;
    }
    // Up to `length` bytes at `offset`; the count read.
    DWORD read(void* into, DWORD length, quint64 offset) const
    {
        OVERLAPPED at;
        std::memset(&at, 0, sizeof at);
        at.Offset = DWORD(offset);
        at.OffsetHigh = DWORD(offset >> 32);
        DWORD done = 0;
        if (!ReadFile(handle, into, length, &done, &at))
            return 0;
        return done;
    }

private:
    HANDLE handle;
};

// The machine this module is built for, from its headers in memory.
WORD ownMachine()
{
    HMODULE self = nullptr;
    const DWORD flags =
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&moduleAnchor), &self))
        return 0;
    const auto* base = reinterpret_cast<const unsigned char*>(self);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    return reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew)->FileHeader.Machine;
}

QString architecture(WORD machine)
{
    switch (machine) {
    case IMAGE_FILE_MACHINE_I386:
        return QStringLiteral("32-bit x86");
    case IMAGE_FILE_MACHINE_AMD64:
        return QStringLiteral("64-bit x86-64");
    case IMAGE_FILE_MACHINE_ARMNT:
        return QStringLiteral("32-bit ARM");
    case 0xAA64: // IMAGE_FILE_MACHINE_ARM64
        return QStringLiteral("64-bit ARM64");
    default:
        return QStringLiteral("machine 0x%1").arg(machine, 4, 16, QLatin1Char('0'));
    }
}

QString cutShort(qint64 size, quint64 needed)
{
    return QStringLiteral("is cut short: %1 bytes, where its headers place parts up to byte %2")
        .arg(size)
        .arg(needed);
}

// Where the optional header keeps the size of all headers: the same offset in
// the 32-bit and the 64-bit form.
const DWORD sizeOfHeadersOffset = offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfHeaders);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER64, SizeOfHeaders) == sizeOfHeadersOffset,
              "SizeOfHeaders lies at one offset in both forms");

} // namespace

QString libraryFileProblem(const NativePath& path)
{
    const WORD own = ownMachine();
    File file(path);
    const qint64 size = file.diskFileSize();
    if (own == 0 || size < 0)
        return QString();

    IMAGE_DOS_HEADER dos;
    std::memset(&dos, 0, sizeof dos);
    const DWORD got = file.read(&dos, sizeof dos, 0);
    if (got < sizeof dos.e_magic || dos.e_magic != IMAGE_DOS_SIGNATURE)
        return QString(); // no program file: the loader says so itself
    if (got < sizeof dos)
        return cutShort(size, sizeof dos);

    // The signature and the file header, then the optional header's size of
    // the headers, then the section table.
    struct
    {
        DWORD signature;
        IMAGE_FILE_HEADER header;
    } nt;
    const quint64 ntOffset = quint64(quint32(dos.e_lfanew));
    if (file.read(&nt, sizeof nt, ntOffset) != sizeof nt)
        return cutShort(size, ntOffset + sizeof nt);
    if (nt.signature != IMAGE_NT_SIGNATURE)
        return QString();
    if (nt.header.Machine != own)
        return QStringLiteral("is built for another architecture: %1, where this process is %2")
            .arg(architecture(nt.header.Machine), architecture(own));

    const quint64 optionalOffset = ntOffset + sizeof nt;
    const quint64 sectionsOffset = optionalOffset + nt.header.SizeOfOptionalHeader;
    quint64 needed =
        sectionsOffset + quint64(nt.header.NumberOfSections) * IMAGE_SIZEOF_SECTION_HEADER;
    DWORD sizeOfHeaders = 0;
    if (nt.header.SizeOfOptionalHeader >= sizeOfHeadersOffset + sizeof sizeOfHeaders &&
        file.read(&sizeOfHeaders, sizeof sizeOfHeaders, optionalOffset + sizeOfHeadersOffset) ==
            sizeof sizeOfHeaders)
        needed = qMax(needed, quint64(sizeOfHeaders));
    if (needed > quint64(size))
        return cutShort(size, needed);
    for (WORD i = 0; i < nt.header.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER section;
        if (file.read(&section, sizeof section, sectionsOffset + quint64(i) * sizeof section) !=
            sizeof section)
            return cutShort(size, needed);
        if (section.SizeOfRawData > 0)
            needed = qMax(needed, quint64(section.PointerToRawData) + section.SizeOfRawData);
    }
    if (needed > quint64(size))
        return cutShort(size, needed);
    return QString();
}

} // namespace PieHid
