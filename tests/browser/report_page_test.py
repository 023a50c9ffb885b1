#!/usr/bin/env python3
"""Opens a report page in headless Chromium as a person would.

Counts the bundled example network at small limits with evtmotif, by hours as
well, makes the report with a significance file and the timeline, and the
report of an estimates file (evtmotif -e), then has Chromium render them: the DOM after
rendering must hold the expected drawings and charts, and screenshots in the
light and the dark colour scheme must show a page (many colours, a fair part
of the pixels off the background) on a light or dark background. Exits 77
(skipped) when no Chromium is installed.
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from collections import Counter
from html.parser import HTMLParser

SKIPPED = 77


def find_chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def chromium_command(chromium, profile, extra):
    command = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + profile]
    # Chromium refuses to run its sandbox as root.
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    return command + extra


def run(command, **kwargs):
    # Chromium in a session of its own: the signals with which it ends its
    # helper processes stay among its own processes.
    result = subprocess.run(command, capture_output=True, text=True, timeout=120, start_new_session=True,
                            **kwargs)
    if result.returncode != 0:
        sys.exit("FAILED: %s exited %d\n%s%s" % (command[0], result.returncode, result.stdout, result.stderr))
    return result


class ElementCounter(HTMLParser):
    """Counts elements by tag and class as the browser's DOM has them."""

    def __init__(self):
        super().__init__()
        self.counts = Counter()
        self.title = None
        self._in_title = False

    def handle_starttag(self, tag, attrs):
        classes = (dict(attrs).get("class") or "").split()
        for name in classes:
            self.counts[(tag, name)] += 1
        if "z-row" in classes and "stands-out" in classes:
            self.counts["outstanding z-row"] += 1
        self._in_title = tag == "title" and self.title is None

    def handle_data(self, data):
        if self._in_title:
            self.title = data
            self._in_title = False


def png_pixels(path):
    """The pixels of an 8-bit RGB or RGBA PNG as a list of RGB tuples, and its size."""
    with open(path, "rb") as png:
        data = png.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("FAILED: %s is not a PNG" % path)
    at, compressed, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        sys.exit("FAILED: unexpected PNG format %s" % (header,))
    channels = 3 if colour == 2 else 4
    stride = width * channels
    raw = zlib.decompress(compressed)
    pixels, previous = [], bytearray(stride)
    for row in range(height):
        start = row * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                estimate = left + up - corner
                pa, pb, pc = abs(estimate - left), abs(estimate - up), abs(estimate - corner)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + predictor) & 0xFF
        pixels.extend(tuple(line[i:i + 3]) for i in range(0, stride, channels))
        previous = line
    return pixels, width, height


def check_screenshot(path, dark):
    pixels, width, height = png_pixels(path)
    colours = Counter(pixels)
    background, count = colours.most_common(1)[0]
    off_background = 1 - count / len(pixels)
    brightness = sum(background) / 3
    print("%s: %dx%d, %d colours, %.1f%% off the background %s" %
          (os.path.basename(path), width, height, len(colours), 100 * off_background, background))
    problems = []
    if len(colours) < 50:
        problems.append("only %d colours" % len(colours))
    if off_background < 0.02:
        problems.append("only %.2f%% of the pixels differ from the background" % (100 * off_background))
    if dark and brightness > 80:
        problems.append("background %s is not dark" % (background,))
    if not dark and brightness < 200:
        problems.append("background %s is not light" % (background,))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--evtmotif", required=True)
    parser.add_argument("--report", required=True)
    parser.add_argument("--example", required=True)
    parser.add_argument("--significance", required=True)
    parser.add_argument("--keep", help="folder for the page and the screenshots")
    arguments = parser.parse_args()

    chromium = find_chromium()
    if chromium is None:
        print("SKIPPED: no chromium found (Debian package chromium; scripts/install-dependencies --all)")
        return SKIPPED

    work = tempfile.mkdtemp(prefix="evtmotif_browser_")
    try:
        run([arguments.evtmotif, arguments.example, "3", "3", "300", "workplace", "-w", "3600"], cwd=work)
        page = os.path.join(work, "report.html")
        run([arguments.report, "workplace_dcounts_3_3_300.txt", page, "-z", arguments.significance, "-n", "6",
             "-l", "workplace_dtimeline_3_3_300_3600.txt"],
            cwd=work)

        url = "file://" + page
        dom = run(chromium_command(chromium, tempfile.mkdtemp(dir=work), ["--dump-dom", url])).stdout
        counter = ElementCounter()
        counter.feed(dom)
        problems = []
        # The legend of the timeline charts draws its 6 codes too; each of its 2 charts has a line per code.
        expected = {("svg", "graphlet"): 12, ("svg", "chart"): 4, ("g", "bar-row"): 8, ("g", "z-row"): 6,
                    "outstanding z-row": 4, ("table", "totals"): 1, ("table", "top"): 1,
                    ("g", "series-group"): 12, ("div", "legend"): 1}
        for key, number in expected.items():
            if counter.counts[key] != number:
                problems.append("the DOM has %d of %s, expected %d" % (counter.counts[key], key, number))
        if counter.title != "Temporal graphlets of workplace":
            problems.append("title %r" % counter.title)

        for dark in (False, True):
            shot = os.path.join(work, "report_dark.png" if dark else "report_light.png")
            scheme = ["--force-dark-mode", "--blink-settings=preferredColorScheme=0"] if dark else []
            run(chromium_command(chromium, tempfile.mkdtemp(dir=work),
                                 scheme + ["--screenshot=" + shot, "--window-size=1100,3600", url]))
            problems += check_screenshot(shot, dark)

        # The report of an estimates file: intervals in the table, error bars in the chart, the sample named.
        run([arguments.evtmotif, arguments.example, "4", "4", "300", "workplace", "-e", "0.2", "-q"], cwd=work)
        estimates_page = os.path.join(work, "estimates.html")
        run([arguments.report, "workplace_destimates_4_4_300.txt", estimates_page, "-e", "0.2", "-n", "6"], cwd=work)
        dom = run(chromium_command(chromium, tempfile.mkdtemp(dir=work), ["--dump-dom", "file://" + estimates_page])).stdout
        counter = ElementCounter()
        counter.feed(dom)
        estimated = {("td", "interval"): 6, ("g", "error-bar"): 6 + 1 + 2 + 6, ("p", "estimates"): 1}
        for key, number in estimated.items():
            if counter.counts[key] != number:
                problems.append("the estimates page has %d of %s, expected %d" % (counter.counts[key], key, number))
        if "estimate from a random sample of 0.2 of the counting work" not in dom:
            problems.append("the estimates page does not name its sample")
        shot = os.path.join(work, "estimates_light.png")
        run(chromium_command(chromium, tempfile.mkdtemp(dir=work),
                             ["--screenshot=" + shot, "--window-size=1100,2400", "file://" + estimates_page]))
        problems += check_screenshot(shot, False)

        # A directed count: the page reads the mode from the file name and draws arrows.
        run([arguments.evtmotif, arguments.example, "3", "3", "300", "workplace", "-D", "-q"], cwd=work)
        directed_page = os.path.join(work, "report_directed.html")
        run([arguments.report, "workplace_dDcounts_3_3_300.txt", directed_page, "-n", "6"], cwd=work)
        directed_url = "file://" + directed_page
        dom = run(chromium_command(chromium, tempfile.mkdtemp(dir=work), ["--dump-dom", directed_url])).stdout
        counter = ElementCounter()
        counter.feed(dom)
        if counter.counts[("svg", "graphlet")] != 6:
            problems.append("the directed page has %d drawings, expected 6" % counter.counts[("svg", "graphlet")])
        # Six drawings of two or three events, an arrow on every event.
        if not 6 * 2 <= counter.counts[("polygon", "arrow")] <= 6 * 3:
            problems.append("the directed page has %d arrows" % counter.counts[("polygon", "arrow")])
        if counter.title != "Directed temporal graphlets of workplace":
            problems.append("directed title %r" % counter.title)
        shot = os.path.join(work, "report_directed.png")
        run(chromium_command(chromium, tempfile.mkdtemp(dir=work),
                             ["--screenshot=" + shot, "--window-size=1100,1400", directed_url]))
        problems += check_screenshot(shot, False)

        if arguments.keep:
            os.makedirs(arguments.keep, exist_ok=True)
            for name in ("report.html", "report_light.png", "report_dark.png", "estimates.html", "estimates_light.png",
                         "report_directed.html", "report_directed.png"):
                shutil.copy(os.path.join(work, name), arguments.keep)
        if problems:
            print("FAILED:\n  " + "\n  ".join(problems))
            return 1
        print("page rendered: %s" % ", ".join("%s %d" % (key, number) for key, number in expected.items()))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
