"""Errors reach Python as exceptions that carry the program's messages."""

import os
import unittest

import evtmotif

import support


class Errors(unittest.TestCase):
    def setUp(self):
        self.net = evtmotif.from_events([("a", "b", 1), ("b", "c", 2), ("a", "c", 3)])

    def test_a_file_that_cannot_be_opened(self):
        folder = support.TemporaryFolder(self)
        missing = folder.file("missing.tsv")
        with self.assertRaisesRegex(OSError, f"ERROR: Unable to open file '{missing}'"):
            evtmotif.load(missing)
        support.write_lines(folder.file("s0.txt"), ["a\tb"])
        with self.assertRaisesRegex(OSError, "ERROR: Unable to open file"):
            evtmotif.load([folder.file("s0.txt"), missing])

    def test_a_file_that_cannot_be_written(self):
        result = evtmotif.count(self.net, 2, 3, 1, orbits=True)
        folder = support.TemporaryFolder(self)
        base = os.path.join(folder.path, "no such folder", "out")
        counts = evtmotif.output_names(base, 2, 3, 1)["counts"]
        with self.assertRaisesRegex(OSError, f"ERROR: Unable to write file '{counts}'"):
            result.write(base)
        # Lists that cannot be opened are errors, found before anything is written.
        missing = folder.file("no list.txt")
        for ask in (lambda: result.gdv(missing), lambda: result.write(folder.file("out"), orbit_keys=missing),
                    lambda: result.write(folder.file("out"), graphlets=missing)):
            with self.assertRaisesRegex(OSError, f"ERROR: Unable to open file '{missing}'"):
                ask()
        self.assertEqual(os.listdir(folder.path), [])

    def test_bad_limits(self):
        cases = [
            (dict(k_max=0), ValueError, "k_max must be a positive integer"),
            (dict(k_max=2**31), ValueError, "k_max must be a positive integer"),
            (dict(n_max=-1), ValueError, "n_max must be a positive integer"),
            (dict(delta_t=-1), ValueError, "delta_t must be a non-negative integer"),
            (dict(delta_t=2**63), ValueError, "delta_t must be a non-negative integer"),
            (dict(threads=0), ValueError, "the number of threads must be a positive integer"),
            (dict(threads=1_000_000), ValueError, "the number of threads must be a positive integer"),
            (dict(k_max=2.0), TypeError, "k_max must be an int"),
            (dict(delta_t="300"), TypeError, "delta_t must be an int"),
            (dict(n_max=True), TypeError, "n_max must be an int"),
        ]
        for change, error, message in cases:
            with self.subTest(change=change):
                limits = dict(k_max=3, n_max=3, delta_t=10)
                limits.update(change)
                with self.assertRaisesRegex(error, message):
                    evtmotif.count(self.net, **limits)
        with self.assertRaisesRegex(ValueError, "k_max must be a positive integer"):
            evtmotif.catalog(0, 3)
        with self.assertRaisesRegex(ValueError, "the delimiter must not be empty"):
            evtmotif.load(support.EXAMPLE, delimiter="")
        with self.assertRaises(TypeError):
            evtmotif.count("not a network", 3, 3, 10)

    def test_more_threads_than_roots_run_as_many_as_there_are_roots(self):
        result = evtmotif.count(self.net, 2, 2, 5, threads=999_999)
        self.assertEqual(result.threads, 3)
        self.assertEqual(result.counts, evtmotif.count(self.net, 2, 2, 5, threads=1).counts)

    def test_orbits_asked_of_a_count_without_them(self):
        result = evtmotif.count(self.net, 2, 3, 1)
        for ask in (lambda: result.orbits, lambda: result.gdv(["12_1"]),
                    lambda: result.write("unused", orbit_keys=["12_1"])):
            with self.assertRaisesRegex(ValueError, "orbits=True"):
                ask()

    def test_counts_past_64_bits_raise(self):
        # 200 events between two nodes, all within the window: more chains of
        # 40 events than 64 bits can count.
        burst = evtmotif.from_events([("a", "b", t) for t in range(200)])
        with self.assertRaisesRegex(OverflowError, "ERROR: a graphlet count passed 18446744073709551615"):
            evtmotif.count(burst, 40, 2, 1000)
        self.assertEqual(evtmotif.count(burst, 2, 2, 1000).counts, {"12": 200, "1212": 19900})

    def test_graphlets_too_large_to_encode_raise(self):
        path = evtmotif.from_events([(f"v{i}", f"v{i + 1}", i) for i in range(1, 70001)])
        with self.assertRaisesRegex(OverflowError, "more than 65535 nodes"):
            evtmotif.count(path, 100000, 100000, 1)

    def test_catalog_too_large(self):
        with self.assertRaisesRegex(ValueError, "would hold more than 10000000 graphlet codes"):
            evtmotif.catalog(10, 11)

    def test_mismatched_orbit_list_warns(self):
        result = evtmotif.count(self.net, 2, 3, 1, orbits=True)
        with self.assertWarnsRegex(RuntimeWarning, "the input k_max and n_max do not match the orbit file"):
            rows = result.gdv(["12_1"])
        self.assertEqual(rows, [("a", 2), ("b", 2), ("c", 2)])


if __name__ == "__main__":
    unittest.main()
