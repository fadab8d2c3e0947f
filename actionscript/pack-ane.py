#!/usr/bin/env python3
"""Assembles an AIR native extension package (.ane) from its parts.

    pack-ane.py --descriptor extension.xml --version 1.0.1b \
        --swc MervakANE.swc --default-swc MervakANE-default.swc \
        --platform Linux-x86-64=libMervakANE.so,libpiehid.so.1,... [--platform Windows-x86=MervakANE.dll,...] \
        --output MervakANE.ane [--extdir FOLDER]

The package is a zip: "mimetype" first and stored, the descriptor, the main
SWC's catalog.xml and library.swf at the root, and one folder per platform
under META-INF/ANE/ with its library.swf, its native library (the first file
given) and the files given after it (the HID library, licence texts). The
descriptor keeps the platforms given here (and default) and gets the numeric
part of the version as its version number. --extdir also leaves the package
unpacked in FOLDER/MervakANE.ane/, the form ADL's -extdir takes.
"""
import argparse
import os
import re
import shutil
import sys
import xml.etree.ElementTree as ET
import zipfile

MIMETYPE = b"application/vnd.adobe.air-native-extension-package+zip"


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


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--descriptor", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--swc", required=True)
    parser.add_argument("--default-swc", required=True)
    parser.add_argument("--platform", action="append", default=[], metavar="NAME=LIBRARY[,EXTRA...]")
    parser.add_argument("--output", required=True)
    parser.add_argument("--extdir", help="also unpack the package into EXTDIR/<package name>/")
    args = parser.parse_args()

    platforms = {}
    for item in args.platform:
        name, _, files = item.partition("=")
        platforms[name] = [f for f in files.split(",") if f]
    named, root, namespace = descriptor_text(args.descriptor, args.version, platforms)

    library_swf = swc_part(args.swc, "library.swf")
    entries = [
        ("META-INF/ANE/extension.xml",
         b'<?xml version="1.0" encoding="utf-8"?>\n' + ET.tostring(root, encoding="utf-8", xml_declaration=False) + b"\n"),
        ("catalog.xml", swc_part(args.swc, "catalog.xml")),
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
        for path in files:
            with open(path, "rb") as file:
                entries.append((folder + os.path.basename(path), file.read()))

    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    partial = args.output + ".part"
    with zipfile.ZipFile(partial, "w") as package:
        mimetype = zipfile.ZipInfo("mimetype", date_time=(2020, 1, 1, 0, 0, 0))
        mimetype.compress_type = zipfile.ZIP_STORED
        package.writestr(mimetype, MIMETYPE)
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            package.writestr(info, data)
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
