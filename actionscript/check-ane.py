#!/usr/bin/env python3
"""Checks an AIR native extension package (.ane) before it is shipped.

    check-ane.py PACKAGE [--platforms Windows-x86,Windows-x86-64,Linux-x86-64,default] [--no-piehid]
                 [--max-bytes N]

What it checks: "mimetype" is the first entry, stored, with the package's
media type; the descriptor META-INF/ANE/extension.xml is well formed and names
an id, a version number, a name, a description, a copyright and its platforms;
every platform it names has its folder with library.swf and, except default,
its native library; the root catalog.xml's SHA-256 digest matches the root
library.swf; every library.swf is a release build (no debugger tag: a debug
build names the folders it was built in). Each native library is of its platform's kind (PE32 i386 DLL for
Windows-x86, PE32+ x86-64 DLL for Windows-x86-64, ELF x86-64 shared object for
Linux-x86-64) and exports the descriptor's initializer and finalizer; a
Windows one imports only Windows' own DLLs and "Adobe AIR.dll". Beside it, each
platform folder carries our HID library (PIEHID.DLL: a DLL of the folder's
kind exporting the eight PIEHID functions by ordinal, importing only Windows'
DLLs; libpiehid.so.1: soname libpiehid.so.1, the eight functions exported),
Qt's licence texts (Qt-LICENSE.LGPL3.txt, Qt-LICENSE.GPL3.txt,
Qt-copyright.txt: Qt Core is linked into the native library) and, with the
HID library, hidapi's (hidapi-LICENSE.txt, hidapi-copyright.txt) and, on
Linux, the udev rule that lets the user open the keypads
(70-mervak-keypads.rules, for the application's installer). Other files
beside the native library (libraries it needs) are of the same kind.
--platforms names platforms the package must have; --no-piehid lets the
Windows folders go without PIEHID.DLL (an application that ships the vendor's
library instead); --max-bytes is the most the package file may weigh.

Prints one line per problem and exits 1 when there is any, 0 otherwise.
"""
import argparse
import hashlib
import re
import struct
import sys
import xml.etree.ElementTree as ET
import zipfile
import zlib
from collections import namedtuple

MIMETYPE = b"application/vnd.adobe.air-native-extension-package+zip"
DESCRIPTOR = "META-INF/ANE/extension.xml"
NAMESPACE = re.compile(r"^\{http://ns\.adobe\.com/air/extension/\d+(\.\d+)*\}extension$")

# The eight PIEHID functions and their ordinals in PIEHID.DLL.
PIEHID_FUNCTIONS = {
    "pieFindDevices": 3, "pieOpenDevice": 41, "pieRegisterReportHandler": 23, "pieOutputReportLength": 16,
    "pieFetchReport": 4, "pieSendReport": 21, "pieCloseDevice": 2, "pieReleaseDevice": 19,
}
QT_TEXTS = ("Qt-LICENSE.LGPL3.txt", "Qt-LICENSE.GPL3.txt", "Qt-copyright.txt")
HIDAPI_TEXTS = ("hidapi-LICENSE.txt", "hidapi-copyright.txt")
# Files beside a platform's HID library besides the licence texts.
HID_COMPANIONS = {"Linux-x86-64": ("70-mervak-keypads.rules",)}
# DLLs every Windows provides (compared in lower case), and the runtime's own.
WINDOWS_DLLS = {
    "advapi32.dll", "bcrypt.dll", "cfgmgr32.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "dbghelp.dll",
    "dwmapi.dll", "gdi32.dll", "hid.dll", "imm32.dll", "iphlpapi.dll", "kernel32.dll", "mpr.dll", "msvcrt.dll",
    "netapi32.dll", "ntdll.dll", "ole32.dll", "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "secur32.dll",
    "setupapi.dll", "shell32.dll", "shlwapi.dll", "ucrtbase.dll", "user32.dll", "userenv.dll", "uxtheme.dll",
    "version.dll", "winmm.dll", "ws2_32.dll", "wtsapi32.dll",
}
AIR_RUNTIME_DLL = "Adobe AIR.dll"


class Problems(list):
    def add(self, text):
        self.append(text)


# What a library reader finds: kind such as "PE32 i386" or "ELF64 x86-64",
# exported names, exported ordinals (PE: {ordinal: name or None}), imported
# DLLs (PE) and soname (ELF).
Library = namedtuple("Library", "kind names ordinals imports soname")


def pe_dll(data):
    """The Library of a Windows DLL image; None if it is none."""
    if len(data) < 0x40 or data[:2] != b"MZ":
        return None
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        return None
    machine, sections, _, _, _, optional_size, characteristics = struct.unpack_from("<HHIIIHH", data, pe + 4)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    kind = {0x10B: "PE32", 0x20B: "PE32+"}.get(magic, "PE?")
    kind += " " + {0x14C: "i386", 0x8664: "x86-64", 0xAA64: "arm64"}.get(machine, hex(machine))
    if not characteristics & 0x2000:
        kind += " program"
    directories = optional + (96 if magic == 0x10B else 112)
    export_rva, export_size, import_rva, import_size = struct.unpack_from("<IIII", data, directories)
    table = optional + optional_size
    section_list = [struct.unpack_from("<IIII", data, table + 40 * i + 8) for i in range(sections)]

    def offset(rva):
        for virtual_size, address, raw_size, raw in section_list:
            if address <= rva < address + max(virtual_size, raw_size):
                return raw + rva - address
        raise ValueError("address outside every section")

    def text_at(rva):
        at = offset(rva)
        return data[at:data.index(b"\0", at)].decode("ascii", "replace")

    names, ordinals = set(), {}
    if export_rva and export_size:
        at = offset(export_rva)
        base, function_count, name_count, functions, name_table, name_ordinals = \
            struct.unpack_from("<IIIIII", data, at + 16)
        for i in range(function_count):
            if struct.unpack_from("<I", data, offset(functions) + 4 * i)[0]:
                ordinals[base + i] = None
        for i in range(name_count):
            name = text_at(struct.unpack_from("<I", data, offset(name_table) + 4 * i)[0])
            index = struct.unpack_from("<H", data, offset(name_ordinals) + 2 * i)[0]
            names.add(name)
            ordinals[base + index] = name
    imports = []
    if import_rva and import_size:
        at = offset(import_rva)
        while True:
            name_rva = struct.unpack_from("<IIIII", data, at)[3]
            if not name_rva:
                break
            imports.append(text_at(name_rva))
            at += 20
    return Library(kind, names, ordinals, imports, None)


def elf_shared_object(data):
    """The Library of an ELF shared object; None if it is none."""
    if len(data) < 64 or data[:4] != b"\x7fELF":
        return None
    bits = {1: 32, 2: 64}.get(data[4])
    if bits != 64 or data[5] != 1:
        return Library(f"ELF{bits or '?'} {'little' if data[5] == 1 else 'big'}-endian", set(), {}, [], None)
    elf_type, machine = struct.unpack_from("<HH", data, 16)
    kind = "ELF64 " + {62: "x86-64", 183: "aarch64", 3: "i386"}.get(machine, str(machine))
    if elf_type != 3:
        kind += " (not a shared object)"
    shoff = struct.unpack_from("<Q", data, 0x28)[0]
    entsize, count = struct.unpack_from("<HH", data, 0x3A)
    headers = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + entsize * i) for i in range(count)]

    def text_at(strings, at):
        start = strings[4] + at
        return data[start:data.index(b"\0", start)].decode("ascii", "replace")

    names, soname = set(), None
    for header in headers:
        if header[1] == 11:  # SHT_DYNSYM
            strings = headers[header[6]]
            for at in range(header[4], header[4] + header[5], 24):
                name, info, other, section = struct.unpack_from("<IBBH", data, at)
                if section == 0 or (info >> 4) not in (1, 2) or (other & 3) != 0:
                    continue
                names.add(text_at(strings, name))
        elif header[1] == 6:  # SHT_DYNAMIC
            strings = headers[header[6]]
            for at in range(header[4], header[4] + header[5], 16):
                tag, value = struct.unpack_from("<qQ", data, at)
                if tag == 0:
                    break
                if tag == 14:  # DT_SONAME
                    soname = text_at(strings, value)
    return Library(kind, names, {}, [], soname)


# What each platform's libraries must be, how to read them, and its HID library.
Platform = namedtuple("Platform", "kind reader hid_library")
PLATFORMS = {
    "Windows-x86": Platform("PE32 i386", pe_dll, "PIEHID.DLL"),
    "Windows-x86-64": Platform("PE32+ x86-64", pe_dll, "PIEHID.DLL"),
    "Linux-x86-64": Platform("ELF64 x86-64", elf_shared_object, "libpiehid.so.1"),
}


def check_mimetype(package, raw, problems):
    infos = package.infolist()
    if not infos or infos[0].filename != "mimetype":
        problems.add("mimetype is not the first entry")
    elif infos[0].compress_type != zipfile.ZIP_STORED:
        problems.add("mimetype is compressed; it must be stored")
    elif package.read("mimetype") != MIMETYPE:
        problems.add("mimetype does not hold " + MIMETYPE.decode())
    # The first bytes of the file are the local header of "mimetype".
    if raw[:4] != b"PK\3\4" or raw[30:30 + struct.unpack_from("<H", raw, 26)[0]] != b"mimetype":
        problems.add("the package does not begin with the mimetype entry")


def check_digest(package, names, problems):
    if "catalog.xml" not in names or "library.swf" not in names:
        problems.add("catalog.xml or library.swf missing at the root")
        return
    try:
        catalog = ET.fromstring(package.read("catalog.xml"))
    except ET.ParseError as error:
        problems.add(f"catalog.xml is not well formed: {error}")
        return
    digests = [d.get("value", "").lower() for library in catalog.iter() if library.tag.endswith("}library")
               and library.get("path") == "library.swf" for d in library.iter()
               if d.tag.endswith("}digest") and d.get("type") == "SHA-256"]
    actual = hashlib.sha256(package.read("library.swf")).hexdigest()
    if not digests:
        problems.add("catalog.xml has no SHA-256 digest for library.swf")
    elif actual not in digests:
        problems.add(f"catalog.xml's digest {digests[0]} does not match library.swf ({actual})")


# The SWF tags of a debug build: EnableDebugger, DebugID, EnableDebugger2.
DEBUG_TAGS = {58: "EnableDebugger", 63: "DebugID", 64: "EnableDebugger2"}


def swf_tags(data):
    """The tag codes of an uncompressed (FWS) or zlib-compressed (CWS) SWF, or None."""
    if data[:3] == b"FWS":
        body = data[8:]
    elif data[:3] == b"CWS":
        try:
            body = zlib.decompress(data[8:])
        except zlib.error:
            return None
    else:
        return None
    if not body:
        return None
    at = (5 + 4 * (body[0] >> 3) + 7) // 8 + 4  # frame size, rate and count
    tags = []
    while at + 2 <= len(body):
        code, length = body[at] | body[at + 1] << 8, 0
        code, length = code >> 6, code & 0x3F
        at += 2
        if length == 0x3F:
            if at + 4 > len(body):
                return None
            length = int.from_bytes(body[at:at + 4], "little")
            at += 4
        if at + length > len(body):
            return None
        tags.append(code)
        at += length
        if code == 0:
            return tags
    return None


def check_release_swfs(package, names, problems):
    for name in sorted(n for n in names if n == "library.swf" or n.endswith("/library.swf")):
        tags = swf_tags(package.read(name))
        if tags is None:
            problems.add(f"{name} is not a SWF this check can read (uncompressed or zlib-compressed)")
            continue
        debug = sorted({DEBUG_TAGS[t] for t in tags if t in DEBUG_TAGS})
        if debug:
            problems.add(f"{name} is a debug build (it carries {', '.join(debug)}); compile it with -debug=false")


def read_library(package, path, platform, problems):
    """The Library at path if it is of the platform's kind; None after a problem."""
    name = path.rsplit("/", 1)[-1]
    wanted = PLATFORMS[platform]
    try:
        found = wanted.reader(package.read(path))
    except (struct.error, ValueError, IndexError) as error:
        problems.add(f"{platform}: {name} cannot be read: {error}")
        return None
    if found is None:
        problems.add(f"{platform}: {name} is not a {wanted.kind} library")
        return None
    if found.kind != wanted.kind:
        problems.add(f"{platform}: {name} is {found.kind}, not {wanted.kind}")
        return None
    return found


def check_imports(platform, name, library, allowed, problems):
    for imported in library.imports:
        if imported.lower() not in WINDOWS_DLLS and imported not in allowed:
            problems.add(f"{platform}: {name} imports {imported}, which is not one of Windows' own DLLs"
                         + (f" nor {' or '.join(allowed)}" if allowed else ""))


def exported_as(name):
    """A PE export's function name without the decoration of __stdcall (_name@bytes)."""
    return None if name is None else name.split("@")[0].lstrip("_")


def check_hid_library(package, names, platform, no_piehid, problems):
    """Checks the platform's HID library; True when the package carries it."""
    name = PLATFORMS[platform].hid_library
    path = f"META-INF/ANE/{platform}/{name}"
    if path not in names:
        if not (no_piehid and name == "PIEHID.DLL"):
            problems.add(f"{platform}: HID library {name} missing")
        return False
    library = read_library(package, path, platform, problems)
    if library is None:
        return True
    for function, ordinal in sorted(PIEHID_FUNCTIONS.items(), key=lambda item: item[1]):
        if platform.startswith("Windows"):
            if ordinal not in library.ordinals:
                problems.add(f"{platform}: {name} does not export ordinal {ordinal} ({function})")
            elif exported_as(library.ordinals[ordinal]) not in (None, function):
                problems.add(f"{platform}: {name} exports {library.ordinals[ordinal]} at ordinal {ordinal}, "
                             f"where {function} belongs")
        elif function not in library.names:
            problems.add(f"{platform}: {name} does not export {function}")
    if platform.startswith("Windows"):
        check_imports(platform, name, library, (), problems)
    elif library.soname != name:
        problems.add(f"{platform}: {name} has the soname {library.soname}, not {name}")
    return True


def check_native_library(package, names, platform, deployment, ns, no_piehid, problems):
    library = deployment.findtext(ns + "nativeLibrary", "").strip()
    entry_points = [deployment.findtext(ns + tag, "").strip() for tag in ("initializer", "finalizer")]
    if not library or not all(entry_points):
        problems.add(f"{platform}: the descriptor needs nativeLibrary, initializer and finalizer")
        return
    path = f"META-INF/ANE/{platform}/{library}"
    if path not in names:
        problems.add(f"{platform}: native library {path} missing")
        return
    if platform not in PLATFORMS:
        problems.add(f"{platform}: no check is known for this platform's native library")
        return
    found = read_library(package, path, platform, problems)
    if found is None:
        return
    for name in entry_points:
        if name not in found.names:
            problems.add(f"{platform}: {library} does not export {name}")
    if platform.startswith("Windows"):
        check_imports(platform, library, found, (AIR_RUNTIME_DLL,), problems)

    # The HID library and the licence texts of what the folder carries.
    folder = f"META-INF/ANE/{platform}/"
    texts = list(QT_TEXTS)
    hid_library = PLATFORMS[platform].hid_library
    companions = HID_COMPANIONS.get(platform, ())
    if check_hid_library(package, names, platform, no_piehid, problems):
        texts += HIDAPI_TEXTS
        for companion in companions:
            if folder + companion not in names:
                problems.add(f"{platform}: {companion} missing beside {hid_library}")
            elif not package.read(folder + companion).strip():
                problems.add(f"{platform}: {companion} is empty")
    for text in texts:
        if folder + text not in names:
            problems.add(f"{platform}: licence text {text} missing")
        elif not package.read(folder + text).strip():
            problems.add(f"{platform}: licence text {text} is empty")
    # Libraries it needs, carried beside it, are of the same kind.
    known = {library, "library.swf", hid_library, *QT_TEXTS, *HIDAPI_TEXTS, *companions}
    wanted = PLATFORMS[platform].kind
    for path in sorted(names):
        other = path[len(folder):]
        if path.startswith(folder) and other not in known and "/" not in other:
            try:
                found = PLATFORMS[platform].reader(package.read(path))
            except (struct.error, ValueError, IndexError):
                found = None
            if found is None or found.kind != wanted:
                problems.add(f"{platform}: {other} beside {library} is {found.kind if found else 'unknown'}, "
                             f"not {wanted}")


def check_descriptor(package, names, required, no_piehid, problems):
    if DESCRIPTOR not in names:
        problems.add(f"{DESCRIPTOR} missing")
        return
    try:
        root = ET.fromstring(package.read(DESCRIPTOR))
    except ET.ParseError as error:
        problems.add(f"{DESCRIPTOR} is not well formed: {error}")
        return
    if not NAMESPACE.match(root.tag):
        problems.add(f"{DESCRIPTOR}: root element {root.tag} is not an AIR extension")
        return
    ns = root.tag[:root.tag.index("}") + 1]
    for name in ("id", "name", "description", "copyright"):
        element = root.find(ns + name)
        if element is None or not "".join(element.itertext()).strip():
            problems.add(f"{DESCRIPTOR}: no {name}")
    if not re.fullmatch(r"\d{1,3}(\.\d{1,3}){0,2}", root.findtext(ns + "versionNumber", "").strip()):
        problems.add(f"{DESCRIPTOR}: versionNumber is not of the form 1.2.3")
    platforms = root.findall(f"{ns}platforms/{ns}platform")
    named = [p.get("name") for p in platforms]
    if not named:
        problems.add(f"{DESCRIPTOR}: no platform")
    for missing in [p for p in required if p not in named]:
        problems.add(f"{DESCRIPTOR}: platform {missing} missing")
    for platform in platforms:
        name = platform.get("name")
        if f"META-INF/ANE/{name}/library.swf" not in names:
            problems.add(f"{name}: META-INF/ANE/{name}/library.swf missing")
        deployment = platform.find(ns + "applicationDeployment")
        if deployment is None:
            problems.add(f"{name}: no applicationDeployment")
        elif name != "default":
            check_native_library(package, names, name, deployment, ns, no_piehid, problems)


def check(path, required=(), no_piehid=False, max_bytes=None):
    problems = Problems()
    try:
        with open(path, "rb") as file:
            raw = file.read()
        if max_bytes is not None and len(raw) > max_bytes:
            problems.add(f"the package is {len(raw)} bytes, more than {max_bytes}")
        with zipfile.ZipFile(path) as package:
            names = set(package.namelist())
            check_mimetype(package, raw, problems)
            check_descriptor(package, names, required, no_piehid, problems)
            check_digest(package, names, problems)
            check_release_swfs(package, names, problems)
    except (OSError, zipfile.BadZipFile) as error:
        problems.add(f"cannot read the package: {error}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("package")
    parser.add_argument("--platforms", default="", help="comma-separated platforms the package must have")
    parser.add_argument("--no-piehid", action="store_true", help="the Windows folders may go without PIEHID.DLL")
    parser.add_argument("--max-bytes", type=int, help="the most the package file may weigh")
    args = parser.parse_args()
    problems = check(args.package, [p for p in args.platforms.split(",") if p], args.no_piehid, args.max_bytes)
    for problem in problems:
        print(f"{args.package}: {problem}")
    if not problems:
        print(f"{args.package}: checked")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
