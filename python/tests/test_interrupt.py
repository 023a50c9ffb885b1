"""Ctrl-C ends a long count soon and leaves the interpreter usable."""

import os
import signal
import subprocess
import time
import unittest

import support

CHILD = """
import time, evtmotif
net = evtmotif.load({example!r})
print("ready", flush=True)
try:
    evtmotif.count(net, 8, 6, 3000, threads=2)
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
print("usable", evtmotif.count(net, 2, 2, 300).total, flush=True)
"""


class Interruption(unittest.TestCase):
    def test_sigint_ends_a_long_count_within_a_second_or_two(self):
        child = subprocess.Popen(support.python_command(CHILD.format(example=support.EXAMPLE)),
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(child.kill)
        self.assertEqual(child.stdout.readline(), "ready\n")
        time.sleep(1.0)  # well into the count, which takes far longer
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        line = child.stdout.readline()
        waited = time.monotonic() - sent
        self.assertEqual(line, "interrupted\n", child.stderr.read())
        self.assertLess(waited, 2.0)
        self.assertEqual(child.stdout.readline(), "usable 52270\n")
        self.assertEqual(child.wait(timeout=30), 0)


if __name__ == "__main__":
    unittest.main()
