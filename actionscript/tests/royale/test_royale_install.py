#!/usr/bin/env python3
"""royale.sh when two builds on one machine ask for Royale at the same time.

The install runs with stand-ins for npm and java on PATH, in a cache folder of
its own: the first caller's npm waits until the test lets it go, so the second
caller arrives while the first one's install is half made. The second must wait
and take the first one's result, not start an install of its own (which would
delete the first one's half-made folder).
"""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROYALE_SH = os.path.join(os.path.dirname(os.path.dirname(HERE)), "royale.sh")

# npm install --prefix DIR ...: the SDK's folders, a mark per run, then a wait for "go".
FAKE_NPM = """#!/bin/sh
while [ "$1" != "--prefix" ]; do shift; done
mkdir -p "$2/node_modules/@apache-royale/royale-js/royale-typedefs/airglobal/src/main"
runs=$MARKS/npm-runs
echo run >>"$runs"
while [ ! -e "$MARKS/go" ]; do sleep 0.05; done
"""
# java -jar TOOL ... -output=FILE: leaves FILE.
FAKE_JAVA = """#!/bin/sh
for arg; do case "$arg" in -output=*) : >"${arg#-output=}" ;; esac; done
"""


def wait_for(condition, what, timeout=60):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.02)


def waiting_in_flock(pid):
    """True when a flock process, child of pid, is there (royale.sh waiting for the lock)."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as file:
                fields = file.read().rsplit(")", 1)
            name = fields[0].split("(", 1)[1]
            parent = int(fields[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        if parent == pid and name == "flock":
            return True
    return False


class RoyaleInstallTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.marks = os.path.join(self.work, "marks")
        tools = os.path.join(self.work, "tools")
        os.makedirs(self.marks)
        os.makedirs(tools)
        for name, text in (("npm", FAKE_NPM), ("java", FAKE_JAVA), ("node", "#!/bin/sh\n")):
            with open(os.path.join(tools, name), "w") as file:
                file.write(text)
            os.chmod(os.path.join(tools, name), 0o755)
        self.env = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"],
                        XDG_CACHE_HOME=os.path.join(self.work, "cache"), MARKS=self.marks)

    def tearDown(self):
        open(os.path.join(self.marks, "go"), "w").close()
        shutil.rmtree(self.work)

    def start(self):
        return subprocess.Popen(["bash", ROYALE_SH], env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

    def npm_runs(self):
        try:
            with open(os.path.join(self.marks, "npm-runs")) as file:
                return len(file.readlines())
        except FileNotFoundError:
            return 0

    def test_second_caller_waits_and_takes_the_first_install(self):
        first = self.start()
        wait_for(lambda: self.npm_runs() == 1, "the first install to reach npm")
        second = self.start()
        wait_for(lambda: waiting_in_flock(second.pid) or self.npm_runs() > 1 or second.poll() is not None,
                 "the second caller to wait or to install")
        open(os.path.join(self.marks, "go"), "w").close()
        outputs = [process.communicate(timeout=60) for process in (first, second)]
        for process, (out, err) in zip((first, second), outputs):
            self.assertEqual(process.returncode, 0, err)
        folder = outputs[0][0].strip()
        self.assertEqual(outputs[1][0].strip(), folder)
        self.assertEqual(self.npm_runs(), 1, "the second caller ran an install of its own")
        self.assertTrue(os.path.isfile(os.path.join(folder, ".mervak-complete")))
        self.assertTrue(os.path.isfile(os.path.join(folder, "airglobal.swc")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
