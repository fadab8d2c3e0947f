#!/usr/bin/env python3
"""Assembles an AIR native extension package (.ane) from its parts.

    pack-ane.py --descriptor extension.xml --version 1.0.1b \
        --swc MervakANE.swc --default-swc MervakANE-default.swc \
        --platform Linux-x86-64=libMervakANE.so,libpiehid.so.1,... [--platform Windows-x86=MervakANE.dll,...] \
        --output MervakANE.ane [--extdir FOLDER] [--source-date-epoch SECONDS]

The package is a zip: "mimetype" first and stored, the descriptor, the main
SWC's catalog.xml and library.swf at the root, and one folder per platform
under META-INF/ANE/ with its library.swf, its native library (the first file
given) and the files given after it (the HID library, licence texts). The
descriptor keeps the platforms given here (and default) and gets the numeric
part of the version as its version number. --extdir also leaves the package
unpacked in FOLDER/MervakANE.ane/, the form ADL's -extdir takes.

The same inputs give the same bytes, wherever and whenever they are packed:
the entries in a fixed order (a platform's files after its native library
sorted by name), each with the time given by --source-date-epoch (the
commit's, from actionscript/build.sh; SOURCE_DATE_EPOCH from the environment
otherwise, else 2020-01-01) and fixed permissions, and the catalog's source
times (compc writes the sources' modification times) set to that time.
"""
import argparse
import os
import re
import shutil
import sys
import time
import xml.etree.ElementTree as ET
import zipfile

MIMETYPE = b"application/vnd.adobe.air-native-extension-package+zip"
DEFAULT_EPOCH = 1577836800  # 2020-01-01T00:00:00Z
ZIP_EARLIEST = 315532800  # 1980-01-01T00:00:00Z, the first time a zip entry can hold


def descriptor_text(template_path, version, platforms):
    match = re.match(r"^(\d+\.\d+\.\d+)", version)
    if not match:
        sys.exit(f"pack-ane: version {version!r} does not start with a number such as 1.0.1")
    with open(template_path, encoding="utf-8") as file:
        text = file.read()
    text = text.replace("@VERSION_NUMBER@", match.group(1))
    namespace = re.search(r'xmlns="([^"]+)"', text).group(1)
    ET.register_namespace("", namespace)
    root = ET.fromstring(text)
    container = root.find(f"{{{namespace}}}platforms")
    named = set()
    for platform in list(container):
        name = platform.get("name")
        if name != "default" and name not in platforms:
            container.remove(platform)
        else:
            named.add(name)
    unknown = set(platforms) - named
    if unknown:
        sys.exit(f"pack-ane: the descriptor names no platform {sorted(unknown)}")
    return named, root, namespace


def native_library_name(root, namespace, platform):
    for element in root.iter(f"{{{namespace}}}platform"):
        if element.get("name") == platform:
            library = element.find(f"{{{namespace}}}applicationDeployment/{{{namespace}}}nativeLibrary")
            return library.text.strip() if library is not None else None
    return None


def swc_part(swc_path, name):
    with zipfile.ZipFile(swc_path) as swc:
        return swc.read(name)


def catalog_at(catalog, epoch):
    """The SWC catalog with every source time (mod="milliseconds") set to epoch."""
    return re.sub(rb'\bmod="[0-9]+"', b'mod="%d"' % (epoch * 1000), catalog)


def source_date_epoch(given):
    text = given if given is not None else os.environ.get("SOURCE_DATE_EPOCH", "")
    if text == "":
        return DEFAULT_EPOCH
    if not re.fullmatch(r"[0-9]+", text):
        sys.exit(f"pack-ane: the source date epoch {text!r} is not a number of seconds")
    return max(int(text), ZIP_EARLIEST)


def entry(name, epoch, compress_type):
    info = zipfile.ZipInfo(name, date_time=time.gmtime(epoch)[:6])
    info.compress_type = compress_type
    info.create_system = 3  # Unix, so that the permissions below are read
    info.external_attr = 0o644 << 16
    return info


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--descriptor", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--swc", required=True)
    parser.add_argument("--default-swc", required=True)
    parser.add_argument("--platform", action="append", default=[], metavar="NAME=LIBRARY[,EXTRA...]")
    parser.add_argument("--output", required=True)
    parser.add_argument("--extdir", help="also unpack the package into EXTDIR/<package name>/")
    parser.add_argument("--source-date-epoch", metavar="SECONDS",
                        help="the time of every entry (default: SOURCE_DATE_EPOCH, else 2020-01-01)")
    args = parser.parse_args()
    epoch = source_date_epoch(args.source_date_epoch)

    platforms = {}
    for item in args.platform:
        name, _, files = item.partition("=")
        platforms[name] = [f for f in files.split(",") if f]
    named, root, namespace = descriptor_text(args.descriptor, args.version, platforms)

    library_swf = swc_part(args.swc, "library.swf")
    entries = [
        ("META-INF/ANE/extension.xml",
         b'<?xml version="1.0" encoding="utf-8"?>\n' + ET.tostring(root, encoding="utf-8", xml_declaration=False) + b"\n"),
        ("catalog.xml", catalog_at(swc_part(args.swc, "catalog.xml"), epoch)),
        ("library.swf", library_swf),
    ]
    for name in sorted(named):
        folder = f"META-INF/ANE/{name}/"
        if name == "default":
            entries.append((folder + "library.swf", swc_part(args.default_swc, "library.swf")))
            continue
        entries.append((folder + "library.swf", library_swf))
        files = platforms[name]
        expected = native_library_name(root, namespace, name)
        if not files or os.path.basename(files[0]) != expected:
            sys.exit(f"pack-ane: platform {name} needs its native library {expected}, given {files}")
        names = [os.path.basename(path) for path in files]
        if len(set(names)) != len(names) or "library.swf" in names:
            sys.exit(f"pack-ane: platform {name} is given two files of one name, or a library.swf: {names}")
        for path in files[:1] + sorted(files[1:], key=os.path.basename):
            with open(path, "rb") as file:
                entries.append((folder + os.path.basename(path), file.read()))

    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    partial = args.output + ".part"
    with zipfile.ZipFile(partial, "w") as package:
        package.writestr(entry("mimetype", epoch, zipfile.ZIP_STORED), MIMETYPE)
        for name, data in entries:
            package.writestr(entry(name, epoch, zipfile.ZIP_DEFLATED), data)
    os.replace(partial, args.output)
    if args.extdir:
        unpack(args.output, args.extdir)


def unpack(package_path, extdir):
    """The package unpacked into extdir/<package file name>/, replacing what was there."""
    target = os.path.join(extdir, os.path.basename(package_path))
    partial = target + ".part"
    shutil.rmtree(partial, ignore_errors=True)
    with zipfile.ZipFile(package_path) as package:
        package.extractall(partial)
    if os.path.isdir(target):
        shutil.rmtree(target)
    os.replace(partial, target)


if __name__ == "__main__":
    main()
