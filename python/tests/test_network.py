"""Networks from files and from Python values."""

import os
import unittest
import warnings

import evtmotif

import support


class Loading(unittest.TestCase):
    def test_example_network(self):
        net = evtmotif.load(support.EXAMPLE)
        self.assertEqual(len(net), 9827)
        self.assertEqual(len(net.nodes), 92)
        with open(support.EXAMPLE, encoding="utf-8") as file:
            first = file.readline().split("\t")
        self.assertEqual(net.nodes[:2], first[:2])  # id 1 is the first label of the file
        self.assertEqual(net.messages,
                         ["Initializing temporal network...Network initialized: 92 nodes and 9827 events"])
        self.assertFalse(net.partial)
        self.assertEqual(repr(net), "<evtmotif.Network: 92 nodes, 9827 events>")

    def test_delimiter_and_its_names(self):
        folder = support.TemporaryFolder(self)
        support.write_lines(folder.file("net.csv"), ["a;;b;;1", "b;;c;;2"])
        support.write_lines(folder.file("net.tsv"), ["a\tb\t1", "b\tc\t2"])
        self.assertEqual(evtmotif.load(folder.file("net.csv"), delimiter=";;").nodes, ["a", "b", "c"])
        for name in ("\t", "tab", "\\t"):
            self.assertEqual(len(evtmotif.load(folder.file("net.tsv"), delimiter=name)), 2)

    def test_snapshot_series_as_list_or_comma_text(self):
        folder = support.TemporaryFolder(self)
        support.write_lines(folder.file("s0.txt"), ["a\tb", "b\tc"])
        support.write_lines(folder.file("s1.txt"), ["a\tc"])
        files = [folder.file("s0.txt"), folder.file("s1.txt")]
        by_list = evtmotif.load(files)
        by_text = evtmotif.load(",".join(files))
        self.assertEqual(len(by_list), 3)
        self.assertEqual(by_list.nodes, by_text.nodes)
        self.assertEqual(evtmotif.count(by_list, 2, 3, 1).counts, evtmotif.count(by_text, 2, 3, 1).counts)
        # The same events as an event list: step i is time i.
        same = evtmotif.from_events([("a", "b", 0), ("b", "c", 0), ("a", "c", 1)])
        self.assertEqual(evtmotif.count(same, 2, 3, 1).counts, evtmotif.count(by_list, 2, 3, 1).counts)

    def test_format_error_keeps_what_was_read_and_warns(self):
        folder = support.TemporaryFolder(self)
        support.write_lines(folder.file("net.tsv"), ["a\tb\t1", "b\tc\t2", "broken line", "c\td\t3"])
        where = f"file '{folder.file('net.tsv')}', line 3: expected 3 fields separated by a tab, found 1"
        with self.assertWarns(evtmotif.EvtmotifWarning) as caught:
            net = evtmotif.load(folder.file("net.tsv"))
        self.assertEqual(str(caught.warning), "loading stopped early: ERROR: Incorrect file format; " + where)
        self.assertTrue(net.partial)
        self.assertEqual(net.format_error, where)
        self.assertEqual(len(net), 2)
        self.assertEqual(net.messages, ["Initializing temporal network...ERROR: Incorrect file format", where])

    def test_input_out_of_time_order_warns_as_the_program_does(self):
        # Successors are searched in the order given: the sorted input also has 1223.
        folder = support.TemporaryFolder(self)
        support.write_lines(folder.file("net.tsv"), ["a\tb\t1", "b\tc\t10", "b\td\t2"])
        said = ("warning: the input is not in time order at line 3; "
                "successors are searched in file order, see README")
        for make in (lambda: evtmotif.load(folder.file("net.tsv")),
                     lambda: evtmotif.from_events([("a", "b", 1), ("b", "c", 10), ("b", "d", 2)])):
            with self.assertWarns(evtmotif.EvtmotifWarning) as caught:
                net = make()
            self.assertEqual(str(caught.warning), said)
            self.assertEqual(net.out_of_order_line, 3)
            self.assertEqual(net.messages[-1], said)
            self.assertEqual(evtmotif.count(net, 2, 3, 2).counts, {"12": 3})
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            evtmotif.from_events([("a", "b", 1), ("b", "d", 2), ("b", "c", 10)])  # in order: silent

    def test_labels_that_are_not_utf8_keep_their_bytes(self):
        folder = support.TemporaryFolder(self)
        with open(folder.file("net.tsv"), "wb") as file:
            file.write(b"caf\xe9\tb\t1\nb\tc\xff\t2\n")
        net = evtmotif.load(folder.file("net.tsv"))
        self.assertEqual(net.nodes, ["caf\udce9", "b", "c\udcff"])
        result = evtmotif.count(net, 2, 3, 1, orbits=True)
        self.assertEqual(list(result.orbits), net.nodes)
        self.assertEqual([row[0] for row in result.gdv(["12_1"])], net.nodes)
        again = evtmotif.from_events([(net.nodes[0], "b", 1), ("b", net.nodes[2], 2)])
        self.assertEqual(again.nodes, net.nodes)
        result.write(folder.file("out"), orbit_keys=["12_1", "1223_2"])
        with open(evtmotif.output_names(folder.file("out"), 2, 3, 1)["gdv"], "rb") as file:
            self.assertEqual(file.read(), b"caf\xe9 1 0\nb 2 1\nc\xff 1 0\n")

    def test_path_objects(self):
        import pathlib
        self.assertEqual(len(evtmotif.load(pathlib.Path(support.EXAMPLE))), 9827)


class FromEvents(unittest.TestCase):
    def test_equals_loading_the_same_lines(self):
        folder = support.TemporaryFolder(self)
        rows = support.random_events(7, events=400)
        support.write_lines(folder.file("net.tsv"), (f"{a}\t{b}\t{t}" for a, b, t in rows))
        loaded = evtmotif.load(folder.file("net.tsv"))
        built = evtmotif.from_events(iter(rows))
        self.assertEqual(len(built), len(loaded))
        self.assertEqual(built.nodes, loaded.nodes)
        self.assertEqual(built.messages, loaded.messages)
        for causal in (False, True):
            a = evtmotif.count(loaded, 4, 4, 5, causal=causal, orbits=True)
            b = evtmotif.count(built, 4, 4, 5, causal=causal, orbits=True)
            self.assertEqual(a.counts, b.counts)
            self.assertEqual(a.orbits, b.orbits)

    def test_int_labels_are_their_decimal_text(self):
        folder = support.TemporaryFolder(self)
        support.write_lines(folder.file("net.tsv"), ["7\t-3\t5", "-3\t12345678901234567890\t6", "7\t07\t9"])
        loaded = evtmotif.load(folder.file("net.tsv"))
        built = evtmotif.from_events([(7, -3, 5), (-3, 12345678901234567890, 6), [7, "07", 9]])
        self.assertEqual(built.nodes, ["7", "-3", "12345678901234567890", "07"])
        self.assertEqual(built.nodes, loaded.nodes)
        self.assertEqual(evtmotif.count(built, 3, 3, 5).counts, evtmotif.count(loaded, 3, 3, 5).counts)

    def test_self_loops_are_skipped_with_the_loaders_notice(self):
        net = evtmotif.from_events([("a", "b", 1), ("b", "b", 2), ("b", "c", 3)])
        self.assertEqual(len(net), 2)
        self.assertEqual(net.messages, ["Initializing temporal network...self loop is found. node-b",
                                        "Network initialized: 3 nodes and 2 events"])
        self.assertEqual(net.nodes, ["a", "b", "c"])

    def test_times_are_64_bit(self):
        big = 2**62
        net = evtmotif.from_events([("c", "d", -big), ("a", "b", big), ("b", "c", big + 1)])
        self.assertEqual(evtmotif.count(net, 2, 3, 1).counts, {"12": 3, "1223": 1})

    def test_bad_items(self):
        cases = [
            ([("a", "b")], ValueError),          # two fields
            ([("a", "b", 1, 2)], ValueError),    # four fields
            ([("a", "b", 1.5)], TypeError),      # time not an int
            ([("a", "b", "1")], TypeError),
            ([(None, "b", 1)], TypeError),       # label neither str nor int
            ([("a", "b", 2**63)], OverflowError),
            ([5], TypeError),                    # not a sequence
            ([("a\tb", "c", 1)], ValueError),    # a label no file can hold
            ([("a", "b\n", 1)], ValueError),
            ([("a\r", "b", 1)], ValueError),
            (7, TypeError),                      # not iterable
        ]
        for events, error in cases:
            with self.subTest(events=events):
                with self.assertRaises(error):
                    evtmotif.from_events(events)

    def test_an_error_names_the_item(self):
        with self.assertRaisesRegex(TypeError, "item 2"):
            evtmotif.from_events([("a", "b", 1), ("b", "c", 2), ("c", "d", "x")])

    def test_empty(self):
        net = evtmotif.from_events([])
        self.assertEqual(len(net), 0)
        self.assertEqual(net.nodes, [])
        self.assertEqual(evtmotif.count(net, 3, 3, 10).counts, {})


if __name__ == "__main__":
    unittest.main()
