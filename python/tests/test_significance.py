"""significance(): the same figures and files as the program evtmotif_significance,
the same result for any number of threads, errors and progress."""

import math
import os
import unittest

import evtmotif

import support


def file_line(row):
    """A row as the significance file writes it."""
    z = "" if row.z is None else f"{row.z:.6f}"
    return (f"{row.code}\t{row.observed}\t{row.mean:.6f}\t{row.sd:.6f}\t{z}\t{row.p_ge:.6f}\t{row.p_le:.6f}")


def generated_network_file(folder, seed):
    path = folder.file(f"seed{seed}.tsv")
    support.write_lines(path, (f"{a}\t{b}\t{t}" for a, b, t in support.random_events(seed)))
    return path


class SignificanceMatchesTheProgram(unittest.TestCase):
    # (name, network, k_max, n_max, delta_t, causal, model, seeds, randomizations);
    # networks: the example or the seed of a generated one.
    CASES = [
        ("example both", "example", 3, 3, 300, False, "both", (1, 7), 12),
        ("example causal links", "example", 3, 3, 300, True, "links", (1, 7), 8),
        ("generated both", 4, 4, 3, 5, False, "both", (1, 7), 15),
        ("generated causal times", 5, 3, 4, 20, True, "times", (1, 7), 10),
    ]

    def test_figures_and_files(self):
        for name, network, k_max, n_max, delta_t, causal, model, seeds, randomizations in self.CASES:
            folder = support.TemporaryFolder(self)
            path = support.EXAMPLE if network == "example" else generated_network_file(folder, network)
            net = evtmotif.load(path)
            for seed in seeds:
                with self.subTest(name, seed=seed):
                    program_base = folder.file(f"prog{seed}")
                    arguments = [path, k_max, n_max, delta_t, program_base, "-r", randomizations, "-m", model,
                                 "-s", seed, "-p", 3] + (["-t"] if causal else [])
                    run = support.run_program(arguments, folder.path, support.SIGNIFICANCE_BIN)
                    self.assertEqual(run.returncode, 0, run.stdout)

                    result = evtmotif.significance(net, k_max, n_max, delta_t, randomizations=randomizations,
                                                   model=model, seed=seed, causal=causal, threads=3)
                    models = ("times", "links") if model == "both" else (model,)
                    self.assertEqual(result.models, models)
                    self.assertEqual((result.randomizations, result.seed), (randomizations, seed))

                    written = result.write(folder.file(f"py{seed}"))
                    expected = [evtmotif.output_names(program_base, k_max, n_max, delta_t, causal)["counts"]]
                    marker = "c" if causal else ""
                    for each in models:
                        part = f"_{each}" if len(models) > 1 else ""
                        expected.append(f"{program_base}{part}_d{marker}significance_{k_max}_{n_max}_{delta_t}.txt")
                    self.assertEqual(written, [name.replace(program_base, folder.file(f"py{seed}"))
                                               for name in expected])
                    for ours, theirs in zip(written, expected):
                        self.assertEqual(support.read(ours), support.read(theirs), os.path.basename(theirs))

                    # The rows as Python values say what the files say.
                    self.assertEqual(list(result.observed.counts.items()), support.counts_of_file(expected[0]))
                    for each, file_name in zip(models, expected[1:]):
                        with open(file_name, encoding="utf-8") as file:
                            lines = file.read().splitlines()
                        self.assertEqual(lines[0], "code\tobserved\tmean\tsd\tz\tp_ge\tp_le")
                        rows = result.statistics[each]
                        self.assertEqual([file_line(row) for row in rows], lines[1:])
                        for row in rows:
                            self.assertIsInstance(row.observed, int)
                            self.assertTrue(row.z is None or isinstance(row.z, float))
                            self.assertEqual(row.z is None, row.sd == 0)
                            self.assertEqual(row.observed, result.observed.counts.get(row.code, 0))

    def test_directed_network_writes_the_programs_directed_files(self):
        folder = support.TemporaryFolder(self)
        program_base = folder.file("prog")
        arguments = [support.EXAMPLE, 3, 3, 300, program_base, "-r", 3, "-m", "both", "-D", "-p", 2, "-q"]
        run = support.run_program(arguments, folder.path, support.SIGNIFICANCE_BIN)
        self.assertEqual(run.returncode, 0, run.stdout)
        net = evtmotif.load(support.EXAMPLE, directed=True)
        result = evtmotif.significance(net, 3, 3, 300, randomizations=3, model="both", threads=2)
        self.assertTrue(result.observed.directed)
        written = result.write(folder.file("py"))
        expected = [program_base + "_dDcounts_3_3_300.txt", program_base + "_times_dDsignificance_3_3_300.txt",
                    program_base + "_links_dDsignificance_3_3_300.txt"]
        self.assertEqual(written, [name.replace(program_base, folder.file("py")) for name in expected])
        for ours, theirs in zip(written, expected):
            self.assertEqual(support.read(ours), support.read(theirs), os.path.basename(theirs))

    def test_same_seed_same_result_whatever_the_threads(self):
        folder = support.TemporaryFolder(self)
        net = evtmotif.load(generated_network_file(folder, 6))
        options = dict(k_max=4, n_max=4, delta_t=5, randomizations=20, model="both")
        one = evtmotif.significance(net, seed=3, threads=1, **options)
        for threads in (2, 5, None):
            with self.subTest(threads=threads):
                many = evtmotif.significance(net, seed=3, threads=threads, **options)
                self.assertEqual(many.statistics, one.statistics)
                self.assertEqual(many.observed.counts, one.observed.counts)
        other = evtmotif.significance(net, seed=4, threads=1, **options)
        self.assertEqual(other.observed.counts, one.observed.counts)
        for model in ("times", "links"):
            self.assertNotEqual([row.mean for row in other.statistics[model]],
                                [row.mean for row in one.statistics[model]], model)

    def test_equal_time_stamps_leave_no_z_score(self):
        net = evtmotif.from_events([("a", "b", 7), ("b", "c", 7), ("a", "b", 7), ("c", "d", 7)])
        result = evtmotif.significance(net, 3, 3, 10, randomizations=5, model="both")
        for model in ("times", "links"):
            self.assertEqual(result.statistics[model], [evtmotif.SignificanceRow("12", 4, 4.0, 0.0, None, 1.0, 1.0)])


class Errors(unittest.TestCase):
    def setUp(self):
        self.net = evtmotif.from_events([("a", "b", 1), ("b", "c", 2), ("a", "c", 3)])

    def test_bad_arguments(self):
        cases = [
            (dict(k_max=0), ValueError, "k_max must be a positive integer"),
            (dict(delta_t=-1), ValueError, "delta_t must be a non-negative integer"),
            (dict(threads=0), ValueError, "the number of threads must be a positive integer"),
            (dict(randomizations=0), ValueError,
             "ERROR: the number of randomizations must be a positive integer below 10\\^9"),
            (dict(randomizations=10**9), ValueError, "the number of randomizations must be a positive integer"),
            (dict(randomizations=2.5), TypeError, "randomizations must be an int"),
            (dict(model="time"), ValueError, "ERROR: the model must be times, links or both"),
            (dict(model="Times"), ValueError, "the model must be times, links or both"),
            (dict(model=None), TypeError, "model must be a str"),
            (dict(seed=-1), ValueError, "ERROR: the seed must be a non-negative integer of at most 19 digits"),
            (dict(seed=10**19), ValueError, "the seed must be a non-negative integer"),
            (dict(seed="1"), TypeError, "seed must be an int"),
        ]
        for change, error, message in cases:
            with self.subTest(change=change):
                arguments = dict(k_max=3, n_max=3, delta_t=10, randomizations=2)
                arguments.update(change)
                with self.assertRaisesRegex(error, message):
                    evtmotif.significance(self.net, **arguments)
        with self.assertRaises(TypeError):
            evtmotif.significance("not a network", 3, 3, 10)
        # The largest values the program takes are taken.
        evtmotif.significance(self.net, 2, 2, 1, randomizations=1, seed=10**19 - 1)

    def test_a_file_that_cannot_be_written(self):
        result = evtmotif.significance(self.net, 2, 3, 1, randomizations=3, model="both")
        folder = support.TemporaryFolder(self)
        base = os.path.join(folder.path, "no such folder", "out")
        counts = evtmotif.output_names(base, 2, 3, 1)["counts"]
        with self.assertRaisesRegex(OSError, f"ERROR: Unable to write file '{counts}'"):
            result.write(base)
        self.assertEqual(os.listdir(folder.path), [])
        # A significance file in the way, as a folder: named, as the program names it.
        blocked = folder.file("out_links_dsignificance_2_3_1.txt")
        os.mkdir(blocked)
        with self.assertRaisesRegex(OSError, f"ERROR: Unable to write file '{blocked}'"):
            result.write(folder.file("out"))

    def test_counts_that_cannot_be_exact_raise(self):
        burst = evtmotif.from_events([("a", "b", t) for t in range(200)])
        with self.assertRaisesRegex(OverflowError, "ERROR: a graphlet count passed 18446744073709551615"):
            evtmotif.significance(burst, 40, 2, 1000, randomizations=2)
        path = evtmotif.from_events([(f"v{i}", f"v{i + 1}", i) for i in range(1, 70001)])
        with self.assertRaisesRegex(OverflowError, "more than 65535 nodes"):
            evtmotif.significance(path, 100000, 100000, 1, randomizations=2)


class Progress(unittest.TestCase):
    def test_callable_sees_every_randomization(self):
        seen = []
        evtmotif.significance(evtmotif.load(support.EXAMPLE), 3, 3, 300, randomizations=6, model="both",
                              progress=lambda done, total: seen.append((done, total)))
        self.assertTrue(seen)
        self.assertEqual(seen[-1], (12, 12))
        self.assertEqual(len(seen), len(set(seen)))
        self.assertEqual(seen, sorted(seen))

    def test_an_exception_in_the_callable_ends_the_run(self):
        def fail(done, total):
            raise RuntimeError("stop here")
        net = evtmotif.load(support.EXAMPLE)
        with self.assertRaisesRegex(RuntimeError, "stop here"):
            evtmotif.significance(net, 4, 4, 300, randomizations=100000, progress=fail)


class Pandas(unittest.TestCase):
    def test_data_frame(self):
        try:
            import pandas  # noqa: F401
        except ImportError:
            self.skipTest("pandas is not installed (Debian package python3-pandas)")
        result = evtmotif.significance(evtmotif.load(support.EXAMPLE), 3, 3, 300, randomizations=5, model="both")
        frame = result.to_pandas()
        self.assertEqual(list(frame.columns), ["model", "code", "observed", "mean", "sd", "z", "p_ge", "p_le"])
        rows = [(model,) + tuple(row) for model, rows in result.statistics.items() for row in rows]
        self.assertEqual(len(frame), len(rows))
        for (_, values), row in zip(frame.iterrows(), rows):
            self.assertTrue(math.isnan(values["z"]) if row[5] is None else values["z"] == row[5])
            self.assertEqual([values[name] for name in frame.columns if name != "z"], list(row[:5] + row[6:]))
        self.assertEqual(str(frame["observed"].dtype), "uint64")


if __name__ == "__main__":
    unittest.main()
