#!/usr/bin/env python3
"""The compile lines of the AIR developer's guide, taken from the guide and run.

    test_compile_lines.py GUIDE MERVAK_ROOT

The shell block after the mark "<!-- compile lines: tested -->" runs with bash
in an empty folder, with its MERVAK= line pointing at this tree, as a newcomer
would run it after ./run ane; it must leave KeypadLights.swf, without an error
or a warning from the compiler.
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

MARK = "<!-- compile lines: tested -->"


def guide_block(guide):
    at = guide.index(MARK)
    match = re.compile(r"```sh\n(.*?)```", re.S).search(guide, at)
    if match is None:
        raise AssertionError("no ```sh block after the mark")
    return match.group(1)


class GuideCompileLinesTest(unittest.TestCase):
    def test_compile_lines_compile_the_example(self):
        with open(GUIDE, encoding="utf-8") as file:
            block = guide_block(file.read())
        self.assertRegex(block, r"(?m)^MERVAK=", "the block names the tree in a MERVAK= line")
        script = re.sub(r"(?m)^MERVAK=.*$", "MERVAK=" + ROOT.replace("'", ""), block)
        with tempfile.TemporaryDirectory() as folder:
            run = subprocess.run(["bash", "-euo", "pipefail", "-c", script], cwd=folder,
                                 capture_output=True, text=True, timeout=240)
            output = run.stdout + run.stderr
            self.assertEqual(run.returncode, 0, output)
            self.assertNotRegex(output, r"Error:|Warning:", output)
            self.assertTrue(os.path.getsize(os.path.join(folder, "KeypadLights.swf")) > 0, output)


if __name__ == "__main__":
    GUIDE, ROOT = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
