#!/usr/bin/env python3
"""Checks an AIR native extension package (.ane) before it is shipped.

    check-ane.py PACKAGE [--platforms Windows-x86,Linux-x86-64,default]

What it checks: "mimetype" is the first entry, stored, with the package's
media type; the descriptor META-INF/ANE/extension.xml is well formed and names
an id, a version number and its platforms; every platform it names has its
folder with library.swf and, except default, its native library; the root
catalog.xml's SHA-256 digest matches the root library.swf; each native library
is of its platform's kind (PE32 i386 DLL for Windows-x86, ELF x86-64 shared
object for Linux-x86-64) and exports the descriptor's initializer and
finalizer; other files beside it (the libraries it needs) are of the same kind. --platforms names platforms the package must have.

Prints one line per problem and exits 1 when there is any, 0 otherwise.
"""
import argparse
import hashlib
import re
import struct
import sys
import xml.etree.ElementTree as ET
import zipfile

MIMETYPE = b"application/vnd.adobe.air-native-extension-package+zip"
DESCRIPTOR = "META-INF/ANE/extension.xml"
NAMESPACE = re.compile(r"^\{http://ns\.adobe\.com/air/extension/\d+(\.\d+)*\}extension$")


class Problems(list):
    def add(self, text):
        self.append(text)


def pe_dll(data):
    """(kind, exported names) of a Windows DLL image, kind such as 'PE32 i386'; None if it is none."""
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
    export_rva, export_size = struct.unpack_from("<II", data, directories)
    table = optional + optional_size
    section_list = [struct.unpack_from("<IIII", data, table + 40 * i + 8) for i in range(sections)]

    def offset(rva):
        for virtual_size, address, raw_size, raw in section_list:
            if address <= rva < address + max(virtual_size, raw_size):
                return raw + rva - address
        raise ValueError("address outside every section")

    names = set()
    if export_rva and export_size:
        at = offset(export_rva)
        count, _, name_table = struct.unpack_from("<III", data, at + 24)
        for i in range(count):
            name_at = offset(struct.unpack_from("<I", data, offset(name_table) + 4 * i)[0])
            names.add(data[name_at:data.index(b"\0", name_at)].decode("ascii", "replace"))
    return kind, names


def elf_shared_object(data):
    """(kind, exported names) of an ELF shared object, kind such as 'ELF64 x86-64'; None if it is none."""
    if len(data) < 64 or data[:4] != b"\x7fELF":
        return None
    bits = {1: 32, 2: 64}.get(data[4])
    if bits != 64 or data[5] != 1:
        return (f"ELF{bits or '?'} {'little' if data[5] == 1 else 'big'}-endian", set())
    elf_type, machine = struct.unpack_from("<HH", data, 16)
    kind = "ELF64 " + {62: "x86-64", 183: "aarch64", 3: "i386"}.get(machine, str(machine))
    if elf_type != 3:
        kind += " (not a shared object)"
    shoff = struct.unpack_from("<Q", data, 0x28)[0]
    entsize, count = struct.unpack_from("<HH", data, 0x3A)
    headers = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + entsize * i) for i in range(count)]
    names = set()
    for header in headers:
        if header[1] != 11:  # SHT_DYNSYM
            continue
        strings = headers[header[6]]
        for at in range(header[4], header[4] + header[5], 24):
            name, info, other, section = struct.unpack_from("<IBBH", data, at)
            if section == 0 or (info >> 4) not in (1, 2) or (other & 3) != 0:
                continue
            start = strings[4] + name
            names.add(data[start:data.index(b"\0", start)].decode("ascii", "replace"))
    return kind, names


# What each platform's native library must be, and how to read it.
NATIVE_KINDS = {
    "Windows-x86": ("PE32 i386", pe_dll),
    "Linux-x86-64": ("ELF64 x86-64", elf_shared_object),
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


def check_native_library(package, names, platform, deployment, ns, problems):
    library = deployment.findtext(ns + "nativeLibrary", "").strip()
    entry_points = [deployment.findtext(ns + tag, "").strip() for tag in ("initializer", "finalizer")]
    if not library or not all(entry_points):
        problems.add(f"{platform}: the descriptor needs nativeLibrary, initializer and finalizer")
        return
    path = f"META-INF/ANE/{platform}/{library}"
    if path not in names:
        problems.add(f"{platform}: native library {path} missing")
        return
    if platform not in NATIVE_KINDS:
        problems.add(f"{platform}: no check is known for this platform's native library")
        return
    wanted, reader = NATIVE_KINDS[platform]
    try:
        found = reader(package.read(path))
    except (struct.error, ValueError, IndexError) as error:
        problems.add(f"{platform}: {library} cannot be read: {error}")
        return
    if found is None:
        problems.add(f"{platform}: {library} is not a {wanted} library")
        return
    kind, exported = found
    if kind != wanted:
        problems.add(f"{platform}: {library} is {kind}, not {wanted}")
        return
    for name in entry_points:
        if name not in exported:
            problems.add(f"{platform}: {library} does not export {name}")
    # Libraries it needs, carried beside it, are of the same kind.
    folder = f"META-INF/ANE/{platform}/"
    for path in sorted(names):
        other = path[len(folder):]
        if path.startswith(folder) and other not in (library, "library.swf") and "/" not in other:
            try:
                found = reader(package.read(path))
            except (struct.error, ValueError, IndexError):
                found = None
            if found is None or found[0] != wanted:
                problems.add(f"{platform}: {other} beside {library} is {found[0] if found else 'unknown'}, "
                             f"not {wanted}")


def check_descriptor(package, names, required, problems):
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
    if not root.findtext(ns + "id", "").strip():
        problems.add(f"{DESCRIPTOR}: no id")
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
            check_native_library(package, names, name, deployment, ns, problems)


def check(path, required=()):
    problems = Problems()
    try:
        with open(path, "rb") as file:
            raw = file.read()
        with zipfile.ZipFile(path) as package:
            names = set(package.namelist())
            check_mimetype(package, raw, problems)
            check_descriptor(package, names, required, problems)
            check_digest(package, names, problems)
    except (OSError, zipfile.BadZipFile) as error:
        problems.add(f"cannot read the package: {error}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("package")
    parser.add_argument("--platforms", default="", help="comma-separated platforms the package must have")
    args = parser.parse_args()
    problems = check(args.package, [p for p in args.platforms.split(",") if p])
    for problem in problems:
        print(f"{args.package}: {problem}")
    if not problems:
        print(f"{args.package}: checked")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
