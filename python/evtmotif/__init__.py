"""Temporal graphlet counts of temporal networks.

    import evtmotif
    net = evtmotif.load("examples/workplace_InVS13.tsv")
    result = evtmotif.count(net, k_max=4, n_max=4, delta_t=300)
    result.to_pandas().nlargest(10, "count")
    evtmotif.Graphlet("121223")        # drawn as a picture in Jupyter

A graphlet is a time-ordered chain of events grown from a first event: every
further event shares a node with the event added just before it, comes
strictly later and at most delta_t later. Graphlets of the same shape share a
code such as "1223" (a path of two events); a count tallies the codes of every
graphlet of at most k_max events and n_max nodes rooted at every event.
"""

import collections
import numbers
import operator
import os
import sys
import warnings

from . import _evtmotif
from ._evtmotif import Network

# The programs' version (their --version), from the same build.
__version__ = _evtmotif.__version__

__all__ = [
    "Network",
    "CountResult",
    "SignificanceResult",
    "SignificanceRow",
    "EstimateResult",
    "EstimateRow",
    "EvtmotifWarning",
    "Graphlet",
    "load",
    "from_events",
    "count",
    "significance",
    "estimate",
    "catalog",
    "orbit_catalog",
    "output_names",
]

_INT32_MAX = 2**31 - 1
_INT64_MAX = 2**63 - 1
_MODELS = ("times", "links", "both")


def _whole_number(name, value, low, high, message):
    """`value` as an int in [low, high]; `message` is a format of name and
    value, or a callable of them, for the ValueError."""
    if isinstance(value, bool):
        raise TypeError(f"{name} must be an int, not bool")
    try:
        value = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an int, not {type(value).__name__}") from None
    if not low <= value <= high:
        text = message(name, str(value)) if callable(message) else message.format(name=name, value=value)
        raise ValueError(text)
    return value


def _limit(name, value):
    return _whole_number(name, value, 1, _INT32_MAX, _evtmotif.limit_not_positive)


def _window(value):
    return _whole_number("delta_t", value, 0, _INT64_MAX,
                         "ERROR: {name} must be a non-negative integer (0 to 9223372036854775807), "
                         "got '{value}'")


def _thread_count(value):
    if value is None:
        return 0  # every CPU this process may run on
    return _whole_number("threads", value, 1, _evtmotif.MAX_THREADS, _evtmotif.BAD_THREAD_COUNT)


def _seed(value):
    return _whole_number("seed", value, 0, 10**19 - 1,
                         "ERROR: the seed must be a non-negative integer of at most 19 digits")


class EvtmotifWarning(RuntimeWarning):
    """What the programs warn of on their standard error: input that loaded
    only in part, or that is not in time order. Filter it with
    warnings.simplefilter("ignore", evtmotif.EvtmotifWarning)."""


def _errors(net):
    """The loader's error messages; a line may begin with a progress text."""
    return [line[line.index("ERROR: "):] for line in net.messages if "ERROR: " in line]


def _checked_loaded(net, stacklevel=3):
    """Raises OSError for an input file that could not be opened, and warns
    (EvtmotifWarning) where the program would: a format error that ended
    loading early, with its file and line, and input out of time order."""
    if net.unopened:
        raise OSError("\n".join(_evtmotif.unable_to_open(name) for name in net.unopened))
    if net.partial:
        detail = [net.format_error] if net.format_error else []
        warnings.warn("loading stopped early: " + "; ".join(_errors(net) + detail), EvtmotifWarning,
                      stacklevel=stacklevel)
    if net.out_of_order_line:
        warnings.warn(net.messages[-1], EvtmotifWarning, stacklevel=stacklevel)
    return net


def load(input, delimiter="\t", directed=False):
    """Loads an event list, or a snapshot series, into a Network.

    `input` is the path of an event list ("node1<delimiter>node2<delimiter>time"
    per line), or a list of snapshot files ("node1<delimiter>node2" per line;
    file i is time step i); a path holding a comma is a series, as on the
    command line. The loader's console lines are in `net.messages` instead of
    being printed. Raises OSError when a file cannot be opened; a format error
    ends loading with an EvtmotifWarning (file and line) and `net.partial`
    set, and input out of time order gives an EvtmotifWarning too. With
    `directed=True` each event goes from node1 to node2, and the network's
    counts give directed codes (as evtmotif -D).
    """
    if not isinstance(delimiter, str):
        raise TypeError(f"delimiter must be a str, not {type(delimiter).__name__}")
    delimiter = _evtmotif.delimiter_from_option(delimiter)
    if not delimiter:
        raise ValueError(_evtmotif.EMPTY_DELIMITER)
    if isinstance(input, (str, bytes, os.PathLike)):
        net = _evtmotif.load(os.fsdecode(input), delimiter, bool(directed))
    else:
        net = _evtmotif.load_series([os.fsdecode(name) for name in input], delimiter, bool(directed))
    return _checked_loaded(net)


def from_events(events, directed=False):
    """Builds a Network from an iterable of (node1, node2, time) tuples.

    Labels may be str or int (an int stands for its decimal text, so the
    network equals loading a file with those texts); times are 64-bit ints.
    Nodes get ids by first appearance; self loops are skipped with the
    loader's notice in `net.messages`. A label may not hold a tab, a line
    feed or a carriage return (ValueError). Events out of time order give an
    EvtmotifWarning: successors are searched in the order given. With
    `directed=True` each event goes from node1 to node2 (see load()).
    """
    return _checked_loaded(_evtmotif.from_events(events, bool(directed)))


class _TextProgress:
    """A progress line on standard error for when tqdm is not installed."""

    def __init__(self, total, description, unit):
        self.total = total
        self.description = description
        self.unit = unit
        self.shown = -1

    def __call__(self, done, total):
        percent = 100 * done // total if total else 100
        if percent != self.shown:
            self.shown = percent
            sys.stderr.write(f"\r{self.description}: {percent:3d}% ({done} of {total} {self.unit}s)")
            sys.stderr.flush()

    def close(self):
        if self.shown >= 0:
            sys.stderr.write("\n")
            sys.stderr.flush()


class _TqdmProgress:
    def __init__(self, tqdm, total, description, unit):
        self.bar = tqdm(total=total, unit=unit, desc=description, file=sys.stderr)
        self.done = 0

    def __call__(self, done, total):
        if done > self.done:
            self.bar.update(done - self.done)
            self.done = done

    def close(self):
        self.bar.close()


def _progress_reporter(progress, total, description="Counting graphlets", unit="event"):
    if callable(progress):
        return progress, None
    if not progress:
        return None, None
    try:
        from tqdm.auto import tqdm
    except ImportError:
        reporter = _TextProgress(total, description, unit)
    else:
        reporter = _TqdmProgress(tqdm, total, description, unit)
    return reporter, reporter.close


def count(network, k_max, n_max, delta_t, causal=False, orbits=False, threads=None, progress=False,
          bin_width=None):
    """Counts the temporal graphlets of `network`.

    Graphlets have at most `k_max` events and `n_max` nodes, successive events
    at most `delta_t` apart; `causal=True` counts only causal graphlets;
    `orbits=True` also counts how often each node takes each position. The
    count runs on `threads` threads (None: every CPU this process may use)
    with the GIL released; Ctrl-C stops it with KeyboardInterrupt.
    `progress=True` shows progress on standard error (with tqdm when it is
    installed); a callable is called as progress(events_done, events_total).
    `bin_width` (a whole number of at least 1) also counts by the time of each
    graphlet's first event: `result.timeline` is then a list of rows (start,
    code, count), bins in time order, as the program's -w file has them, and
    `result.timeline_frame()` the same as a pandas DataFrame for plotting.

    Raises ValueError for limits out of range and OverflowError when the
    counts cannot be exact.
    """
    _require_network(network)
    options = dict(k_max=_limit("k_max", k_max), n_max=_limit("n_max", n_max), delta_t=_window(delta_t),
                   causal=bool(causal), orbits=bool(orbits), threads=_thread_count(threads),
                   bin_width=0 if bin_width is None else _whole_number(
                       "bin_width", bin_width, 1, _INT64_MAX, "ERROR: the bin width must be a positive integer"))
    reporter, close = _progress_reporter(progress, len(network))
    try:
        result = _evtmotif.count(network, reporter, **options)
    finally:
        if close is not None:
            close()
    return CountResult(result, network)


def _require_network(network):
    if not isinstance(network, Network):
        raise TypeError(f"network must be an evtmotif.Network, not {type(network).__name__}")


def significance(network, k_max, n_max, delta_t, randomizations=100, model="times", seed=1, causal=False,
                 threads=None, progress=False):
    """Compares the graphlet counts of `network` with those of randomized
    reference networks drawn from it.

    `model` is "times" (every event keeps its nodes; the time stamps are
    permuted among all events), "links" (every link keeps a whole time line
    of some link: the time lines are permuted among the links) or "both".
    Each model draws `randomizations` networks; randomization i comes from
    (seed, i) alone, so a seed gives the same result whatever the threads.
    Limits, `causal` and `threads` are as for count(); the counts run with
    the GIL released and Ctrl-C stops them with KeyboardInterrupt.
    `progress=True` shows progress on standard error (with tqdm when it is
    installed); a callable is called as progress(randomizations_done,
    randomizations_total).

    Raises ValueError for limits, a number of randomizations, a model or a
    seed out of range, and OverflowError when the counts cannot be exact.
    """
    _require_network(network)
    options = dict(k_max=_limit("k_max", k_max), n_max=_limit("n_max", n_max), delta_t=_window(delta_t),
                   causal=bool(causal), threads=_thread_count(threads))
    options["randomizations"] = _whole_number(
        "randomizations", randomizations, 1, 999_999_999,
        "ERROR: the number of randomizations must be a positive integer below 10^9")
    if not isinstance(model, str):
        raise TypeError(f"model must be a str, not {type(model).__name__}")
    if model not in _MODELS:
        raise ValueError("ERROR: the model must be times, links or both")
    options["model"] = model
    options["seed"] = _seed(seed)
    total = options["randomizations"] * (2 if model == "both" else 1)
    reporter, close = _progress_reporter(progress, total, "Counting randomizations", "randomization")
    try:
        result = _evtmotif.significance(network, reporter, **options)
    finally:
        if close is not None:
            close()
    return SignificanceResult(result, network)


def estimate(network, k_max, n_max, delta_t, fraction, seed=1, causal=False, threads=None):
    """Estimates the counts of count() from a random sample of the roots (the
    events graphlets grow from), as the program's -e does.

    Blocks of consecutive roots are drawn in strata over time, each with a
    known probability that grows with its estimated cost, so that the expected work is `fraction`
    (0 < fraction <= 1) of the exact count's; 1 gives the exact counts with
    standard error 0. Each code found in the sample gets an unbiased estimate,
    its estimated standard error and a 95 % interval never below the
    graphlets counted. The same `seed` gives the same result on any number of
    threads. Limits, `causal` and `threads` are as for count(); the estimate
    runs with the GIL released and Ctrl-C stops it with KeyboardInterrupt.

    Raises ValueError for limits, a fraction or a seed out of range, and
    OverflowError when the sums cannot be exact.
    """
    _require_network(network)
    if isinstance(fraction, bool) or not isinstance(fraction, numbers.Real):
        raise TypeError(f"fraction must be a real number, not {type(fraction).__name__}")
    if not 0 < fraction <= 1:  # NaN too
        raise ValueError(_evtmotif.BAD_ESTIMATE_FRACTION)
    result = _evtmotif.estimate(network, k_max=_limit("k_max", k_max), n_max=_limit("n_max", n_max),
                                delta_t=_window(delta_t), fraction=float(fraction), seed=_seed(seed),
                                causal=bool(causal), threads=_thread_count(threads))
    return EstimateResult(result, network)


EstimateRow = collections.namedtuple("EstimateRow", "code estimate se low high")
EstimateRow.__doc__ = """One code's estimated count: the estimate, its estimated standard error and a
95 % interval [low, high] whose low end is never below the graphlets counted in the sample."""


class EstimateResult:
    """The result of estimate(): one row per code found in the sample."""

    def __init__(self, result, network):
        self._result = result
        self._network = network
        self._rows = None

    k_max = property(lambda self: self._result.k_max)
    n_max = property(lambda self: self._result.n_max)
    delta_t = property(lambda self: self._result.delta_t)
    causal = property(lambda self: self._result.causal)
    fraction = property(lambda self: self._result.fraction, doc="The expected share of the exact count's work.")
    seed = property(lambda self: self._result.seed)
    roots_counted = property(lambda self: self._result.roots_counted,
                             doc="Events whose graphlets were counted.")
    roots = property(lambda self: self._result.roots, doc="Events of the network.")
    sampled_blocks = property(lambda self: self._result.sampled_blocks,
                              doc="Blocks of roots kept by chance, not for sure: the error rests on them "
                                  "(below 30, the standard errors are themselves uncertain).")
    total = property(lambda self: self._result.total, doc="The estimated number of all graphlets.")
    total_se = property(lambda self: self._result.total_se)
    total_relative_se = property(lambda self: self._result.total_relative_se,
                                 doc="total_se / total (0 when nothing was found).")
    network = property(lambda self: self._network)
    cpu_seconds = property(lambda self: self._result.cpu_seconds)
    wall_seconds = property(lambda self: self._result.wall_seconds)
    threads = property(lambda self: self._result.threads)

    @property
    def rows(self):
        """list of EstimateRow, in the counts file's order (byte order of the code)."""
        if self._rows is None:
            self._rows = [EstimateRow._make(row) for row in self._result.rows()]
        return self._rows

    def write(self, base):
        """Writes the files the program writes with -e for output base `base`:
        the estimates file and the time file. Returns the names of the files
        written. Raises OSError when a file cannot be written."""
        return self._result.write(os.fsdecode(base))

    def to_pandas(self):
        """A pandas DataFrame with the columns code, estimate, se, low, high,
        in the counts file's order. Needs pandas."""
        pandas = _import_pandas()
        rows = self.rows
        return pandas.DataFrame({
            "code": pandas.Series([row.code for row in rows], dtype=object),
            "estimate": pandas.Series([row.estimate for row in rows], dtype="float64"),
            "se": pandas.Series([row.se for row in rows], dtype="float64"),
            "low": pandas.Series([row.low for row in rows], dtype="float64"),
            "high": pandas.Series([row.high for row in rows], dtype="float64"),
        })

    def __repr__(self):
        mode = " causal" if self.causal else ""
        return (f"<evtmotif.EstimateResult k_max={self.k_max} n_max={self.n_max} delta_t={self.delta_t}{mode}: "
                f"fraction {self.fraction:g}, seed {self.seed}, {self.roots_counted} of {self.roots} roots, "
                f"{len(self.rows)} codes, total {self.total:.6g} (relative se {self.total_relative_se:.3g})>")


SignificanceRow = collections.namedtuple("SignificanceRow", "code observed mean sd z p_ge p_le")
SignificanceRow.__doc__ = """One code's count in the data against its counts in the randomized networks:
the mean and sample standard deviation of those, the z-score (observed - mean) / sd (None when sd
is 0), and the fractions of randomizations with a count at least (p_ge) and at most (p_le) the
observed one."""


class SignificanceResult:
    """The result of significance(): per reference model, one row per code seen
    in the data or in any randomization, and the count of the data."""

    def __init__(self, result, network):
        self._result = result
        self._observed = CountResult(result.observed, network)
        self._statistics = None

    k_max = property(lambda self: self._observed.k_max)
    n_max = property(lambda self: self._observed.n_max)
    delta_t = property(lambda self: self._observed.delta_t)
    causal = property(lambda self: self._observed.causal)
    randomizations = property(lambda self: self._result.randomizations,
                              doc="Randomized networks drawn per model.")
    seed = property(lambda self: self._result.seed)
    network = property(lambda self: self._observed.network, doc="The network of the data.")
    observed = property(lambda self: self._observed, doc="The count of the data, a CountResult.")
    cpu_seconds = property(lambda self: self._result.cpu_seconds)
    wall_seconds = property(lambda self: self._result.wall_seconds)
    threads = property(lambda self: self._result.threads, doc="Threads of all the counts together.")

    @property
    def statistics(self):
        """dict model name -> list of SignificanceRow, one per code in the
        counts file's order (byte order of the code); models in the order
        "times", "links"."""
        if self._statistics is None:
            self._statistics = {name: [SignificanceRow._make(row) for row in rows]
                                for name, rows in self._result.statistics()}
        return self._statistics

    @property
    def models(self):
        """The names of the models drawn, in order."""
        return tuple(self.statistics)

    def write(self, base):
        """Writes the files the program evtmotif_significance writes for output
        base `base`: the counts file of the data and the significance file of
        each model. Returns the names of the files written. Raises OSError
        when a file cannot be written."""
        return self._result.write(os.fsdecode(base))

    def to_pandas(self):
        """A pandas DataFrame with the columns model, code, observed, mean, sd,
        z (NaN where there is no z-score), p_ge, p_le: each model's rows in
        the counts file's order. Needs pandas."""
        pandas = _import_pandas()
        models, codes, observed, means, sds, zs, at_least, at_most = [], [], [], [], [], [], [], []
        for name, rows in self.statistics.items():
            for row in rows:
                models.append(name)
                codes.append(row.code)
                observed.append(row.observed)
                means.append(row.mean)
                sds.append(row.sd)
                zs.append(float("nan") if row.z is None else row.z)
                at_least.append(row.p_ge)
                at_most.append(row.p_le)
        return pandas.DataFrame({
            "model": pandas.Series(models, dtype=object),
            "code": pandas.Series(codes, dtype=object),
            "observed": pandas.Series(observed, dtype="uint64"),
            "mean": pandas.Series(means, dtype="float64"),
            "sd": pandas.Series(sds, dtype="float64"),
            "z": pandas.Series(zs, dtype="float64"),
            "p_ge": pandas.Series(at_least, dtype="float64"),
            "p_le": pandas.Series(at_most, dtype="float64"),
        })

    def __repr__(self):
        mode = " causal" if self.causal else ""
        return (f"<evtmotif.SignificanceResult k_max={self.k_max} n_max={self.n_max} delta_t={self.delta_t}"
                f"{mode}: {self.randomizations} randomizations of {', '.join(self.models)}, "
                f"{len(self.observed.counts)} codes in the data>")


def _import_pandas(method="to_pandas()"):
    try:
        import pandas
    except ImportError as error:
        raise ImportError(f"{method} needs the package pandas, which is not installed",
                          name="pandas") from error
    return pandas


def _names(value, what):
    """A list of codes or keys, or the path of a file that lists them."""
    if isinstance(value, (str, bytes, os.PathLike)):
        return os.fsdecode(value), None
    names = list(value)
    for name in names:
        if not isinstance(name, str):
            raise TypeError(f"{what} must be str, not {type(name).__name__}")
    return None, names


class CountResult:
    """The result of count(): graphlet counts and, with orbits=True, node orbit counts."""

    def __init__(self, result, network):
        self._result = result
        self._network = network
        self._counts = None
        self._orbits = None

    k_max = property(lambda self: self._result.k_max)
    n_max = property(lambda self: self._result.n_max)
    delta_t = property(lambda self: self._result.delta_t)
    causal = property(lambda self: self._result.causal)
    network = property(lambda self: self._network, doc="The network that was counted.")
    directed = property(lambda self: self._network.directed, doc="True for directed codes (a directed network).")
    cpu_seconds = property(lambda self: self._result.cpu_seconds)
    wall_seconds = property(lambda self: self._result.wall_seconds)
    threads = property(lambda self: self._result.threads, doc="Threads the count ran on.")

    @property
    def counts(self):
        """dict code -> count, in the counts file's order (byte order of the code)."""
        if self._counts is None:
            self._counts = self._result.counts()
        return self._counts

    @property
    def timeline(self):
        """With bin_width: rows (start, code, count), bins in time order and codes in
        the counts file's order within a bin; summed over the bins, the counts of
        each code are `counts`. Without bin_width: an empty list."""
        return self._result.timeline()

    @property
    def bin_width(self):
        """The width of the timeline's bins, None for a count without bin_width."""
        return self._result.bin_width or None

    def timeline_frame(self):
        """The timeline as a pandas DataFrame, for plotting (frame.plot()): indexed
        by bin start ("start", the bins that hold graphlets, in time order), one
        column per code in the counts file's order, 0 where a bin has none of a
        code. Needs pandas and a count with bin_width (ValueError without)."""
        if self.bin_width is None:
            raise ValueError("the count has no timeline; count with bin_width=... to get one")
        pandas = _import_pandas("timeline_frame()")
        rows = self.timeline
        bins = {}
        for start, _, _ in rows:
            bins.setdefault(start, len(bins))
        columns = {code: [0] * len(bins) for code in self.counts}
        for start, code, count in rows:
            columns[code][bins[start]] = count
        index = pandas.Index(list(bins), dtype="int64", name="start")
        return pandas.DataFrame(
            {code: pandas.Series(values, index=index, dtype="uint64") for code, values in columns.items()},
            index=index, columns=list(columns))

    @property
    def total(self):
        """The number of graphlets counted: the sum of the counts."""
        return self._result.total

    @property
    def orbit_keys(self):
        """The orbit keys found, in byte order (needs orbits=True)."""
        self._require_orbits()
        return self._result.orbit_keys()

    @property
    def orbits(self):
        """dict node label -> dict orbit key -> count (needs orbits=True)."""
        self._require_orbits()
        if self._orbits is None:
            self._orbits = self._result.orbits()
        return self._orbits

    def gdv(self, orbit_keys):
        """Graphlet degree vectors over `orbit_keys` (a list of keys, or the path
        of an orbit list file as for the program's -g): one tuple (label,
        counts...) per node that takes part in a graphlet, by node id, as the
        gdv file has them."""
        self._require_orbits()
        path, keys = _names(orbit_keys, "orbit keys")
        rows, mismatched = self._result.gdv(path, keys)
        if mismatched:
            warnings.warn(f"the input k_max and n_max do not match the orbit file ({mismatched} counted "
                          "orbit keys of nodes are not in the list)", RuntimeWarning, stacklevel=2)
        return rows

    def write(self, base, orbit_keys=None, graphlets=None):
        """Writes the files the program writes for output base `base`: the counts
        file, the gdv file (over `orbit_keys`, empty without them), the graphlet
        vector file when `graphlets` is given, and the time file. `orbit_keys`
        and `graphlets` are lists or paths of list files, as for -g and -v.
        Returns the names of the files written. Raises OSError when a file
        cannot be written."""
        orbit_path = orbit_list = graphlet_path = graphlet_list = None
        if orbit_keys is not None:
            self._require_orbits()
            orbit_path, orbit_list = _names(orbit_keys, "orbit keys")
        if graphlets is not None:
            graphlet_path, graphlet_list = _names(graphlets, "graphlet codes")
        written, mismatched = self._result.write(os.fsdecode(base), orbit_path, orbit_list,
                                                 graphlet_path, graphlet_list)
        if mismatched:
            warnings.warn(f"the input k_max and n_max do not match the orbit file ({mismatched} counted "
                          "orbit keys of nodes are not in the list)", RuntimeWarning, stacklevel=2)
        return written

    def to_pandas(self):
        """A pandas DataFrame with the columns code, events, nodes, count, in
        the counts file's order. Needs pandas."""
        pandas = _import_pandas()
        _require_drawing()
        codes = list(self.counts)
        shapes = _evtmotif.code_shapes(codes, self.directed)
        return pandas.DataFrame({
            "code": pandas.Series(codes, dtype=object),
            "events": pandas.Series([events for events, _ in shapes], dtype="int64"),
            "nodes": pandas.Series([nodes for _, nodes in shapes], dtype="int64"),
            "count": pandas.Series(list(self.counts.values()), dtype="uint64"),
        })

    def _require_orbits(self):
        if not self._result.orbits_counted:
            raise ValueError("orbit counts were not gathered; count with orbits=True")

    def __repr__(self):
        mode = (" directed" if self.directed else "") + (" causal" if self.causal else "")
        return (f"<evtmotif.CountResult k_max={self.k_max} n_max={self.n_max} delta_t={self.delta_t}{mode}: "
                f"{len(self.counts)} codes, {self.total} graphlets>")


def _require_drawing():
    if not hasattr(_evtmotif, "parse_graphlet_code"):
        raise NotImplementedError("this build of evtmotif was made without the drawing library, "
                                  "which reads graphlet codes")


class Graphlet:
    """A graphlet code read back into its events: Graphlet("121223"), or a
    directed code: Graphlet("1221", directed=True).

    `events` is the number of events, `nodes` the number of nodes, `pairs` the
    events as (low, high) node codes in time order, or, directed, as (source,
    target). In Jupyter it shows as a drawing: nodes as horizontal lines,
    events as numbered vertical links from left to right, directed ones as
    arrows from source to target."""

    __slots__ = ("_code", "_pairs", "_directed")

    def __init__(self, code, directed=False):
        if not isinstance(code, str):
            raise TypeError(f"a graphlet code is a str, not {type(code).__name__}")
        _require_drawing()
        pairs = _evtmotif.parse_graphlet_code(code, bool(directed))
        if pairs is None:
            raise ValueError(f"not a {'directed ' if directed else ''}graphlet code: {code!r}")
        self._code = code
        self._pairs = tuple(pairs)
        self._directed = bool(directed)

    code = property(lambda self: self._code)
    pairs = property(lambda self: self._pairs)
    directed = property(lambda self: self._directed)
    events = property(lambda self: len(self._pairs))
    nodes = property(lambda self: max(max(pair) for pair in self._pairs))

    def _repr_svg_(self):
        return _evtmotif.graphlet_svg(self._code, self._directed)

    def __str__(self):
        return self._code

    def __repr__(self):
        return f"Graphlet({self._code!r}, directed=True)" if self._directed else f"Graphlet({self._code!r})"

    def __eq__(self, other):
        return isinstance(other, Graphlet) and other._code == self._code and other._directed == self._directed

    def __hash__(self):
        return hash((self._code, self._directed))


def catalog(k_max, n_max, directed=False):
    """Every graphlet code a count with these limits can produce, in the order
    of evtmotif_catalog's graphlet list (by events, then code); directed codes
    with directed=True (as evtmotif_catalog -D)."""
    return _evtmotif.catalog(_limit("k_max", k_max), _limit("n_max", n_max), bool(directed))


def orbit_catalog(k_max, n_max, directed=False):
    """Every orbit key a count with these limits can produce, in the order of
    evtmotif_catalog's orbit list; a list to pass to CountResult.gdv()."""
    return _evtmotif.orbit_catalog(_limit("k_max", k_max), _limit("n_max", n_max), bool(directed))


def output_names(base, k_max, n_max, delta_t, causal=False, directed=False):
    """The program's output file names for a base name and limits: a dict with
    the keys counts, gdv, graphlet_vector and time (directed: "_dDcounts_"...)."""
    return _evtmotif.output_names(os.fsdecode(base), _limit("k_max", k_max), _limit("n_max", n_max),
                                  _window(delta_t), bool(causal), bool(directed))
