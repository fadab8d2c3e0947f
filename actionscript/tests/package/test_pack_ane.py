#!/usr/bin/env python3
"""The packer: what goes into each platform folder, and the unpacked copy for ADL.

Small stand-in files and SWCs: the packer does not look inside them (the
checker does, see test_check_ane.py).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ACTIONSCRIPT = os.path.dirname(os.path.dirname(HERE))
PACK = os.path.join(ACTIONSCRIPT, "pack-ane.py")
DESCRIPTOR = os.path.join(ACTIONSCRIPT, "extension.xml")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(data)
    return path


def swc(path, swf):
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr("catalog.xml", "<swc/>")
        archive.writestr("library.swf", swf)
    return path


def entries_of(path):
    """{name: content} of a package, in its order."""
    with zipfile.ZipFile(path) as package:
        return {name: package.read(name) for name in package.namelist()}


def tree(folder):
    """{relative path: content} of every file under folder."""
    found = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as file:
                found[os.path.relpath(path, folder)] = file.read()
    return found


class PackerTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.swc = swc(os.path.join(self.work, "main.swc"), b"main swf")
        self.default_swc = swc(os.path.join(self.work, "default.swc"), b"default swf")
        self.windows = [write(os.path.join(self.work, "win", name), name.encode())
                        for name in ("MervakANE.dll", "PIEHID.DLL", "Qt-copyright.txt")]
        self.linux = [write(os.path.join(self.work, "linux", name), name.encode())
                      for name in ("libMervakANE.so", "libpiehid.so.1", "hidapi-LICENSE.txt")]
        self.package = os.path.join(self.work, "dist", "MervakANE.ane")
        self.extdir = os.path.join(self.work, "dist", "extdir")

    def tearDown(self):
        shutil.rmtree(self.work)

    def pack(self, platforms):
        arguments = [sys.executable, PACK, "--descriptor", DESCRIPTOR, "--version", "1.0.1b", "--swc", self.swc,
                     "--default-swc", self.default_swc, "--output", self.package, "--extdir", self.extdir]
        for name, files in platforms.items():
            arguments += ["--platform", f"{name}={','.join(files)}"]
        return subprocess.run(arguments, capture_output=True, text=True)

    def test_folders_and_the_unpacked_copy(self):
        run = self.pack({"Windows-x86-64": self.windows, "Linux-x86-64": self.linux})
        self.assertEqual(run.returncode, 0, run.stderr)
        entries = entries_of(self.package)
        self.assertEqual(next(iter(entries)), "mimetype")
        descriptor = entries["META-INF/ANE/extension.xml"].decode()
        for name in ("MervakANE.dll", "PIEHID.DLL", "Qt-copyright.txt", "library.swf"):
            self.assertIn("META-INF/ANE/Windows-x86-64/" + name, entries)
        for name in ("libMervakANE.so", "libpiehid.so.1", "hidapi-LICENSE.txt", "library.swf"):
            self.assertIn("META-INF/ANE/Linux-x86-64/" + name, entries)
        self.assertEqual(entries["META-INF/ANE/default/library.swf"], b"default swf")
        self.assertIn('<platform name="Windows-x86-64">', descriptor)
        self.assertNotIn('<platform name="Windows-x86">', descriptor)
        self.assertIn("<versionNumber>1.0.1</versionNumber>", descriptor)
        self.assertEqual(tree(os.path.join(self.extdir, "MervakANE.ane")), entries)

        # A later package without PIEHID.DLL leaves none in the unpacked copy.
        run = self.pack({"Windows-x86-64": [f for f in self.windows if not f.endswith("PIEHID.DLL")],
                         "Linux-x86-64": self.linux})
        self.assertEqual(run.returncode, 0, run.stderr)
        unpacked = tree(os.path.join(self.extdir, "MervakANE.ane"))
        self.assertNotIn(os.path.join("META-INF", "ANE", "Windows-x86-64", "PIEHID.DLL"), unpacked)
        self.assertEqual(unpacked, entries_of(self.package))

    def test_refused_platform_lists(self):
        other_dll = write(os.path.join(self.work, "other", "PIEHID.DLL"), b"another")
        cases = [
            ("native library not first", {"Linux-x86-64": self.linux[1:] + self.linux[:1]}, "needs its native library"),
            ("two files of one name", {"Windows-x86": self.windows + [other_dll]}, "two files of one name"),
            ("a platform the descriptor lacks", {"Mac-x86": self.linux}, "names no platform"),
        ]
        for name, platforms, expected in cases:
            with self.subTest(name):
                if os.path.exists(self.package):
                    os.remove(self.package)
                run = self.pack(platforms)
                self.assertNotEqual(run.returncode, 0)
                self.assertIn(expected, run.stderr)
                self.assertFalse(os.path.exists(self.package), "a refused package was written")


if __name__ == "__main__":
    unittest.main(verbosity=2)
