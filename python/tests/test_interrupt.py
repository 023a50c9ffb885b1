"""Ctrl-C ends a long count or significance run soon and leaves the interpreter usable."""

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
    {long_run}
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
print("usable", evtmotif.count(net, 2, 2, 300).total, flush=True)
"""

# Each takes far longer than the wait before the signal; the significance run
# is still counting the data then, so the signal must stop a count under way.
LONG_RUNS = [
    "evtmotif.count(net, 8, 6, 3000, threads=2)",
    "evtmotif.significance(net, 8, 6, 3000, randomizations=1000, model='both', threads=2)",
    "evtmotif.estimate(net, 8, 6, 3000, 0.9, threads=2)",
]


class Interruption(unittest.TestCase):
    def test_sigint_ends_a_long_run_within_a_second_or_two(self):
        for long_run in LONG_RUNS:
            with self.subTest(long_run):
                code = CHILD.format(example=support.EXAMPLE, long_run=long_run)
                child = subprocess.Popen(support.python_command(code), stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, text=True)
                self.addCleanup(child.kill)
                self.assertEqual(child.stdout.readline(), "ready\n")
                time.sleep(1.0)  # well into the run, which takes far longer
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
