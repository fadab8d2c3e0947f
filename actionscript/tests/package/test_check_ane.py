#!/usr/bin/env python3
"""The package checker against a good package and a table of broken ones.

The good package is made of the parts of the package ./run ane built
(MERVAK_ANE) with all four platforms; where that package has no Windows DLL,
a small test DLL of the right kind stands in. The HID libraries are small test
libraries made here: DLLs with the eight functions at their ordinals, and a
shared object with the eight functions and the soname. Each broken package
changes one thing in it.
"""
import os
import re
import shutil
import subprocess
import struct
import sys
import tempfile
import unittest
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ACTIONSCRIPT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, ACTIONSCRIPT)
checker = __import__("check-ane")

WINDOWS = "META-INF/ANE/Windows-x86/"
WINDOWS64 = "META-INF/ANE/Windows-x86-64/"
LINUX = "META-INF/ANE/Linux-x86-64/"
WINDOWS_DLL = WINDOWS + "MervakANE.dll"
WINDOWS64_DLL = WINDOWS64 + "MervakANE.dll"
LINUX_SO = LINUX + "libMervakANE.so"
DESCRIPTOR = "META-INF/ANE/extension.xml"
ALL_PLATFORMS = ("Windows-x86", "Windows-x86-64", "Linux-x86-64", "default")
RULE = "70-mervak-keypads.rules"
TEXTS = ("Qt-LICENSE.LGPL3.txt", "Qt-LICENSE.GPL3.txt", "Qt-copyright.txt", "hidapi-LICENSE.txt",
         "hidapi-copyright.txt")

ENTRY_POINTS = """
__declspec(dllexport) void initializer(void) {}
#ifndef WITHOUT_FINALIZER
__declspec(dllexport) void finalizer(void) {}
#endif
#ifdef WITH_IMPORT
__declspec(dllimport) void helper(void);
void calls_helper(void) { helper(); }
#endif
"""
HELPER = "__declspec(dllexport) void helper(void) {}\n"

# The eight HID library functions; one can be left out.
HID_FUNCTIONS = {"pieFindDevices": 3, "pieOpenDevice": 41, "pieRegisterReportHandler": 23,
                 "pieOutputReportLength": 16, "pieFetchReport": 4, "pieSendReport": 21, "pieCloseDevice": 2,
                 "pieReleaseDevice": 19}


def hid_source(leave_out=None):
    return "".join(f"int {name}(void) {{ return 0; }}\n" for name in HID_FUNCTIONS if name != leave_out)


def compile_library(compiler, output, source, *flags):
    source_path = output + ".c"
    with open(source_path, "w") as file:
        file.write(source)
    subprocess.run([compiler, "-shared", "-o", output, source_path, *flags], check=True, cwd=os.path.dirname(output))
    return read(output)


def compile_dll(compiler, output, *flags):
    return compile_library(compiler, output, ENTRY_POINTS, *flags)


def compile_piehid_dll(compiler, output, leave_out=None, ordinals=None):
    """A PIEHID.DLL exporting the functions by ordinal only, as the vendor's does; with other
    ordinals given, by name too."""
    definition = output + ".def"
    with open(definition, "w") as file:
        file.write("LIBRARY PIEHID\nEXPORTS\n" + "".join(
            f"    {name} @{(ordinals or HID_FUNCTIONS)[name]}{'' if ordinals else ' NONAME'}\n"
            for name in HID_FUNCTIONS if name != leave_out))
    return compile_library(compiler, output, hid_source(leave_out), definition)


def compile_piehid_so(output, soname="libpiehid.so.1", leave_out=None):
    return compile_library("gcc", output, hid_source(leave_out), "-fPIC", f"-Wl,-soname,{soname}")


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


def without(entries, *names):
    return [e for e in entries if e[0] not in names]


def without_platform(entries, platform):
    descriptor = dict((n, d) for n, d, _ in entries)[DESCRIPTOR].decode()
    descriptor = re.sub(f'<platform name="{platform}">.*?</platform>', "", descriptor, flags=re.S)
    folder = f"META-INF/ANE/{platform}/"
    return [e for e in replace(entries, DESCRIPTOR, descriptor.encode()) if not e[0].startswith(folder)]


def descriptor_without(entries, element):
    descriptor = dict((n, d) for n, d, _ in entries)[DESCRIPTOR].decode()
    return replace(entries, DESCRIPTOR, re.sub(f"<{element}>.*?</{element}>", "", descriptor, flags=re.S).encode())


def with_debugger_tag(swf):
    """A debug build of a zlib-compressed SWF: EnableDebugger2 as its first tag after the header."""
    body = zlib.decompress(swf[8:])
    at = (5 + 4 * (body[0] >> 3) + 7) // 8 + 4
    content = b"\0\0NO-PASSWORD\0"
    tag = struct.pack("<H", 64 << 6 | len(content)) + content
    body = body[:at] + tag + body[at:]
    return b"CWS" + swf[3:4] + struct.pack("<I", 8 + len(body)) + zlib.compress(body)


class PackageCheckerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp()
        path = lambda name: os.path.join(cls.work, name)
        gcc32, gcc64 = "i686-w64-mingw32-gcc", "x86_64-w64-mingw32-gcc"
        dll32 = compile_dll(gcc32, path("dll32.dll"))
        dll64 = compile_dll(gcc64, path("dll64.dll"))
        cls.dll32_without_finalizer = compile_dll(gcc32, path("nofin.dll"), "-DWITHOUT_FINALIZER")
        compile_library(gcc64, path("helper.dll"), HELPER)
        cls.dll64_importing_helper = compile_dll(gcc64, path("imports.dll"), "-DWITH_IMPORT", "helper.dll")
        cls.piehid32 = compile_piehid_dll(gcc32, path("piehid32.dll"))
        cls.piehid64 = compile_piehid_dll(gcc64, path("piehid64.dll"))
        cls.piehid64_without_send = compile_piehid_dll(gcc64, path("piehid64-nosend.dll"), leave_out="pieSendReport")
        swapped = dict(HID_FUNCTIONS, pieSendReport=4, pieFetchReport=21)
        cls.piehid32_swapped = compile_piehid_dll(gcc32, path("piehid32-swapped.dll"), ordinals=swapped)
        cls.piehid_so = compile_piehid_so(path("libpiehid.so.1"))
        cls.piehid_so_other_soname = compile_piehid_so(path("libother.so"), soname="libother.so.2")
        cls.piehid_so_without_close = compile_piehid_so(path("libnoclose.so"), leave_out="pieCloseDevice")
        cls.other_so = read(os.environ["MERVAK_OTHER_SO"])

        built = entries_of(os.environ["MERVAK_ANE"])
        template = read(os.path.join(ACTIONSCRIPT, "extension.xml"), "r")
        descriptor = template.replace("@VERSION_NUMBER@", "1.0.1").encode()
        swf = built["library.swf"]
        cls.dll32 = built.get(WINDOWS_DLL, dll32)
        cls.dll64 = built.get(WINDOWS64_DLL, dll64)
        stored, deflated = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED
        texts = lambda folder: [(folder + text, b"the text of " + text.encode(), deflated) for text in TEXTS]
        cls.good = [
            ("mimetype", built["mimetype"], stored),
            (DESCRIPTOR, descriptor, deflated),
            ("catalog.xml", built["catalog.xml"], deflated),
            ("library.swf", swf, deflated),
            (WINDOWS + "library.swf", swf, deflated),
            (WINDOWS_DLL, cls.dll32, deflated),
            (WINDOWS + "PIEHID.DLL", cls.piehid32, deflated),
            *texts(WINDOWS),
            (WINDOWS64 + "library.swf", swf, deflated),
            (WINDOWS64_DLL, cls.dll64, deflated),
            (WINDOWS64 + "PIEHID.DLL", cls.piehid64, deflated),
            *texts(WINDOWS64),
            (LINUX + "library.swf", swf, deflated),
            (LINUX_SO, built[LINUX_SO], deflated),
            (LINUX + "libpiehid.so.1", cls.piehid_so, deflated),
            *texts(LINUX),
            (LINUX + RULE, read(os.path.join(os.path.dirname(ACTIONSCRIPT), "piehid-hidapi", RULE)), deflated),
            ("META-INF/ANE/default/library.swf", built["META-INF/ANE/default/library.swf"], deflated),
        ]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def problems(self, entries, required=ALL_PLATFORMS, no_piehid=False):
        path = os.path.join(self.work, "package.ane")
        write_package(path, entries)
        return checker.check(path, list(required), no_piehid)

    def test_good_packages_pass(self):
        self.assertEqual(self.problems(self.good), [])
        helper = (WINDOWS + "Qt5Core.dll", self.dll32_without_finalizer, zipfile.ZIP_DEFLATED)
        self.assertEqual(self.problems(self.good + [helper]), [])
        # The Windows folders without our HID library, for the vendor's.
        windows_hid = [folder + name for folder in (WINDOWS, WINDOWS64)
                       for name in ("PIEHID.DLL", "hidapi-LICENSE.txt", "hidapi-copyright.txt")]
        self.assertEqual(self.problems(without(self.good, *windows_hid), no_piehid=True), [])

    def test_broken_packages(self):
        good = self.good
        mimetype = good[0]
        deflated = zipfile.ZIP_DEFLATED
        cases = [
            ("mimetype second", good[1:2] + good[:1] + good[2:], "mimetype is not the first entry"),
            ("mimetype compressed", [(mimetype[0], mimetype[1], zipfile.ZIP_DEFLATED)] + good[1:],
             "mimetype is compressed"),
            ("mimetype of another kind", replace(good, "mimetype", b"application/zip"), "mimetype does not hold"),
            ("descriptor cut short", replace(good, DESCRIPTOR, dict((n, d) for n, d, _ in good)[DESCRIPTOR][:200]),
             "is not well formed"),
            ("descriptor missing", without(good, DESCRIPTOR), "extension.xml missing"),
            ("descriptor without a name", descriptor_without(good, "name"), "extension.xml: no name"),
            ("descriptor without a copyright", descriptor_without(good, "copyright"), "extension.xml: no copyright"),
            ("Linux library missing", without(good, LINUX_SO), "native library " + LINUX_SO + " missing"),
            ("Windows DLL missing", without(good, WINDOWS_DLL), "native library " + WINDOWS_DLL + " missing"),
            ("default folder missing", without(good, "META-INF/ANE/default/library.swf"),
             "META-INF/ANE/default/library.swf missing"),
            ("library.swf changed after the catalog", replace(good, "library.swf", good[3][1] + b"\0"),
             "does not match library.swf"),
            ("a debug library.swf", replace(good, LINUX + "library.swf", with_debugger_tag(good[3][1])),
             LINUX + "library.swf is a debug build (it carries EnableDebugger2)"),
            ("a library.swf that is no SWF", replace(good, WINDOWS + "library.swf", b"PK\3\4 not a swf"),
             WINDOWS + "library.swf is not a SWF this check can read"),
            ("64-bit DLL under Windows-x86", replace(good, WINDOWS_DLL, self.dll64),
             "Windows-x86: MervakANE.dll is PE32+ x86-64, not PE32 i386"),
            ("32-bit DLL under Windows-x86-64", replace(good, WINDOWS64_DLL, self.dll32),
             "Windows-x86-64: MervakANE.dll is PE32 i386, not PE32+ x86-64"),
            ("64-bit DLL beside MervakANE.dll", good + [(WINDOWS + "Qt5Core.dll", self.dll64, deflated)],
             "Qt5Core.dll beside MervakANE.dll is PE32+ x86-64, not PE32 i386"),
            ("DLL without finalizer", replace(good, WINDOWS_DLL, self.dll32_without_finalizer),
             "MervakANE.dll does not export finalizer"),
            ("DLL importing a DLL that is not Windows'", replace(good, WINDOWS64_DLL, self.dll64_importing_helper),
             "Windows-x86-64: MervakANE.dll imports helper.dll, which is not one of Windows' own DLLs nor "
             "Adobe AIR.dll"),
            ("Windows DLL under Linux-x86-64", replace(good, LINUX_SO, self.dll32),
             "libMervakANE.so is not a ELF64 x86-64 library"),
            ("Linux library without the entry points", replace(good, LINUX_SO, self.other_so),
             "libMervakANE.so does not export initializer"),
            ("Windows platform required but absent", without_platform(good, "Windows-x86"),
             "platform Windows-x86 missing"),
            ("Windows-x86-64 required but absent", without_platform(good, "Windows-x86-64"),
             "platform Windows-x86-64 missing"),
            ("PIEHID.DLL missing", without(good, WINDOWS64 + "PIEHID.DLL"),
             "Windows-x86-64: HID library PIEHID.DLL missing"),
            ("64-bit PIEHID.DLL under Windows-x86", replace(good, WINDOWS + "PIEHID.DLL", self.piehid64),
             "Windows-x86: PIEHID.DLL is PE32+ x86-64, not PE32 i386"),
            ("PIEHID.DLL without an ordinal", replace(good, WINDOWS64 + "PIEHID.DLL", self.piehid64_without_send),
             "Windows-x86-64: PIEHID.DLL does not export ordinal 21 (pieSendReport)"),
            ("PIEHID.DLL with two ordinals swapped", replace(good, WINDOWS + "PIEHID.DLL", self.piehid32_swapped),
             "Windows-x86: PIEHID.DLL exports pieFetchReport at ordinal 21, where pieSendReport belongs"),
            ("Linux HID library missing", without(good, LINUX + "libpiehid.so.1"),
             "Linux-x86-64: HID library libpiehid.so.1 missing"),
            ("Linux HID library missing, with no PIEHID.DLL asked for", without(good, LINUX + "libpiehid.so.1"),
             "Linux-x86-64: HID library libpiehid.so.1 missing", True),
            ("Linux HID library of another soname", replace(good, LINUX + "libpiehid.so.1",
                                                            self.piehid_so_other_soname),
             "Linux-x86-64: libpiehid.so.1 has the soname libother.so.2, not libpiehid.so.1"),
            ("Linux HID library without a function", replace(good, LINUX + "libpiehid.so.1",
                                                             self.piehid_so_without_close),
             "Linux-x86-64: libpiehid.so.1 does not export pieCloseDevice"),
            ("Qt's licence missing", without(good, WINDOWS64 + "Qt-LICENSE.LGPL3.txt"),
             "Windows-x86-64: licence text Qt-LICENSE.LGPL3.txt missing"),
            ("Qt's copyright record missing", without(good, LINUX + "Qt-copyright.txt"),
             "Linux-x86-64: licence text Qt-copyright.txt missing"),
            ("hidapi's licence missing beside PIEHID.DLL", without(good, WINDOWS + "hidapi-LICENSE.txt"),
             "Windows-x86: licence text hidapi-LICENSE.txt missing"),
            ("hidapi's copyright record missing", without(good, LINUX + "hidapi-copyright.txt"),
             "Linux-x86-64: licence text hidapi-copyright.txt missing"),
            ("udev rule missing", without(good, LINUX + RULE),
             "Linux-x86-64: 70-mervak-keypads.rules missing beside libpiehid.so.1"),
            ("udev rule empty", replace(good, LINUX + RULE, b""), "Linux-x86-64: 70-mervak-keypads.rules is empty"),
            ("empty licence text", replace(good, WINDOWS + "Qt-LICENSE.GPL3.txt", b"\n"),
             "Windows-x86: licence text Qt-LICENSE.GPL3.txt is empty"),
        ]
        for case in cases:
            name, entries, expected = case[:3]
            with self.subTest(name):
                problems = self.problems(entries, no_piehid=case[3] if len(case) > 3 else False)
                self.assertTrue(any(expected in p for p in problems), f"expected {expected!r}, got {problems}")

    def test_command_line(self):
        path = os.path.join(self.work, "cli.ane")
        without_piehid = without(self.good, WINDOWS + "PIEHID.DLL")
        write_package(path, self.good)
        size = os.path.getsize(path)
        for entries, options, status in [(self.good, [], 0), (without(self.good, LINUX_SO), [], 1),
                                         (without_piehid, [], 1), (without_piehid, ["--no-piehid"], 0),
                                         (self.good, ["--max-bytes", str(size)], 0),
                                         (self.good, ["--max-bytes", str(size - 1)], 1)]:
            write_package(path, entries)
            run = subprocess.run([sys.executable, os.path.join(ACTIONSCRIPT, "check-ane.py"), path,
                                  "--platforms", ",".join(ALL_PLATFORMS), *options], capture_output=True, text=True)
            self.assertEqual(run.returncode, status, run.stdout + run.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
