"""Shared pieces of the package tests: where the programs and the example are,
running evtmotif on a file, and seeded random networks."""

import contextlib
import os
import random
import subprocess
import sys
import tempfile

EVTMOTIF_BIN = os.environ.get("EVTMOTIF_BIN", "evtmotif")
CATALOG_BIN = os.environ.get("EVTMOTIF_CATALOG_BIN", "evtmotif_catalog")
SIGNIFICANCE_BIN = os.environ.get("EVTMOTIF_SIGNIFICANCE_BIN", "evtmotif_significance")
SOURCE_DIR = os.environ.get("EVTMOTIF_SOURCE_DIR",
                            os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
EXAMPLE = os.path.join(SOURCE_DIR, "examples", "workplace_InVS13.tsv")


def run_program(arguments, cwd, program=EVTMOTIF_BIN):
    """Runs `program` (evtmotif by default) with `arguments` in `cwd`; returns the completed process."""
    return subprocess.run([program] + [str(a) for a in arguments], cwd=cwd, capture_output=True,
                          text=True, check=False)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def counts_of_file(path):
    """The counts file as a list of (code, count) in file order."""
    rows = []
    with open(path, encoding="utf-8") as file:
        for line in file:
            code, value = line.rstrip("\n").split("\t")
            rows.append((code, int(value)))
    return rows


def gdv_of_file(path):
    """The gdv file as a list of (label, counts...) tuples."""
    rows = []
    with open(path, encoding="utf-8") as file:
        for line in file:
            fields = line.rstrip("\n").split(" ")
            rows.append((fields[0],) + tuple(int(f) for f in fields[1:]))
    return rows


def write_lines(path, lines):
    with open(path, "w", encoding="utf-8", newline="\n") as file:
        for line in lines:
            file.write(line + "\n")


def random_events(seed, nodes=12, events=300, span=400):
    """A seeded network in time order with what makes counting hard: bursts of
    events at one time, repeated pairs, a hub and equal time stamps."""
    generator = random.Random(seed)
    rows = []
    time = 0
    hub = f"n{generator.randrange(nodes)}"
    while len(rows) < events:
        time += generator.choice((0, 0, 1, 2, 3, span // 20))
        burst = generator.choice((1, 1, 1, 2, 4))
        for _ in range(burst):
            first = hub if generator.random() < 0.3 else f"n{generator.randrange(nodes)}"
            second = f"n{generator.randrange(nodes)}"
            if first == second:
                continue
            rows.append((first, second, time))
            if generator.random() < 0.1:
                rows.append((first, second, time))  # a duplicate line
    return rows


class TemporaryFolder:
    """A temporary directory for a test case, removed afterwards."""

    def __init__(self, test):
        self._folder = tempfile.TemporaryDirectory(prefix="evtmotif_py_")
        test.addCleanup(self._folder.cleanup)
        self.path = self._folder.name

    def file(self, name):
        return os.path.join(self.path, name)


def python_command(code):
    """A command running `code` in a fresh interpreter like this one, with the package on its path."""
    return [sys.executable, "-c", code]


@contextlib.contextmanager
def without_pandas():
    """Makes "import pandas" fail inside the block, as where pandas is not installed."""
    saved = sys.modules.get("pandas")
    sys.modules["pandas"] = None
    try:
        yield
    finally:
        if saved is None:
            del sys.modules["pandas"]
        else:
            sys.modules["pandas"] = saved
