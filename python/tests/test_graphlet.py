"""Graphlet codes as objects, their drawings, and the catalog."""

import subprocess
import unittest
import xml.etree.ElementTree as ElementTree

import evtmotif

import support

SVG = "{http://www.w3.org/2000/svg}"


@unittest.skipUnless(hasattr(evtmotif._evtmotif, "graphlet_svg"), "built without the drawing library")
class Graphlets(unittest.TestCase):
    CASES = [  # code, events, nodes, pairs
        ("12", 1, 2, ((1, 2),)),
        ("1212", 2, 2, ((1, 2), (1, 2))),
        ("121223", 3, 3, ((1, 2), (1, 2), (2, 3))),
        ("1223344556677889910", 9, 10, ((1, 2), (2, 3), (3, 4), (4, 5), (5, 6), (6, 7), (7, 8), (8, 9),
                                        (9, 10))),
    ]

    def test_events_nodes_and_pairs(self):
        for code, events, nodes, pairs in self.CASES:
            with self.subTest(code):
                graphlet = evtmotif.Graphlet(code)
                self.assertEqual((graphlet.code, graphlet.events, graphlet.nodes, graphlet.pairs),
                                 (code, events, nodes, pairs))
                self.assertEqual(repr(graphlet), f"Graphlet({code!r})")
                self.assertEqual(graphlet, evtmotif.Graphlet(code))

    def test_texts_that_are_not_codes(self):
        for text in ("", "1", "21", "13", "1234", "12x", "1213"):
            with self.subTest(text=text):
                with self.assertRaises(ValueError):
                    evtmotif.Graphlet(text)
        with self.assertRaises(TypeError):
            evtmotif.Graphlet(1223)

    def test_drawing_is_well_formed_svg_with_a_link_per_event(self):
        for code, events, nodes, _ in self.CASES:
            with self.subTest(code):
                svg = evtmotif.Graphlet(code)._repr_svg_()
                root = ElementTree.fromstring(svg)
                self.assertEqual(root.tag, SVG + "svg")
                texts = [element.text for element in root.iter(SVG + "text")]
                for number in range(1, events + 1):  # events are numbered
                    self.assertIn(str(number), texts)
                self.assertNotIn("script", svg)

    def test_directed_codes_and_arrows(self):
        for code, pairs in (("12", ((1, 2),)), ("1221", ((1, 2), (2, 1))), ("1232", ((1, 2), (3, 2)))):
            with self.subTest(code):
                graphlet = evtmotif.Graphlet(code, directed=True)
                self.assertEqual((graphlet.pairs, graphlet.directed, graphlet.nodes), (pairs, True, max(map(max, pairs))))
                self.assertEqual(repr(graphlet), f"Graphlet({code!r}, directed=True)")
                root = ElementTree.fromstring(graphlet._repr_svg_())
                arrows = [p for p in root.iter(SVG + "polygon") if p.get("class") == "arrow"]
                self.assertEqual(len(arrows), len(pairs))
        self.assertNotEqual(evtmotif.Graphlet("12", directed=True), evtmotif.Graphlet("12"))
        self.assertEqual(list(ElementTree.fromstring(evtmotif.Graphlet("12")._repr_svg_()).iter(SVG + "polygon")), [])
        with self.assertRaises(ValueError):
            evtmotif.Graphlet("1221")  # a reply is no undirected code
        with self.assertRaises(ValueError):
            evtmotif.Graphlet("1234", directed=True)

    def test_every_counted_code_is_a_graphlet(self):
        result = evtmotif.count(evtmotif.load(support.EXAMPLE), 4, 4, 300)
        for code in result.counts:
            graphlet = evtmotif.Graphlet(code)
            self.assertLessEqual(graphlet.events, 4)
            self.assertLessEqual(graphlet.nodes, 4)


class Catalog(unittest.TestCase):
    def test_equals_the_catalog_programs_lists(self):
        folder = support.TemporaryFolder(self)
        for k_max, n_max in ((1, 1), (3, 3), (5, 4)):
            with self.subTest(k_max=k_max, n_max=n_max):
                subprocess.run([support.CATALOG_BIN, str(k_max), str(n_max), folder.file("cat")], check=True,
                               capture_output=True)
                with open(folder.file(f"cat_graphlets_{k_max}_{n_max}.txt"), encoding="utf-8") as file:
                    self.assertEqual(evtmotif.catalog(k_max, n_max), file.read().splitlines())
                with open(folder.file(f"cat_orbits_{k_max}_{n_max}.txt"), encoding="utf-8") as file:
                    keys = [line.split("\t")[0] for line in file.read().splitlines()]
                self.assertEqual(evtmotif.orbit_catalog(k_max, n_max), keys)
                subprocess.run([support.CATALOG_BIN, str(k_max), str(n_max), folder.file("cat"), "-D"], check=True,
                               capture_output=True)
                with open(folder.file(f"cat_Dgraphlets_{k_max}_{n_max}.txt"), encoding="utf-8") as file:
                    self.assertEqual(evtmotif.catalog(k_max, n_max, directed=True), file.read().splitlines())
                with open(folder.file(f"cat_Dorbits_{k_max}_{n_max}.txt"), encoding="utf-8") as file:
                    keys = [line.split("\t")[0] for line in file.read().splitlines()]
                self.assertEqual(evtmotif.orbit_catalog(k_max, n_max, directed=True), keys)


if __name__ == "__main__":
    unittest.main()
