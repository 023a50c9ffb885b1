"""The package as a user meets it: importing, its version, progress, pandas."""

import contextlib
import importlib.metadata
import io
import os
import re
import subprocess
import unittest

import evtmotif

import support


class Import(unittest.TestCase):
    def test_imports_quietly_in_a_fresh_interpreter_without_optional_packages(self):
        code = ("import sys, evtmotif; "
                "print(sorted(set(evtmotif.__all__) - set(dir(evtmotif))), "
                "[name for name in ('pandas', 'tqdm', 'numpy') if name in sys.modules])")
        run = subprocess.run(support.python_command(code), capture_output=True, text=True, check=True)
        self.assertEqual((run.stdout, run.stderr), ("[] []\n", ""))


class Version(unittest.TestCase):
    def test_is_the_projects_version_and_the_programs(self):
        self.assertRegex(evtmotif.__version__, r"^[0-9]+\.[0-9]+\.[0-9]+$")
        with open(os.path.join(support.SOURCE_DIR, "CMakeLists.txt"), encoding="utf-8") as file:
            project = re.search(r"^project\(evtmotif VERSION ([0-9.]+)", file.read(), re.MULTILINE)
        self.assertEqual(evtmotif.__version__, project.group(1))
        folder = support.TemporaryFolder(self)
        run = support.run_program(["--version"], folder.path)
        self.assertEqual((run.returncode, run.stdout), (0, f"evtmotif {evtmotif.__version__}\n"))

    def test_an_installed_distribution_says_the_same_version(self):
        try:
            distribution = importlib.metadata.distribution("evtmotif")
        except importlib.metadata.PackageNotFoundError:
            self.skipTest("evtmotif is not installed as a distribution (pip install .)")
        installed = os.path.realpath(distribution.locate_file(os.path.join("evtmotif", "__init__.py")))
        if installed != os.path.realpath(evtmotif.__file__):
            self.skipTest(f"evtmotif is imported from {evtmotif.__file__}, not from its installed distribution")
        self.assertEqual(distribution.version, evtmotif.__version__)


class Progress(unittest.TestCase):
    def test_callable_sees_every_event_in_order(self):
        seen = []
        net = evtmotif.load(support.EXAMPLE)
        evtmotif.count(net, 3, 3, 300, progress=lambda done, total: seen.append((done, total)))
        self.assertTrue(seen)
        self.assertEqual(seen[-1], (len(net), len(net)))
        self.assertEqual([done for done, _ in seen], sorted(done for done, _ in seen))

    def test_an_exception_in_the_callable_ends_the_count(self):
        def fail(done, total):
            raise RuntimeError("stop here")
        with self.assertRaisesRegex(RuntimeError, "stop here"):
            evtmotif.count(evtmotif.load(support.EXAMPLE), 3, 3, 300, progress=fail)

    def test_plain_text_on_standard_error_without_tqdm(self):
        code = ("import sys; sys.modules['tqdm'] = None; import evtmotif; "
                f"evtmotif.count(evtmotif.load({support.EXAMPLE!r}), 3, 3, 300, progress=True)")
        run = subprocess.run(support.python_command(code), capture_output=True, text=True, check=True)
        self.assertEqual(run.stdout, "")
        self.assertTrue(run.stderr.endswith("Counting graphlets: 100% (9827 of 9827 events)\n"), run.stderr)


class Pandas(unittest.TestCase):
    def test_to_pandas_without_pandas_names_it(self):
        result = evtmotif.count(evtmotif.from_events([("a", "b", 1)]), 2, 2, 1)
        with support.without_pandas(), self.assertRaises(ImportError) as caught:
            result.to_pandas()
        self.assertEqual(caught.exception.name, "pandas")
        self.assertIn("pandas", str(caught.exception))

    def test_data_frame(self):
        try:
            import pandas  # noqa: F401
        except ImportError:
            self.skipTest("pandas is not installed (Debian package python3-pandas)")
        if not hasattr(evtmotif._evtmotif, "code_shapes"):
            self.skipTest("built without the drawing library")
        result = evtmotif.count(evtmotif.load(support.EXAMPLE), 3, 3, 300)
        frame = result.to_pandas()
        self.assertEqual(list(frame.columns), ["code", "events", "nodes", "count"])
        self.assertEqual(list(frame["code"]), list(result.counts))
        self.assertEqual(list(frame["count"]), list(result.counts.values()))
        row = frame.set_index("code").loc["121223"]
        self.assertEqual((row["events"], row["nodes"]), (3, 3))
        self.assertEqual(frame["count"].sum(), result.total)


if __name__ == "__main__":
    unittest.main()
