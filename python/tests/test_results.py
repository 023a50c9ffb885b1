"""Counts from the package equal the files the evtmotif program writes."""

import os
import subprocess
import unittest
import warnings

import evtmotif

import support


class ResultsMatchTheProgram(unittest.TestCase):
    # (name, network, k_max, n_max, delta_t, causal); networks: the example or a seed.
    CASES = [
        ("example", "example", 3, 3, 300, False),
        ("example causal", "example", 4, 3, 300, True),
        ("seed 1", 1, 4, 4, 5, False),
        ("seed 2 causal", 2, 4, 4, 5, True),
        ("seed 3 five events", 3, 5, 3, 3, False),
        ("seed 4 causal wide", 4, 3, 4, 40, True),
    ]

    def network_file(self, folder, network):
        if network == "example":
            return support.EXAMPLE
        path = folder.file(f"seed{network}.tsv")
        support.write_lines(path, (f"{a}\t{b}\t{t}" for a, b, t in support.random_events(network)))
        return path

    def test_counts_degree_vectors_and_files(self):
        for name, network, k_max, n_max, delta_t, causal in self.CASES:
            with self.subTest(name):
                folder = support.TemporaryFolder(self)
                path = self.network_file(folder, network)
                subprocess.run([support.CATALOG_BIN, str(k_max), str(n_max), folder.file("cat")],
                               check=True, capture_output=True)
                orbit_list = folder.file(f"cat_orbits_{k_max}_{n_max}.txt")
                graphlet_list = folder.file(f"cat_graphlets_{k_max}_{n_max}.txt")
                arguments = [path, k_max, n_max, delta_t, "prog", "-g", orbit_list, "-v", graphlet_list,
                             "-p", 2] + (["-t"] if causal else [])
                run = support.run_program(arguments, folder.path)
                self.assertEqual(run.returncode, 0, run.stdout)
                names = evtmotif.output_names(folder.file("prog"), k_max, n_max, delta_t, causal)

                result = evtmotif.count(evtmotif.load(path), k_max, n_max, delta_t, causal=causal,
                                        orbits=True, threads=2)
                expected = support.counts_of_file(names["counts"])
                self.assertEqual(list(result.counts.items()), expected)
                self.assertEqual(result.total, sum(count for _, count in expected))
                gdv = result.gdv(orbit_list)
                self.assertEqual(gdv, support.gdv_of_file(names["gdv"]))
                self.assertEqual(result.gdv(evtmotif.orbit_catalog(k_max, n_max)), gdv)
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore")  # every counted key is missing from an empty list
                    self.assertEqual(result.gdv([]), [(row[0],) for row in gdv])  # labels without a blank

                # Every orbit count of a node shows in its degree vector.
                keys = evtmotif.orbit_catalog(k_max, n_max)
                by_label = {row[0]: dict(zip(keys, row[1:])) for row in gdv}
                self.assertEqual(set(by_label), set(result.orbits))
                for label, orbits in result.orbits.items():
                    self.assertEqual({key: by_label[label][key] for key in orbits}, orbits)

                written = result.write(folder.file("py"), orbit_keys=orbit_list, graphlets=graphlet_list)
                ours = evtmotif.output_names(folder.file("py"), k_max, n_max, delta_t, causal)
                self.assertEqual(written, [ours["counts"], ours["gdv"], ours["graphlet_vector"], ours["time"]])
                for kind in ("counts", "gdv", "graphlet_vector"):
                    self.assertEqual(support.read(ours[kind]), support.read(names[kind]), kind)
                self.assertTrue(support.read(ours["time"]).startswith(b"Running Time(sec): "))

    def test_counts_without_orbits_and_with_lists_in_memory(self):
        folder = support.TemporaryFolder(self)
        run = support.run_program([support.EXAMPLE, 3, 3, 300, "prog", "-p", 2], folder.path)
        self.assertEqual(run.returncode, 0, run.stdout)
        result = evtmotif.count(evtmotif.load(support.EXAMPLE), 3, 3, 300)
        names = evtmotif.output_names(folder.file("prog"), 3, 3, 300, False)
        written = result.write(folder.file("py"))
        ours = evtmotif.output_names(folder.file("py"), 3, 3, 300, False)
        self.assertEqual(written, [ours["counts"], ours["gdv"], ours["time"]])
        self.assertEqual(support.read(ours["counts"]), support.read(names["counts"]))
        self.assertEqual(support.read(ours["gdv"]), b"")
        # A graphlet list given as a list writes the same vector file as a list file.
        codes = ["1212", "12", "999", "1223"]
        result.write(folder.file("py"), graphlets=codes)
        self.assertEqual(support.read(ours["graphlet_vector"]).decode().split("\n"),
                         [str(result.counts.get(code, 0)) for code in codes] + [""])

    def test_directed_counts_and_files_equal_the_programs(self):
        # evtmotif -D and a network loaded with directed=True: the same files, named with the mode.
        folder = support.TemporaryFolder(self)
        subprocess.run([support.CATALOG_BIN, "3", "3", folder.file("cat"), "-D"], check=True, capture_output=True)
        orbit_list = folder.file("cat_Dorbits_3_3.txt")
        for causal in (False, True):
            with self.subTest(causal=causal):
                arguments = [support.EXAMPLE, 3, 3, 300, "prog", "-D", "-g", orbit_list, "-p", 2, "-q"]
                run = support.run_program(arguments + (["-t"] if causal else []), folder.path)
                self.assertEqual(run.returncode, 0, run.stdout)
                names = evtmotif.output_names(folder.file("prog"), 3, 3, 300, causal, directed=True)
                self.assertIn("_dD", names["counts"])
                network = evtmotif.load(support.EXAMPLE, directed=True)
                self.assertTrue(network.directed)
                result = evtmotif.count(network, 3, 3, 300, causal=causal, orbits=True, threads=2)
                self.assertTrue(result.directed)
                self.assertIn("directed", repr(result))
                self.assertEqual(list(result.counts.items()), support.counts_of_file(names["counts"]))
                self.assertEqual(result.gdv(orbit_list), support.gdv_of_file(names["gdv"]))
                self.assertEqual(result.gdv(evtmotif.orbit_catalog(3, 3, directed=True)),
                                 support.gdv_of_file(names["gdv"]))
                written = result.write(folder.file("py"), orbit_keys=orbit_list)
                ours = evtmotif.output_names(folder.file("py"), 3, 3, 300, causal, directed=True)
                self.assertEqual(written, [ours["counts"], ours["gdv"], ours["time"]])
                self.assertEqual(support.read(ours["counts"]), support.read(names["counts"]))
                self.assertEqual(support.read(ours["gdv"]), support.read(names["gdv"]))
                undirected = evtmotif.count(evtmotif.load(support.EXAMPLE), 3, 3, 300, causal=causal)
                self.assertFalse(undirected.directed)
                self.assertEqual(undirected.total, result.total)

    def test_directed_events_in_memory(self):
        # A reply, a forward, and b->a at the same time as a->b: a distinct event.
        net = evtmotif.from_events([("a", "b", 1), ("b", "a", 1), ("b", "c", 2)], directed=True)
        self.assertTrue(net.directed)
        self.assertFalse(evtmotif.from_events([("a", "b", 1)]).directed)
        result = evtmotif.count(net, 2, 3, 5)
        self.assertEqual(result.counts, {"12": 3, "1223": 1, "1213": 1})

    def test_thread_counts_give_equal_results(self):
        net = evtmotif.from_events(support.random_events(5, events=500))
        one = evtmotif.count(net, 4, 4, 6, orbits=True, threads=1)
        for threads in (2, 7, None):
            with self.subTest(threads=threads):
                other = evtmotif.count(net, 4, 4, 6, orbits=True, threads=threads)
                self.assertEqual(other.counts, one.counts)
                self.assertEqual(other.orbits, one.orbits)
        self.assertEqual(evtmotif.count(net, 4, 4, 6, threads=3).threads, 3)



class Timeline(unittest.TestCase):
    def test_bins_add_up_and_the_file_is_the_programs(self):
        folder = support.TemporaryFolder(self)
        net = evtmotif.load(support.EXAMPLE)
        result = evtmotif.count(net, 3, 3, 300, bin_width=3600, threads=2)
        sums = {}
        for start, code, count in result.timeline:
            self.assertEqual(start % 3600, 0)
            sums[code] = sums.get(code, 0) + count
        self.assertEqual(sums, result.counts)
        self.assertEqual(evtmotif.count(net, 3, 3, 300).timeline, [])
        written = result.write(folder.file("py"))
        run = support.run_program([support.EXAMPLE, 3, 3, 300, folder.file("prog"), "-q", "-w", 3600], folder.path)
        self.assertEqual(run.returncode, 0, run.stdout)
        name = "_dtimeline_3_3_300_3600.txt"
        self.assertIn(folder.file("py" + name), written)
        with open(folder.file("py" + name)) as mine, open(folder.file("prog" + name)) as program:
            self.assertEqual(mine.read(), program.read())
        with self.assertRaisesRegex(ValueError, "bin width"):
            evtmotif.count(net, 3, 3, 300, bin_width=0)

    def test_frame_has_a_column_per_code_and_a_row_per_bin(self):
        try:
            import pandas  # noqa: F401
        except ImportError:
            self.skipTest("pandas is not installed (Debian package python3-pandas)")
        # Bins of 10 from -20 to 30: none at 0 and 10, and 1223 only in -10.
        net = evtmotif.from_events([("a", "b", -15), ("b", "c", -14), ("a", "b", -13), ("a", "b", -5),
                                    ("c", "d", 25), ("c", "d", 27), ("e", "f", 31)])
        result = evtmotif.count(net, 2, 3, 2, bin_width=10)
        self.assertEqual(result.bin_width, 10)
        frame = result.timeline_frame()
        self.assertEqual(list(frame.columns), list(result.counts))
        self.assertEqual(frame.index.name, "start")
        self.assertEqual(list(frame.index), [-20, -10, 20, 30])
        for start, code, count in result.timeline:
            self.assertEqual(frame.loc[start, code], count)
        self.assertEqual(int(frame.to_numpy().sum()), sum(count for _, _, count in result.timeline))
        self.assertEqual({code: int(frame[code].sum()) for code in frame.columns}, result.counts)
        self.assertEqual(frame.loc[-10, "1223"], 0)
        self.assertEqual(str(frame.dtypes.iloc[0]), "uint64")
        # A count with bins but no events gives an empty frame.
        empty = evtmotif.count(evtmotif.from_events([]), 2, 2, 1, bin_width=5).timeline_frame()
        self.assertEqual((len(empty.index), len(empty.columns)), (0, 0))

    def test_frame_needs_a_bin_width_and_pandas(self):
        net = evtmotif.from_events([("a", "b", 1)])
        plain = evtmotif.count(net, 2, 2, 1)
        self.assertIsNone(plain.bin_width)
        with self.assertRaisesRegex(ValueError, "bin_width"):
            plain.timeline_frame()
        binned = evtmotif.count(net, 2, 2, 1, bin_width=5)
        with support.without_pandas(), self.assertRaises(ImportError) as caught:
            binned.timeline_frame()
        self.assertEqual(caught.exception.name, "pandas")
        self.assertIn("timeline_frame() needs the package pandas", str(caught.exception))


if __name__ == "__main__":
    unittest.main()
