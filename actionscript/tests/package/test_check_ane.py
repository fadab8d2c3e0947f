#!/usr/bin/env python3
"""The package checker against a good package and a table of broken ones.

The good package is made of the parts of the package ./run ane built
(MERVAK_ANE) with all three platforms; where that package has no Windows DLL,
a small test DLL of the right kind stands in. Each broken package changes one
thing in it.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ACTIONSCRIPT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, ACTIONSCRIPT)
checker = __import__("check-ane")

WINDOWS_DLL = "META-INF/ANE/Windows-x86/MervakANE.dll"
LINUX_SO = "META-INF/ANE/Linux-x86-64/libMervakANE.so"
DESCRIPTOR = "META-INF/ANE/extension.xml"

ENTRY_POINTS = """
__declspec(dllexport) void initializer(void) {}
#ifndef WITHOUT_FINALIZER
__declspec(dllexport) void finalizer(void) {}
#endif
"""


def compile_dll(compiler, output, *flags):
    source = os.path.join(os.path.dirname(output), "entry_points.c")
    with open(source, "w") as file:
        file.write(ENTRY_POINTS)
    subprocess.run([compiler, "-shared", "-o", output, source, *flags], check=True)
    return read(output)


def read(path, mode="rb"):
    with open(path, mode) as file:
        return file.read()


def entries_of(path):
    with zipfile.ZipFile(path) as package:
        return {info.filename: package.read(info) for info in package.infolist()}


def write_package(path, entries):
    """entries: [(name, data, compress_type)] in this order."""
    with zipfile.ZipFile(path, "w") as package:
        for name, data, method in entries:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = method
            package.writestr(info, data)


def replace(entries, name, data):
    return [(n, data if n == name else d, m) for n, d, m in entries]


def without(entries, name):
    return [e for e in entries if e[0] != name]


def without_windows_platform(entries):
    descriptor = dict((n, d) for n, d, _ in entries)[DESCRIPTOR].decode()
    descriptor = re.sub(r'<platform name="Windows-x86">.*?</platform>', "", descriptor, flags=re.S)
    return without(replace(entries, DESCRIPTOR, descriptor.encode()), WINDOWS_DLL)


class PackageCheckerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp()
        dll32 = compile_dll("i686-w64-mingw32-gcc", os.path.join(cls.work, "dll32.dll"))
        cls.dll64 = compile_dll("x86_64-w64-mingw32-gcc", os.path.join(cls.work, "dll64.dll"))
        cls.dll32_without_finalizer = compile_dll("i686-w64-mingw32-gcc", os.path.join(cls.work, "nofin.dll"),
                                                  "-DWITHOUT_FINALIZER")
        cls.other_so = read(os.environ["MERVAK_OTHER_SO"])

        built = entries_of(os.environ["MERVAK_ANE"])
        template = read(os.path.join(ACTIONSCRIPT, "extension.xml"), "r")
        descriptor = template.replace("@VERSION_NUMBER@", "1.0.1").encode()
        swf = built["library.swf"]
        cls.dll32 = built.get(WINDOWS_DLL, dll32)
        stored, deflated = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED
        cls.good = [
            ("mimetype", built["mimetype"], stored),
            (DESCRIPTOR, descriptor, deflated),
            ("catalog.xml", built["catalog.xml"], deflated),
            ("library.swf", swf, deflated),
            ("META-INF/ANE/Windows-x86/library.swf", swf, deflated),
            (WINDOWS_DLL, cls.dll32, deflated),
            ("META-INF/ANE/Linux-x86-64/library.swf", swf, deflated),
            (LINUX_SO, built[LINUX_SO], deflated),
            ("META-INF/ANE/default/library.swf", built["META-INF/ANE/default/library.swf"], deflated),
        ]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def problems(self, entries, required=("Windows-x86", "Linux-x86-64", "default")):
        path = os.path.join(self.work, "package.ane")
        write_package(path, entries)
        return checker.check(path, list(required))

    def test_good_package_passes(self):
        self.assertEqual(self.problems(self.good), [])
        helper = ("META-INF/ANE/Windows-x86/Qt5Core.dll", self.dll32_without_finalizer, zipfile.ZIP_DEFLATED)
        self.assertEqual(self.problems(self.good + [helper]), [])

    def test_broken_packages(self):
        good = self.good
        mimetype = good[0]
        cases = [
            ("mimetype second", good[1:2] + good[:1] + good[2:], "mimetype is not the first entry"),
            ("mimetype compressed", [(mimetype[0], mimetype[1], zipfile.ZIP_DEFLATED)] + good[1:],
             "mimetype is compressed"),
            ("mimetype of another kind", replace(good, "mimetype", b"application/zip"), "mimetype does not hold"),
            ("descriptor cut short", replace(good, DESCRIPTOR, dict((n, d) for n, d, _ in good)[DESCRIPTOR][:200]),
             "is not well formed"),
            ("descriptor missing", without(good, DESCRIPTOR), "extension.xml missing"),
            ("Linux library missing", without(good, LINUX_SO), "native library " + LINUX_SO + " missing"),
            ("Windows DLL missing", without(good, WINDOWS_DLL), "native library " + WINDOWS_DLL + " missing"),
            ("default folder missing", without(good, "META-INF/ANE/default/library.swf"),
             "META-INF/ANE/default/library.swf missing"),
            ("library.swf changed after the catalog", replace(good, "library.swf", good[3][1] + b"\0"),
             "does not match library.swf"),
            ("64-bit DLL under Windows-x86", replace(good, WINDOWS_DLL, self.dll64),
             "MervakANE.dll is PE32+ x86-64, not PE32 i386"),
            ("64-bit DLL beside MervakANE.dll", good + [("META-INF/ANE/Windows-x86/Qt5Core.dll", self.dll64,
                                                           zipfile.ZIP_DEFLATED)],
             "Qt5Core.dll beside MervakANE.dll is PE32+ x86-64, not PE32 i386"),
            ("DLL without finalizer", replace(good, WINDOWS_DLL, self.dll32_without_finalizer),
             "MervakANE.dll does not export finalizer"),
            ("Windows DLL under Linux-x86-64", replace(good, LINUX_SO, self.dll32),
             "libMervakANE.so is not a ELF64 x86-64 library"),
            ("Linux library without the entry points", replace(good, LINUX_SO, self.other_so),
             "libMervakANE.so does not export initializer"),
            ("Windows platform required but absent", without_windows_platform(good),
             "platform Windows-x86 missing"),
        ]
        for name, entries, expected in cases:
            with self.subTest(name):
                problems = self.problems(entries)
                self.assertTrue(any(expected in p for p in problems), f"expected {expected!r}, got {problems}")

    def test_command_line(self):
        path = os.path.join(self.work, "cli.ane")
        for entries, status in [(self.good, 0), (without(self.good, LINUX_SO), 1)]:
            write_package(path, entries)
            run = subprocess.run([sys.executable, os.path.join(ACTIONSCRIPT, "check-ane.py"), path,
                                  "--platforms", "Windows-x86,Linux-x86-64,default"], capture_output=True, text=True)
            self.assertEqual(run.returncode, status, run.stdout + run.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
