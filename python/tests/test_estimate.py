"""estimate(): estimated counts from a sample of the roots, against count() and the program's -e."""

import math
import os
import threading
import unittest

import evtmotif
import support


class Estimate(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.net = evtmotif.load(support.EXAMPLE)

    def test_the_whole_work_gives_the_exact_counts_with_no_error(self):
        for causal in (False, True):
            with self.subTest(causal=causal):
                exact = evtmotif.count(self.net, 3, 3, 300, causal=causal).counts
                result = evtmotif.estimate(self.net, 3, 3, 300, 1, causal=causal)
                self.assertEqual([row.code for row in result.rows], list(exact))
                for row in result.rows:
                    self.assertEqual(row, evtmotif.EstimateRow(row.code, exact[row.code], 0.0, exact[row.code],
                                                               exact[row.code]))
                self.assertEqual(result.total, sum(exact.values()))
                self.assertEqual((result.roots_counted, result.roots), (len(self.net), len(self.net)))
                self.assertEqual(result.total_relative_se, 0)

    def test_write_gives_the_programs_files_byte_for_byte_on_any_threads(self):
        folder = support.TemporaryFolder(self)
        run = support.run_program([support.EXAMPLE, 4, 3, 300, "prog", "-e", "0.2", "-s", "4", "-p", "3"],
                                  folder.path)
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertIn("Sample: fraction 0.2 of the work, seed 4; graphlets counted from ", run.stdout)
        for threads in (1, 5):
            result = evtmotif.estimate(self.net, 4, 3, 300, 0.2, seed=4, threads=threads)
            names = result.write(folder.file(f"py{threads}"))
            self.assertEqual(names, [folder.file(f"py{threads}_destimates_4_3_300.txt"),
                                     folder.file(f"py{threads}_time_4_3_300.txt")])
            self.assertEqual(support.read(names[0]), support.read(folder.file("prog_destimates_4_3_300.txt")))
        causal = evtmotif.estimate(self.net, 3, 3, 300, 0.5, causal=True).write(folder.file("c"))
        self.assertEqual(os.path.basename(causal[0]), "c_dcestimates_3_3_300.txt")
        with self.assertRaises(OSError):
            result.write(folder.file("missing/folder/out"))

    def test_the_sample_is_a_share_of_the_roots_and_seeds_differ(self):
        first = evtmotif.estimate(self.net, 3, 3, 300, 0.1, seed=1)
        second = evtmotif.estimate(self.net, 3, 3, 300, 0.1, seed=2)
        self.assertLess(first.roots_counted, first.roots / 2)
        self.assertGreater(first.sampled_blocks, 0)
        self.assertEqual(evtmotif.estimate(self.net, 3, 3, 300, 1).sampled_blocks, 0)
        self.assertNotEqual(first.rows, second.rows)
        for row in first.rows:
            self.assertLessEqual(row.low, row.estimate)
            self.assertAlmostEqual(row.high - row.estimate, 1.959963984540054 * row.se, delta=1e-6 * row.high)
        self.assertAlmostEqual(first.total_relative_se, first.total_se / first.total)
        self.assertIn("fraction 0.1, seed 1", repr(first))

    def test_bad_values_are_refused_with_the_programs_messages(self):
        fraction = "ERROR: the fraction of -e must be a decimal number above 0 and at most 1, such as 0.01"
        for value in (0, -0.5, 1.5, math.nan, math.inf):
            with self.subTest(fraction=value), self.assertRaisesRegex(ValueError, f"^{fraction}$"):
                evtmotif.estimate(self.net, 3, 3, 300, value)
        for value in ("0.1", True, None):
            with self.subTest(fraction=value), self.assertRaises(TypeError):
                evtmotif.estimate(self.net, 3, 3, 300, value)
        with self.assertRaisesRegex(ValueError, "^ERROR: the seed must be a non-negative integer of at most 19 digits$"):
            evtmotif.estimate(self.net, 3, 3, 300, 0.5, seed=-1)
        with self.assertRaises(ValueError):
            evtmotif.estimate(self.net, 0, 3, 300, 0.5)
        with self.assertRaises(TypeError):
            evtmotif.estimate("net.tsv", 3, 3, 300, 0.5)

    def test_other_threads_run_while_an_estimate_runs(self):
        # The estimate releases the GIL: a Python thread keeps counting meanwhile.
        ticks = []
        done = threading.Event()

        def tick():
            while not done.is_set():
                ticks.append(1)
                done.wait(0.001)

        ticker = threading.Thread(target=tick)
        ticker.start()
        try:
            result = evtmotif.estimate(self.net, 7, 5, 300, 0.5, threads=1)
        finally:
            done.set()
            ticker.join()
        self.assertGreater(result.wall_seconds, 0.05)
        self.assertGreater(len(ticks), 10)

    def test_to_pandas(self):
        try:
            import pandas  # noqa: F401
        except ImportError:
            self.skipTest("pandas is not installed (Debian package python3-pandas)")
        result = evtmotif.estimate(self.net, 3, 3, 300, 0.3)
        frame = result.to_pandas()
        self.assertEqual(list(frame.columns), ["code", "estimate", "se", "low", "high"])
        self.assertEqual([tuple(values) for _, values in frame.iterrows()], [tuple(row) for row in result.rows])


if __name__ == "__main__":
    unittest.main()
