// End-to-end tests: both programs run on tiny fixture files (tests/e2e/) in a
// scratch directory; whole output files, standard output and exit status are
// compared with golden files (tests/e2e/expected/), with only the times masked.
// One table of runs (SameFilesOnAnyThreadCount) holds what must not depend on
// the number of threads, for every program that counts on several.
//
// The fixture network net.tsv (and its other-delimiter twins) holds the
// events, with ids p=1 q=2 m=3 a=4 in order of first appearance:
//   e0 = (1, p, q), e1 = (2, q, m), e2 = (4, q, p), e3 = (20, m, a).
// With delta_t 5 the successors are e0 -> [(4,p,q), (2,q,m)], e1 -> [(4,q,p)],
// none for e2 and e3. At k_max 3, n_max 3 this gives
//   12 x4 (every root), 1212 x1 (e0 e2), 1223 x2, 122312 x1 (e0 e1 e2).
// The two 1223 come from e0 e1 (m hangs on q, code 2: no exchange) and from
// e1 e2 (p hangs on q, code 1, so q and m exchange codes 1 and 2: q=2 m=1 p=3).
// Orbits, used by the gdv goldens: p 12_1:2 1212_1:1 1223_1:1 1223_3:1
// 122312_1:1; q 12_1:3 1212_1:1 1223_2:2 122312_2:1; m 12_1:2 1223_1:1
// 1223_3:1 122312_3:1; a 12_1:1.
// With -t, q met p at time 1, within delta_t before e1, so (4,q,p) is no
// successor of e1 (from any root): 122312 disappears and 1223 drops to 1.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "tests/test_support.h"

namespace {

using testing_support::fileExists;
using testing_support::maskProgram;
using testing_support::maskTimes;
using testing_support::readFile;
using testing_support::runProgram;
using testing_support::ScratchDir;
using testing_support::sourceFile;

enum class Program { kFull, kLite, kSignificance };

std::string programPath(Program program) {
  switch (program) {
    case Program::kFull: return testing_support::kEvtmotif;
    case Program::kLite: return testing_support::kEvtmotifLite;
    case Program::kSignificance: return testing_support::kEvtmotifSignificance;
  }
  return {};
}

std::string golden(const std::string& name) { return readFile(sourceFile("e2e/expected/" + name)); }

// Regular files under `dir`, as paths relative to it, leaving out `exclude`.
std::set<std::string> filesUnder(const std::filesystem::path& dir, const std::vector<std::string>& exclude) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::string name = std::filesystem::relative(entry.path(), dir).string();
    if (std::find(exclude.begin(), exclude.end(), name) == exclude.end()) names.insert(name);
  }
  return names;
}

// gzip data of `text`, as the gzip program writes it.
std::string gzipped(const std::string& text) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// A fixture name ending in ".gz" is the fixture before it compressed, and one
// ending in ".cut.gz" the same without the gzip trailer (8 bytes): all the
// text comes through, but the stream ends cut short.
void copyFixtures(const ScratchDir& dir, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    const std::size_t suffix = input.ends_with(".cut.gz") ? 7 : input.ends_with(".gz") ? 3 : 0;
    if (suffix == 0) {
      dir.write(input, readFile(sourceFile("e2e/" + input)));
      continue;
    }
    std::string data = gzipped(readFile(sourceFile("e2e/" + input.substr(0, input.size() - suffix))));
    if (suffix == 7) data.resize(data.size() - 8);
    dir.write(input, data);
  }
}

using Outputs = std::vector<std::pair<std::string, std::string>>;

struct E2eCase {
  std::string name;
  Program program = Program::kFull;
  std::vector<std::string> inputs;     // fixtures copied into the working directory
  std::vector<std::string> arguments;  // relative to the working directory
  int exitStatus = 0;
  std::string stdoutGolden;
  std::optional<std::string> stdoutText;  // the whole standard output, instead of a golden file
  // Every file the run leaves in the working directory besides the inputs,
  // with its golden file; a file not listed must not exist.
  Outputs outputs;
  std::string stderrGolden;           // the progress lines; empty: not checked
  std::vector<std::string> blockers;  // directories made first, in the way of an output file
  testing_support::RunSettings settings;

  E2eCase in(std::vector<std::string> files) && { inputs = std::move(files); return std::move(*this); }
  E2eCase status(int value) && { exitStatus = value; return std::move(*this); }
  E2eCase out(std::string file) && { stdoutGolden = std::move(file); return std::move(*this); }
  E2eCase says(std::string text) && { stdoutText = std::move(text); return std::move(*this); }
  E2eCase files(Outputs value) && { outputs = std::move(value); return std::move(*this); }
  E2eCase err(std::string file) && { stderrGolden = std::move(file); return std::move(*this); }
  E2eCase block(std::vector<std::string> dirs) && { blockers = std::move(dirs); return std::move(*this); }
  E2eCase with(testing_support::RunSettings value) && { settings = value; return std::move(*this); }
};

// Test names say enough; keep the parameter dumps out of the listings.
void PrintTo(const E2eCase& c, std::ostream* os) { *os << c.name; }

E2eCase full(std::string name, std::vector<std::string> arguments) {
  E2eCase c;
  c.name = std::move(name);
  c.arguments = std::move(arguments);
  return c;
}

E2eCase lite(std::string name, std::vector<std::string> arguments) {
  E2eCase c = full(std::move(name), std::move(arguments));
  c.program = Program::kLite;
  return c;
}

E2eCase significance(std::string name, std::vector<std::string> arguments) {
  E2eCase c = full(std::move(name), std::move(arguments));
  c.program = Program::kSignificance;
  return c;
}

const Outputs kPlainOutputs = {
    {"out_dcounts_3_3_5.txt", "counts_k3n3.txt"},
    {"out_dgdv_3_3_5.txt", "empty.txt"},
    {"out_time_3_3_5.txt", "time.txt"}};

const Outputs kVectorOutputs = {
    {"out_dcounts_3_3_5.txt", "counts_k3n3.txt"},
    {"out_dgdv_3_3_5.txt", "empty.txt"},
    {"out_dgcounts_3_3_5.txt", "vector.txt"},
    {"out_time_3_3_5.txt", "time.txt"}};

const Outputs kMissingInputOutputs = {
    {"out_dcounts_3_3_5.txt", "empty.txt"},
    {"out_dgdv_3_3_5.txt", "empty.txt"},
    {"out_time_3_3_5.txt", "time.txt"}};

const std::vector<std::string> kNet = {"net.tsv"};
const std::vector<std::string> kPlainArgs = {"net.tsv", "3", "3", "5", "out"};

std::vector<std::string> plainArgsWith(const std::vector<std::string>& options) {
  std::vector<std::string> arguments = kPlainArgs;
  arguments.insert(arguments.end(), options.begin(), options.end());
  return arguments;
}

const std::string kBadFractionText =
    "ERROR: the fraction of -e must be a decimal number above 0 and at most 1, such as 0.01\n";

const std::vector<E2eCase> kCases = {
    // Output names, limits and the causal switch.
    full("Plain", kPlainArgs).in(kNet).out("stdout_k3n3.txt").files(kPlainOutputs).err("progress_net.txt"),
    full("WrittenLeadingZeros", {"net.tsv", "03", "03", "05", "out"})
        .in(kNet).out("stdout_k3n3.txt").files(kPlainOutputs),
    // k_max before n_max: with the two swapped, 1223 would be counted.
    full("NodeLimitBelowEventLimit", {"net.tsv", "3", "2", "5", "out"})
        .in(kNet)
        .out("stdout_k3n2.txt")
        .files({{"out_dcounts_3_2_5.txt", "counts_k3n2.txt"},
                {"out_dgdv_3_2_5.txt", "empty.txt"},
                {"out_time_3_2_5.txt", "time.txt"}}),
    // -w: the counts by the bin of the root as well; the bins add up to the counts file.
    full("Timeline", plainArgsWith({"-w", "2", "-q"}))
        .in(kNet)
        .out("stdout_k3n3.txt")
        .files({{"out_dcounts_3_3_5.txt", "counts_k3n3.txt"},
                {"out_dgdv_3_3_5.txt", "empty.txt"},
                {"out_dtimeline_3_3_5_2.txt", "timeline_net_w2.txt"},
                {"out_time_3_3_5.txt", "time.txt"}}),
    full("TimelineCausal", plainArgsWith({"-t", "-w", "2", "-q"}))
        .in(kNet)
        .out("stdout_k3n3_causal.txt")
        .files({{"out_dccounts_3_3_5.txt", "counts_k3n3_causal.txt"},
                {"out_dcgdv_3_3_5.txt", "empty.txt"},
                {"out_dctimeline_3_3_5_2.txt", "timeline_net_w2_causal.txt"},
                {"out_c_time_3_3_5.txt", "time.txt"}}),
    // -e: estimates instead of counts; of the whole work they are the counts, with no error.
    full("EstimatesOfTheWholeWork", plainArgsWith({"-e", "1"}))
        .in(kNet)
        .out("stdout_estimates_whole.txt")
        .files({{"out_destimates_3_3_5.txt", "estimates_k3n3_whole.txt"}, {"out_time_3_3_5.txt", "time.txt"}}),
    full("EstimatesCausal", plainArgsWith({"-t", "-e", "1", "-s", "9"}))
        .in(kNet)
        .out("stdout_estimates_whole_causal.txt")
        .files({{"out_dcestimates_3_3_5.txt", "estimates_k3n3_whole_causal.txt"}, {"out_c_time_3_3_5.txt", "time.txt"}}),
    // 40 events in 10 blocks of 4 roots, a third of the work kept by seed 3.
    full("EstimatesOfASample", {"burst.tsv", "3", "3", "4", "out", "-e", "0.3", "-s", "3", "-p", "2"})
        .in({"burst.tsv"})
        .out("stdout_estimates_burst.txt")
        .files({{"out_destimates_3_3_4.txt", "estimates_burst.txt"}, {"out_time_3_3_4.txt", "time.txt"}}),
    full("EstimateFractionZero", plainArgsWith({"-e", "0"})).in(kNet).status(1).says(kBadFractionText),
    full("EstimateFractionAboveOne", plainArgsWith({"-e", "1.5"})).in(kNet).status(1).says(kBadFractionText),
    full("EstimateFractionNotANumber", plainArgsWith({"-e", "0.1x"})).in(kNet).status(1).says(kBadFractionText),
    full("EstimateFractionNegative", plainArgsWith({"-e", "-0.5"})).in(kNet).status(1).says(kBadFractionText),
    full("EstimateWithOrbits", plainArgsWith({"-e", "0.5", "-g", "orbits_k3.txt"}))
        .in({"net.tsv", "orbits_k3.txt"})
        .status(1)
        .says("ERROR: -g cannot be used with -e: estimates are for the counts, not for the graphlet degree vectors\n"),
    full("EstimateWithVector", plainArgsWith({"-v", "graphlets.txt", "-e", "0.5"}))
        .in({"net.tsv", "graphlets.txt"})
        .status(1)
        .says("ERROR: -v cannot be used with -e: estimates are for the counts, not for the graphlet vector file\n"),
    full("EstimateWithTimeline", plainArgsWith({"-e", "0.5", "-w", "2"}))
        .in(kNet)
        .status(1)
        .says("ERROR: -w cannot be used with -e: estimates are for the whole counts, not for the counts over time\n"),
    full("SeedWithoutEstimate", plainArgsWith({"-s", "3"}))
        .in(kNet)
        .status(1)
        .says("ERROR: -s is the seed of the sample of -e; give it with -e\n"),
    full("EstimateSeedNotANumber", plainArgsWith({"-e", "0.5", "-s", "-3"}))
        .in(kNet)
        .status(1)
        .says("ERROR: the seed must be a non-negative integer of at most 19 digits\n"),
    full("BinWidthZero", plainArgsWith({"-w", "0"})).in(kNet).status(1).out("stdout_bad_bin_width.txt"),
    full("BinWidthNotANumber", plainArgsWith({"-w", "x"})).in(kNet).status(1).out("stdout_bad_bin_width.txt"),
    full("BinWidthEmpty", plainArgsWith({"-w", ""})).in(kNet).status(1).out("stdout_bad_bin_width.txt"),
    // -D: directed codes, in files whose names carry the mode (see the fixture
    // note above: e0 e2 is a reply 1221, e0 e1 a forward 1223, e1 e2 1213).
    full("Directed", plainArgsWith({"-D"}))
        .in(kNet)
        .out("stdout_k3n3.txt")
        .files({{"out_dDcounts_3_3_5.txt", "counts_directed_k3n3.txt"},
                {"out_dDgdv_3_3_5.txt", "empty.txt"},
                {"out_D_time_3_3_5.txt", "time.txt"}})
        .err("progress_net.txt"),
    full("DirectedEstimatesOfTheWholeWork", plainArgsWith({"-D", "-e", "1"}))
        .in(kNet)
        .out("stdout_estimates_whole.txt")
        .files({{"out_dDestimates_3_3_5.txt", "estimates_directed_k3n3_whole.txt"}, {"out_D_time_3_3_5.txt", "time.txt"}}),
    // With -t, q->p at 4 is no successor of q->m at 2: 122321 and 1213 go.
    full("DirectedCausal", plainArgsWith({"-D", "-t", "-q"}))
        .in(kNet)
        .out("stdout_k3n3_causal.txt")
        .files({{"out_dDccounts_3_3_5.txt", "counts_directed_k3n3_causal.txt"},
                {"out_dDcgdv_3_3_5.txt", "empty.txt"},
                {"out_Dc_time_3_3_5.txt", "time.txt"}}),
    // The lists evtmotif_catalog -D writes for k_max 2, n_max 3: both nodes of 12 have a position.
    full("DirectedOrbitsAndVector",
         {"net.tsv", "2", "3", "5", "out", "-D", "-q", "-g", "orbits_directed_k2n3.txt", "-v",
          "graphlets_directed_k2n3.txt"})
        .in({"net.tsv", "orbits_directed_k2n3.txt", "graphlets_directed_k2n3.txt"})
        .out("stdout_k2n3_vector.txt")
        .files({{"out_dDcounts_2_3_5.txt", "counts_directed_k2n3.txt"},
                {"out_dDgdv_2_3_5.txt", "gdv_directed_k2n3.txt"},
                {"out_dDgcounts_2_3_5.txt", "vector_directed_k2n3.txt"},
                {"out_D_time_2_3_5.txt", "time.txt"}}),
    full("DirectedTimeline", plainArgsWith({"-D", "-w", "2", "-q"}))
        .in(kNet)
        .out("stdout_k3n3.txt")
        .files({{"out_dDcounts_3_3_5.txt", "counts_directed_k3n3.txt"},
                {"out_dDgdv_3_3_5.txt", "empty.txt"},
                {"out_dDtimeline_3_3_5_2.txt", "timeline_directed_net_w2.txt"},
                {"out_D_time_3_3_5.txt", "time.txt"}}),
    full("CausalWithVector", plainArgsWith({"-t", "-v", "graphlets.txt"}))
        .in({"net.tsv", "graphlets.txt"})
        .out("stdout_causal_vector.txt")
        .files({{"out_dccounts_3_3_5.txt", "counts_k3n3_causal.txt"},
                {"out_dcgdv_3_3_5.txt", "empty.txt"},
                {"out_dcgcounts_3_3_5.txt", "vector_causal.txt"},
                {"out_c_time_3_3_5.txt", "time.txt"}})
        .err("progress_net.txt"),
    // An option among the first five arguments would be taken for the input
    // or a limit: refused before anything is loaded or written.
    full("OptionBeforePositionals", {"-t", "net.tsv", "3", "3", "5", "out"})
        .in(kNet).status(1).out("stdout_options_first.txt"),
    full("OptionAmongPositionals", {"net.tsv", "3", "3", "5", "-q", "out"})
        .in(kNet).status(1).out("stdout_options_first.txt"),
    full("LongHelpAmongPositionals", {"net.tsv", "--help", "3", "5", "out"})
        .in(kNet).status(1).out("stdout_options_first.txt"),
    // Limits are refused, before loading, when they do not read as integers
    // (no digit, or a letter before the digits), when k_max or n_max is below
    // 1, and when delta_t is negative (which the option parser would take for
    // an option); so is a word after the five positional arguments.
    full("KMaxZero", {"net.tsv", "0", "3", "5", "out"}).in(kNet).status(1).out("stdout_k0_refused.txt"),
    full("NMaxLeadingLetter", {"net.tsv", "3", "x3", "5", "out"}).in(kNet).status(1).out("stdout_n_not_integer.txt"),
    full("NegativeDelta", {"net.tsv", "3", "3", "-5", "out"}).in(kNet).status(1).out("stdout_negative_delta.txt"),
    full("StrayWord", plainArgsWith({"extra"})).in(kNet).status(1).out("stdout_stray_word.txt"),
    full("KMaxWithoutDigits", {"net.tsv", "abc", "3", "5", "out"}).in(kNet).status(1).out("stdout_k_not_integer.txt"),
    full("NMaxEmpty", {"net.tsv", "3", "", "5", "out"}).in(kNet).status(1).out("stdout_n_not_integer.txt"),
    full("DeltaWithoutDigits", {"net.tsv", "3", "3", "x", "out"})
        .in(kNet).status(1).out("stdout_delta_not_integer.txt"),

    // Delimiters: each fixture is net.tsv written with that delimiter. Splitting
    // ", " at the comma alone would make " q" and q two nodes.
    full("DelimiterTabWord", plainArgsWith({"-d", "tab"})).in(kNet).out("stdout_k3n3.txt").files(kPlainOutputs),
    full("DelimiterBackslashT", plainArgsWith({"-d", "\\t"})).in(kNet).out("stdout_k3n3.txt").files(kPlainOutputs),
    full("DelimiterComma", {"net.csv", "3", "3", "5", "out", "-d", ","})
        .in({"net.csv"}).out("stdout_k3n3.txt").files(kPlainOutputs),
    full("DelimiterTwoCharacters", {"net_comma_blank.txt", "3", "3", "5", "out", "-d", ", "})
        .in({"net_comma_blank.txt"}).out("stdout_k3n3.txt").files(kPlainOutputs),
    full("DelimiterEmptyRefused", plainArgsWith({"-d", ""})).in(kNet).status(1).out("stdout_empty_delimiter.txt"),

    // Graphlet list: 1223, 121212 (never found), 1223 again, 12.
    full("Vector", plainArgsWith({"-v", "graphlets.txt"}))
        .in({"net.tsv", "graphlets.txt"}).out("stdout_k3n3_vector.txt").files(kVectorOutputs),
    // The same list with CR LF line ends, one line also with a blank, one with a tab.
    full("VectorListWithCarriageReturns", plainArgsWith({"-v", "graphlets_crlf.txt"}))
        .in({"net.tsv", "graphlets_crlf.txt"}).out("stdout_k3n3_vector.txt").files(kVectorOutputs),
    // A run that fails takes back the files it wrote, not the directory in the way.
    full("VectorFileUnwritable", plainArgsWith({"-v", "graphlets.txt"}))
        .in({"net.tsv", "graphlets.txt"})
        .block({"out_dgcounts_3_3_5.txt"})
        .status(1)
        .out("stdout_vector_unwritable.txt"),

    // Orbit lists. orbits_k3.txt names every counted key (not in key order,
    // with extra columns and one key nobody takes); the gdv lines follow node
    // ids p q m a, not label order.
    full("OrbitList", plainArgsWith({"-g", "orbits_k3.txt"}))
        .in({"net.tsv", "orbits_k3.txt"})
        .out("stdout_k3n3.txt")
        .files({{"out_dcounts_3_3_5.txt", "counts_k3n3.txt"},
                {"out_dgdv_3_3_5.txt", "gdv_k3.txt"},
                {"out_time_3_3_5.txt", "time.txt"}}),
    // The second -g wins. orbits_short.txt lists 1212_1 and 12_1 around an
    // empty line; the 8 (node, key) entries it leaves out (p 3, q 2, m 3) each
    // print the mismatch line.
    full("OrbitListGivenTwice", plainArgsWith({"-g", "orbits_k3.txt", "-g", "orbits_short.txt"}))
        .in({"net.tsv", "orbits_k3.txt", "orbits_short.txt"})
        .out("stdout_k3n3_mismatch.txt")
        .files({{"out_dcounts_3_3_5.txt", "counts_k3n3.txt"},
                {"out_dgdv_3_3_5.txt", "gdv_short.txt"},
                {"out_time_3_3_5.txt", "time.txt"}}),

    // A trailing comma selects the series loader with one snapshot at time 0.
    full("SeriesWithTrailingComma", {"snap.txt,", "3", "3", "5", "out"})
        .in({"snap.txt"})
        .out("stdout_series.txt")
        .files({{"out_dcounts_3_3_5.txt", "counts_snap.txt"},
                {"out_dgdv_3_3_5.txt", "empty.txt"},
                {"out_time_3_3_5.txt", "time.txt"}})
        .err("progress_snap.txt"),

    // Files saved by other editors: CR LF line ends, blanks after a key, a
    // byte order mark. Each gives the files of its plain twin.
    full("SeriesWithCrLf", {"snap_crlf.txt,", "3", "3", "5", "out"})
        .in({"snap_crlf.txt"})
        .out("stdout_series.txt")
        .files({{"out_dcounts_3_3_5.txt", "counts_snap.txt"},
                {"out_dgdv_3_3_5.txt", "empty.txt"},
                {"out_time_3_3_5.txt", "time.txt"}}),
    full("OrbitListWithCrLf", plainArgsWith({"-g", "orbits_k3_crlf.txt"}))
        .in({"net.tsv", "orbits_k3_crlf.txt"})
        .out("stdout_k3n3.txt")
        .files({{"out_dcounts_3_3_5.txt", "counts_k3n3.txt"},
                {"out_dgdv_3_3_5.txt", "gdv_k3.txt"},
                {"out_time_3_3_5.txt", "time.txt"}}),
    full("ByteOrderMarks", {"net_bom.tsv", "3", "3", "5", "out", "-v", "graphlets_bom.txt"})
        .in({"net_bom.tsv", "graphlets_bom.txt"}).out("stdout_k3n3_vector.txt").files(kVectorOutputs),

    // Out of time order: counted as found, with one warning on standard error.
    // Sorted, the file would give 1223 three times ((2,q,m) then (5,m,a)).
    full("OutOfTimeOrder", {"net_unsorted.tsv", "3", "3", "5", "out"})
        .in({"net_unsorted.tsv"})
        .out("stdout_unsorted.txt")
        .files({{"out_dcounts_3_3_5.txt", "counts_unsorted.txt"},
                {"out_dgdv_3_3_5.txt", "empty.txt"},
                {"out_time_3_3_5.txt", "time.txt"}})
        .err("stderr_unsorted.txt"),

    // -q: no progress lines, one line for all self loops.
    full("SelfLoops", {"net_selfloops.tsv", "3", "3", "5", "out"})
        .in({"net_selfloops.tsv"}).out("stdout_selfloops.txt").files(kPlainOutputs).err("progress_net.txt"),
    full("QuietSelfLoops", {"net_selfloops.tsv", "3", "3", "5", "out", "-q"})
        .in({"net_selfloops.tsv"}).out("stdout_selfloops_quiet.txt").files(kPlainOutputs).err("empty.txt"),
    full("QuietWithoutSelfLoops", plainArgsWith({"-q"}))
        .in(kNet).out("stdout_k3n3.txt").files(kPlainOutputs).err("empty.txt"),

    // A reader that quits early (`| head -1`) does not stop the run.
    full("ClosedStandardOutput", kPlainArgs)
        .in(kNet).with({.closedStdout = true}).out("empty.txt").files(kPlainOutputs).err("progress_net.txt"),

    // Failures.
    full("MissingInput", {"missing.tsv", "3", "3", "5", "out"})
        .status(2).out("stdout_missing.txt").files(kMissingInputOutputs).err("empty.txt"),
    full("InputIsADirectory", {"adir", "3", "3", "5", "out"})
        .block({"adir"}).status(2).out("stdout_directory.txt").files(kMissingInputOutputs).err("empty.txt"),
    // gzip files read as their text, in both programs and in series; a stream
    // cut short ends loading like a malformed line, after the lines it gave.
    full("GzipInput", {"net.tsv.gz", "3", "3", "5", "out"})
        .in({"net.tsv.gz"}).out("stdout_k3n3.txt").files(kPlainOutputs).err("progress_net.txt"),
    full("GzipSeries", {"snap.txt.gz,", "3", "3", "5", "out"})
        .in({"snap.txt.gz"})
        .out("stdout_series.txt")
        .files({{"out_dcounts_3_3_5.txt", "counts_snap.txt"},
                {"out_dgdv_3_3_5.txt", "empty.txt"},
                {"out_time_3_3_5.txt", "time.txt"}}),
    full("GzipCutShort", {"net.tsv.cut.gz", "3", "3", "5", "out", "-q"})
        .in({"net.tsv.cut.gz"}).status(2).out("stdout_gzip_cut.txt").files(kPlainOutputs).err("stderr_gzip_cut.txt"),
    // A malformed line: where and why on standard error.
    full("FormatErrorSaysWhere", {"net.csv", "3", "3", "5", "out"})
        .in({"net.csv"}).status(2).out("stdout_format_error.txt").files(kMissingInputOutputs)
        .err("stderr_format_error.txt"),
    // The lists are checked before loading; nothing is written.
    full("GraphletListMissing", plainArgsWith({"-v", "missing.txt"})).in(kNet).status(1).out("stdout_list_missing.txt"),
    full("OrbitListMissing", plainArgsWith({"-g", "missing.txt"})).in(kNet).status(1).out("stdout_list_missing.txt"),
    full("OrbitListIsADirectory", plainArgsWith({"-g", "missing.txt"}))
        .in(kNet).block({"missing.txt"}).status(1).out("stdout_list_missing.txt"),
    // Out of memory, or threads the system will not start: an error, no files left.
    full("OutOfMemory", {"burst.tsv", "16", "4", "40", "out", "-p", "2", "-q"})
        .in({"burst.tsv"})
        .with({.addressSpaceLimit = std::size_t{150} << 20})
        .status(1)
        .out("stdout_out_of_memory.txt"),
    // A count starts no more threads than there are roots: 40 here, more than 150 MB allow.
    full("ThreadsThatCannotStart", {"burst.tsv", "3", "3", "5", "out", "-p", "5000"})
        .in({"burst.tsv"}).with({.addressSpaceLimit = std::size_t{150} << 20}).status(1)
        .out("stdout_threads_unstartable.txt"),
    full("UnwritableOutputDirectory", {"net.tsv", "3", "3", "5", "nodir/out"})
        .in(kNet).status(1).out("stdout_unwritable.txt").err("empty.txt"),
    full("ThreadsZeroRefused", plainArgsWith({"-p", "0"})).in(kNet).status(1).out("stdout_threads_refused.txt"),
    full("ThreadsNotANumberRefused", plainArgsWith({"-p", "x"})).in(kNet).status(1).out("stdout_threads_refused.txt"),
    full("ThreadsNegativeRefused", plainArgsWith({"-p", "-3"})).in(kNet).status(1).out("stdout_threads_refused.txt"),
    full("FourArguments", {"net.tsv", "3", "3", "5"}).in(kNet).status(1).out("stdout_usage.txt"),
    full("NoArguments", {}).status(1).out("stdout_usage.txt"),
    full("BareHelp", {"-h"}).out("stdout_help.txt"),
    full("BareLongHelp", {"--help"}).out("stdout_help.txt"),
    full("Help", plainArgsWith({"-h"})).in(kNet).out("stdout_help.txt"),
    full("Version", {"--version"}).says("evtmotif " EVTMOTIF_PROJECT_VERSION "\n").err("empty.txt"),
    // getopt reports these on standard error.
    full("UnknownOption", plainArgsWith({"-x"})).in(kNet).status(1).out("empty.txt"),
    full("MissingOptionValue", plainArgsWith({"-g"})).in(kNet).status(1).out("empty.txt"),

    // evtmotif_lite: lite_net.txt is net.tsv as "time node1 node2" with ids.
    lite("LitePlain", {"lite_net.txt", "3", "3", "5", "counts.txt"})
        .in({"lite_net.txt"}).out("empty.txt").files({{"counts.txt", "counts_k3n3.txt"}}).err("empty.txt"),
    lite("LiteTrailingLetter", {"lite_net.txt", "3x", "3", "5", "counts.txt"})
        .in({"lite_net.txt"}).out("empty.txt").files({{"counts.txt", "counts_k3n3.txt"}}),
    // k_max 0: only the roots are counted.
    lite("LiteLeadingLetter", {"lite_net.txt", "x3", "3", "5", "counts.txt"})
        .in({"lite_net.txt"}).status(1).out("stdout_k_not_integer.txt"),
    lite("LiteNMaxZero", {"lite_net.txt", "3", "0", "5", "counts.txt"})
        .in({"lite_net.txt"}).status(1).out("stdout_n0_refused.txt"),
    // Argument 2 bounds the events: 1223 is counted, 122312 is not.
    lite("LiteEventLimitFirst", {"lite_net.txt", "2", "3", "5", "counts.txt"})
        .in({"lite_net.txt"}).out("empty.txt").files({{"counts.txt", "counts_k2n3.txt"}}),
    // split reports its item count and a blank line.
    // Self loops (each successor twice), a duplicate line, lines out of time
    // order, ids 0 and negative, an event filed only under its first node 5.
    lite("LiteMixed", {"lite_mixed.txt", "3", "3", "2", "counts.txt"})
        .in({"lite_mixed.txt"}).out("empty.txt").files({{"counts.txt", "counts_lite_mixed.txt"}}).err("empty.txt"),
    lite("LiteSeriesWithTrailingComma", {"snap_lite.txt,", "3", "3", "5", "counts.txt"})
        .in({"snap_lite.txt"}).out("stdout_lite_series.txt").files({{"counts.txt", "counts_snap.txt"}}),
    lite("LiteGzip", {"lite_net.txt.gz", "3", "3", "5", "counts.txt"})
        .in({"lite_net.txt.gz"}).out("empty.txt").files({{"counts.txt", "counts_k3n3.txt"}}).err("empty.txt"),
    lite("LiteGzipCutShort", {"lite_net.txt.cut.gz", "3", "3", "5", "counts.txt"})
        .in({"lite_net.txt.cut.gz"}).status(2).out("stdout_gzip_cut_lite.txt").files({{"counts.txt", "counts_k3n3.txt"}}),
    lite("LiteMissingInput", {"missing.txt", "3", "3", "5", "counts.txt"})
        .status(2).out("stdout_lite_missing.txt").files({{"counts.txt", "empty.txt"}}),
    lite("LiteInputIsADirectory", {"adir", "3", "3", "5", "counts.txt"})
        .block({"adir"}).status(2).out("stdout_lite_directory.txt").files({{"counts.txt", "empty.txt"}}),
    lite("LiteKMaxWithoutDigits", {"lite_net.txt", "", "3", "5", "counts.txt"})
        .in({"lite_net.txt"}).status(1).out("stdout_k_not_integer.txt"),
    lite("LiteNMaxWithoutDigits", {"lite_net.txt", "3", "n", "5", "counts.txt"})
        .in({"lite_net.txt"}).status(1).out("stdout_n_not_integer.txt"),
    lite("LiteDeltaWithoutDigits", {"lite_net.txt", "3", "3", "-", "counts.txt"})
        .in({"lite_net.txt"}).status(1).out("stdout_delta_not_integer.txt"),
    lite("LiteClosedStandardOutput", {"snap_lite.txt,", "3", "3", "5", "counts.txt"})
        .in({"snap_lite.txt"}).with({.closedStdout = true}).out("empty.txt").files({{"counts.txt", "counts_snap.txt"}}),
    lite("LiteUnwritableOutput", {"lite_net.txt", "3", "3", "5", "nodir/counts.txt"})
        .in({"lite_net.txt"}).status(1).out("stdout_lite_unwritable.txt"),
    lite("LiteFourArguments", {"lite_net.txt", "3", "3", "5"})
        .in({"lite_net.txt"}).status(1).out("stdout_lite_usage.txt"),
    lite("LiteSixArguments", {"lite_net.txt", "3", "3", "5", "counts.txt", "extra"})
        .in({"lite_net.txt"}).status(1).out("stdout_lite_usage.txt"),
    lite("LiteVersion", {"--version"}).says("evtmotif_lite " EVTMOTIF_PROJECT_VERSION "\n").err("empty.txt"),
};

class ProgramRunTest : public testing::TestWithParam<E2eCase> {};

TEST_P(ProgramRunTest, MatchesGoldenFiles) {
  const E2eCase& c = GetParam();
  const ScratchDir work;
  copyFixtures(work, c.inputs);
  for (const std::string& blocker : c.blockers) std::filesystem::create_directory(work.file(blocker));

  if (c.settings.addressSpaceLimit > 0 && testing_support::builtWithAddressSanitizer()) {
    GTEST_SKIP() << "AddressSanitizer cannot run under an address space limit";
  }

  const std::string program = programPath(c.program);
  const testing_support::ProgramRun run = runProgram(program, c.arguments, work.path().string(), c.settings);

  EXPECT_EQ(run.exitStatus, c.exitStatus);
  EXPECT_EQ(maskTimes(maskProgram(run.out, program)), c.stdoutText ? *c.stdoutText : golden(c.stdoutGolden));
  if (!c.stderrGolden.empty()) {
    EXPECT_EQ(run.err, golden(c.stderrGolden));
  }

  std::set<std::string> expectedNames;
  for (const auto& [name, goldenName] : c.outputs) {
    expectedNames.insert(name);
    if (!fileExists(work.file(name))) continue;  // reported by the name comparison below
    EXPECT_EQ(maskTimes(readFile(work.file(name))), golden(goldenName)) << name;
  }
  EXPECT_EQ(filesUnder(work.path(), c.inputs), expectedNames);
  for (const std::string& blocker : c.blockers) {
    EXPECT_TRUE(std::filesystem::is_directory(work.file(blocker))) << blocker << " was removed";
  }
}

INSTANTIATE_TEST_SUITE_P(e2e, ProgramRunTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<E2eCase>& info) { return info.param.name; });

// evtmotif_significance on net.tsv (k 3, n 3, delta_t 5). Of the 4 networks
// with the time stamps permuted among the events, two keep the two p-q events
// within delta_t of each other (1212 and 122312 counted once, as in the data),
// two give p-q the time 20 (neither counted); every one has two 1223. With the
// time lines permuted among the links, p-q's two events stay together, so 1212
// does not vary.
const std::vector<std::string> kSignificanceArgs = {"net.tsv", "3", "3", "5", "out", "-r", "4"};

std::vector<std::string> significanceArgsWith(const std::vector<std::string>& options) {
  std::vector<std::string> arguments = kSignificanceArgs;
  arguments.insert(arguments.end(), options.begin(), options.end());
  return arguments;
}

const Outputs kSignificanceOutputs = {{"out_dcounts_3_3_5.txt", "counts_k3n3.txt"},
                                      {"out_dsignificance_3_3_5.txt", "significance_times.txt"}};

const std::vector<E2eCase> kSignificanceCases = {
    significance("SignificancePlain", kSignificanceArgs)
        .in(kNet)
        .out("stdout_significance.txt")
        .files(kSignificanceOutputs)
        .err("progress_significance_4.txt"),
    // Both models: one file each, the model's name after the base.
    significance("SignificanceBothCausal", significanceArgsWith({"-m", "both", "-t", "-s", "9", "-p", "3"}))
        .in(kNet)
        .out("stdout_significance_both_causal.txt")
        .files({{"out_dccounts_3_3_5.txt", "counts_k3n3_causal.txt"},
                {"out_times_dcsignificance_3_3_5.txt", "significance_times_causal.txt"},
                {"out_links_dcsignificance_3_3_5.txt", "significance_links_causal.txt"}})
        .err("progress_significance_8.txt"),
    // -D: directed codes; both models keep each event's direction (here every
    // directed link has one event, so a link's time line moves as a pair does).
    significance("SignificanceDirected", {"net.tsv", "3", "3", "5", "out", "-r", "4", "-m", "both", "-D", "-q"})
        .in(kNet)
        .out("stdout_significance_directed.txt")
        .files({{"out_dDcounts_3_3_5.txt", "counts_directed_k3n3.txt"},
                {"out_times_dDsignificance_3_3_5.txt", "significance_directed.txt"},
                {"out_links_dDsignificance_3_3_5.txt", "significance_directed.txt"}}),
    // Every event at one time: no graphlet grows, nothing varies, no z-score.
    significance("SignificanceEqualTimes", {"equal_times.tsv", "3", "3", "5", "out", "-r", "4", "-m", "both"})
        .in({"equal_times.tsv"})
        .out("stdout_significance_equal_times.txt")
        .files({{"out_dcounts_3_3_5.txt", "counts_equal_times.txt"},
                {"out_times_dsignificance_3_3_5.txt", "significance_equal_times.txt"},
                {"out_links_dsignificance_3_3_5.txt", "significance_equal_times.txt"}}),
    significance("SignificanceMissingInput", {"missing.tsv", "3", "3", "5", "out", "-r", "4"})
        .status(2)
        .out("stdout_significance_missing.txt")
        .files({{"out_dcounts_3_3_5.txt", "empty.txt"}, {"out_dsignificance_3_3_5.txt", "significance_header.txt"}}),
    significance("SignificanceUnwritableOutput", {"net.tsv", "3", "3", "5", "nodir/out"})
        .in(kNet).status(1).out("stdout_unwritable.txt").err("empty.txt"),
    // A run that fails takes back the counts file it had opened.
    significance("SignificanceUnwritableSignificanceFile", kSignificanceArgs)
        .in(kNet)
        .block({"out_dsignificance_3_3_5.txt"})
        .status(1)
        .out("stdout_significance_unwritable.txt")
        .err("empty.txt"),
    significance("SignificanceRandomizationsZero", significanceArgsWith({"-r", "0"}))
        .in(kNet).status(1).out("stdout_significance_bad_randomizations.txt"),
    significance("SignificanceRandomizationsNotANumber", significanceArgsWith({"-r", "5x"}))
        .in(kNet).status(1).out("stdout_significance_bad_randomizations.txt"),
    significance("SignificanceRandomizationsTooMany", significanceArgsWith({"-r", "1000000000"}))
        .in(kNet).status(1).out("stdout_significance_bad_randomizations.txt"),
    significance("SignificanceUnknownModel", significanceArgsWith({"-m", "degrees"}))
        .in(kNet).status(1).out("stdout_significance_bad_model.txt"),
    significance("SignificanceNegativeSeed", significanceArgsWith({"-s", "-1"}))
        .in(kNet).status(1).out("stdout_significance_bad_seed.txt"),
    significance("SignificanceThreadsZero", significanceArgsWith({"-p", "0"}))
        .in(kNet).status(1).out("stdout_threads_refused.txt"),
    significance("SignificanceEmptyDelimiter", significanceArgsWith({"-d", ""}))
        .in(kNet).status(1).out("stdout_empty_delimiter.txt"),
    significance("SignificanceUnknownOption", significanceArgsWith({"-x"})).in(kNet).status(1).out("empty.txt"),
    // The habits of evtmotif: -q, options first refused, limits without digits
    // refused, where and why a line is malformed, the out-of-order warning.
    significance("SignificanceQuietSelfLoops", {"net_selfloops.tsv", "3", "3", "5", "out", "-r", "4", "-q"})
        .in({"net_selfloops.tsv"})
        .out("stdout_significance_selfloops_quiet.txt")
        .files(kSignificanceOutputs)
        .err("empty.txt"),
    significance("SignificanceOptionBeforePositionals", {"-r", "4", "net.tsv", "3", "3", "5", "out"})
        .in(kNet).status(1).out("stdout_significance_options_first.txt"),
    significance("SignificanceQuietAmongPositionals", {"net.tsv", "3", "3", "-q", "out"})
        .in(kNet).status(1).out("stdout_significance_options_first.txt"),
    significance("SignificanceKMaxWithoutDigits", {"net.tsv", "abc", "3", "5", "out"})
        .in(kNet).status(1).out("stdout_k_not_integer.txt"),
    significance("SignificanceNMaxEmpty", {"net.tsv", "3", "", "5", "out"})
        .in(kNet).status(1).out("stdout_n_not_integer.txt"),
    significance("SignificanceDeltaWithoutDigits", {"net.tsv", "3", "3", "x", "out"})
        .in(kNet).status(1).out("stdout_delta_not_integer.txt"),
    significance("SignificanceFormatErrorSaysWhere", {"net.csv", "3", "3", "5", "out", "-r", "4", "-q"})
        .in({"net.csv"})
        .status(2)
        .out("stdout_significance_format_error.txt")
        .files({{"out_dcounts_3_3_5.txt", "empty.txt"}, {"out_dsignificance_3_3_5.txt", "significance_header.txt"}})
        .err("stderr_format_error.txt"),
    significance("SignificanceOutOfTimeOrder", {"net_unsorted.tsv", "3", "3", "5", "out", "-r", "4", "-q"})
        .in({"net_unsorted.tsv"})
        .out("stdout_significance_unsorted.txt")
        .files({{"out_dcounts_3_3_5.txt", "counts_unsorted.txt"},
                {"out_dsignificance_3_3_5.txt", "significance_unsorted.txt"}})
        .err("stderr_unsorted_quiet.txt"),
    significance("SignificanceClosedStandardOutput", kSignificanceArgs)
        .in(kNet).with({.closedStdout = true}).out("empty.txt").files(kSignificanceOutputs)
        .err("progress_significance_4.txt"),
    // Out of memory, or threads the system will not start: an error, no files left.
    significance("SignificanceOutOfMemory", {"burst.tsv", "16", "4", "40", "out", "-r", "1", "-p", "2", "-q"})
        .in({"burst.tsv"})
        .with({.addressSpaceLimit = std::size_t{150} << 20})
        .status(1)
        .out("stdout_significance_out_of_memory.txt"),
    significance("SignificanceThreadsThatCannotStart", {"burst.tsv", "3", "3", "5", "out", "-r", "4", "-p", "5000"})
        .in({"burst.tsv"})
        .with({.addressSpaceLimit = std::size_t{150} << 20})
        .status(1)
        .out("stdout_significance_threads_unstartable.txt"),
    // "both" meant as -m both: a stray word is refused, not ignored.
    significance("SignificanceStrayWord", significanceArgsWith({"both", "-r", "5"}))
        .in(kNet).status(1).out("stdout_significance_stray_word.txt"),
    significance("SignificanceNegativeDelta", {"net.tsv", "3", "3", "-5", "out"})
        .in(kNet).status(1).out("stdout_negative_delta.txt"),
    significance("SignificanceFourArguments", {"net.tsv", "3", "3", "5"})
        .in(kNet).status(1).out("stdout_significance_usage.txt"),
    significance("SignificanceHelpAlone", {"--help"}).out("stdout_significance_help.txt"),
    significance("SignificanceShortHelpAlone", {"-h"}).out("stdout_significance_help.txt"),
    significance("SignificanceHelpAfterArguments", significanceArgsWith({"-h"}))
        .in(kNet).out("stdout_significance_help.txt"),
    significance("SignificanceVersion", {"--version"})
        .says("evtmotif_significance " EVTMOTIF_PROJECT_VERSION "\n").err("empty.txt"),
};

INSTANTIATE_TEST_SUITE_P(significance, ProgramRunTest, testing::ValuesIn(kSignificanceCases),
                         [](const testing::TestParamInfo<E2eCase>& info) { return info.param.name; });

// The progress lines that a run over events with these (sorted) time stamps
// writes while its count takes less than a minute.
std::string progressLines(const std::vector<int64_t>& sortedTimes) {
  std::string lines;
  const auto n = static_cast<double>(sortedTimes.size());
  for (std::size_t i = 0; i < sortedTimes.size(); ++i) {
    char line[128];
    std::snprintf(line, sizeof line, "\revent # %5zu (timestamp # %3lld) - %.1f%%  [0 min elapsed]", i,
                  static_cast<long long>(sortedTimes[i]), static_cast<double>(static_cast<float>(i)) * 100 / n);
    lines += line;
  }
  return lines;
}

// How a run is given its threads: with -p, or with a mask of that many CPUs
// (as taskset gives), which sets the default of a program run without -p and
// the threads of evtmotif_lite, which takes no option.
struct ThreadSetting {
  std::string name;
  unsigned threads;
  bool byMask;
};

const std::vector<ThreadSetting> kThreadOptions = {
    {"Threads2", 2, false}, {"Threads3", 3, false}, {"Threads7", 7, false}, {"DefaultOnThreeCpus", 3, true}};
const std::vector<ThreadSetting> kCpuMasks = {{"TwoCpus", 2, true}, {"ThreeCpus", 3, true}, {"SevenCpus", 7, true}};

// A run whose files, console text and exit status do not depend on the number
// of threads it counts on: each setting is compared with one thread (-p 1, or
// a mask of one CPU where the program takes no -p).
struct ThreadCase {
  std::string name;
  Program program = Program::kFull;
  // Written into the working directory: name, content.
  std::vector<std::pair<std::string, std::string>> inputs = {};
  std::vector<std::string> fixtures = {};   // copied from tests/e2e/
  std::vector<std::string> arguments = {};  // without -p
  std::set<std::string> outputs = {};       // every file the run leaves besides the inputs
  std::string countsFile = {};              // one of them, which must not be empty
  std::vector<ThreadSetting> settings = {};
  // What every run writes on standard error; empty: the same as on one thread.
  std::string progress = {};
  // Other arguments, on the same threads, that change the files `changed`
  // and leave the others as they were (another seed draws other networks).
  std::vector<std::string> otherArguments = {};
  std::set<std::string> changed = {};
};

struct ThreadRun {
  ThreadCase threadCase;
  ThreadSetting setting;
};

void PrintTo(const ThreadRun& run, std::ostream* os) { *os << run.threadCase.name << " " << run.setting.name; }

// 300 generated events on 10 nodes over 400 time stamps.
std::vector<testing_support::GeneratedEvent> generatedEvents(uint64_t seed) {
  std::mt19937_64 random(seed);
  testing_support::GeneratorSettings settings;
  settings.nodes = 10;
  settings.events = 300;
  settings.timeSpan = 400;
  return testing_support::generateEvents(random, settings);
}

std::vector<int64_t> sortedTimes(const std::vector<testing_support::GeneratedEvent>& events) {
  std::vector<int64_t> times;
  for (const auto& e : events) times.push_back(e.time);
  std::sort(times.begin(), times.end());
  return times;
}

// The same events as evtmotif_lite reads them: "time node1 node2".
std::string liteEventText(const std::vector<testing_support::GeneratedEvent>& events) {
  std::string text;
  for (const auto& e : events) {
    text += std::to_string(e.time) + " " + std::to_string(e.node1) + " " + std::to_string(e.node2) + "\n";
  }
  return text;
}

std::vector<ThreadCase> threadCases() {
  const auto events = generatedEvents(20240607);
  const std::string network = testing_support::eventListText(events);
  const auto significanceEvents = generatedEvents(20240611);
  std::vector<ThreadCase> cases;
  // The progress lines still come once per event, in event order.
  cases.push_back({.name = "Evtmotif",
                   .program = Program::kFull,
                   .inputs = {{"gen.tsv", network}},
                   .fixtures = {"orbits_k3.txt", "graphlets.txt"},
                   .arguments = {"gen.tsv", "3", "3", "6", "out", "-g", "orbits_k3.txt", "-v", "graphlets.txt"},
                   .outputs = {"out_dcounts_3_3_6.txt", "out_dgdv_3_3_6.txt", "out_dgcounts_3_3_6.txt",
                               "out_time_3_3_6.txt"},
                   .countsFile = "out_dcounts_3_3_6.txt",
                   .settings = kThreadOptions,
                   .progress = progressLines(sortedTimes(events))});
  cases.push_back({.name = "EvtmotifCausal",
                   .program = Program::kFull,
                   .inputs = {{"gen.tsv", network}},
                   .fixtures = {"graphlets.txt"},
                   .arguments = {"gen.tsv", "4", "3", "6", "out", "-t", "-v", "graphlets.txt", "-q"},
                   .outputs = {"out_dccounts_4_3_6.txt", "out_dcgdv_4_3_6.txt", "out_dcgcounts_4_3_6.txt",
                               "out_c_time_4_3_6.txt"},
                   .countsFile = "out_dccounts_4_3_6.txt",
                   .settings = kThreadOptions});
  cases.push_back({.name = "EvtmotifDirected",
                   .program = Program::kFull,
                   .inputs = {{"gen.tsv", network}},
                   .fixtures = {"orbits_directed_k2n3.txt"},
                   .arguments = {"gen.tsv", "4", "3", "6", "out", "-D", "-g", "orbits_directed_k2n3.txt", "-q"},
                   .outputs = {"out_dDcounts_4_3_6.txt", "out_dDgdv_4_3_6.txt", "out_D_time_4_3_6.txt"},
                   .countsFile = "out_dDcounts_4_3_6.txt",
                   .settings = kThreadOptions});
  // a-b at 1, b-c at 2, a-b at 3, c-d at 4, counted with n_max 4 and an
  // orbit list that lacks most keys: each missing (node, key) prints a line.
  cases.push_back({.name = "EvtmotifShortOrbitList",
                   .program = Program::kFull,
                   .inputs = {{"events.tsv", "a\tb\t1\nb\tc\t2\na\tb\t3\nc\td\t4\n"}, {"orbits.txt", "12_1\n1223_2\n"}},
                   .arguments = {"events.tsv", "3", "4", "2", "out", "-g", "orbits.txt"},
                   .outputs = {"out_dcounts_3_4_2.txt", "out_dgdv_3_4_2.txt", "out_time_3_4_2.txt"},
                   .countsFile = "out_dcounts_3_4_2.txt",
                   .settings = kThreadOptions,
                   .progress = progressLines({1, 2, 3, 4})});
  cases.push_back({.name = "Lite",
                   .program = Program::kLite,
                   .inputs = {{"gen.txt", liteEventText(events)}},
                   .arguments = {"gen.txt", "4", "4", "6", "counts.txt"},
                   .outputs = {"counts.txt"},
                   .countsFile = "counts.txt",
                   .settings = kCpuMasks});
  const std::vector<std::string> significanceArguments = {"gen.tsv", "3", "3", "6", "out", "-r", "10",
                                                          "-m", "both", "-s"};
  std::vector<std::string> seed5 = significanceArguments;
  seed5.push_back("5");
  std::vector<std::string> seed6 = significanceArguments;
  seed6.push_back("6");
  cases.push_back({.name = "Significance",
                   .program = Program::kSignificance,
                   .inputs = {{"gen.tsv", testing_support::eventListText(significanceEvents)}},
                   .arguments = seed5,
                   .outputs = {"out_dcounts_3_3_6.txt", "out_times_dsignificance_3_3_6.txt",
                               "out_links_dsignificance_3_3_6.txt"},
                   .countsFile = "out_dcounts_3_3_6.txt",
                   .settings = kThreadOptions,
                   .otherArguments = seed6,
                   .changed = {"out_times_dsignificance_3_3_6.txt", "out_links_dsignificance_3_3_6.txt"}});
  // The blocks and the draws of -e depend on the roots and the seed alone.
  cases.push_back({.name = "Estimates",
                   .program = Program::kFull,
                   .inputs = {{"gen.tsv", network}},
                   .arguments = {"gen.tsv", "4", "3", "6", "out", "-e", "0.3", "-s", "5"},
                   .outputs = {"out_destimates_4_3_6.txt", "out_time_4_3_6.txt"},
                   .countsFile = "out_destimates_4_3_6.txt",
                   .settings = kThreadOptions,
                   .otherArguments = {"gen.tsv", "4", "3", "6", "out", "-e", "0.3", "-s", "6"},
                   .changed = {"out_destimates_4_3_6.txt"}});
  return cases;
}

std::vector<ThreadRun> threadRuns() {
  std::vector<ThreadRun> runs;
  for (const ThreadCase& c : threadCases()) {
    for (const ThreadSetting& setting : c.settings) runs.push_back({c, setting});
  }
  return runs;
}

struct ThreadedRun {
  testing_support::ProgramRun run;
  std::map<std::string, std::string> files;  // name, content with the times masked
};

ThreadedRun runOnThreads(const ThreadCase& c, const ThreadSetting& setting, std::vector<std::string> arguments) {
  const ScratchDir work;
  std::vector<std::string> inputs = c.fixtures;
  for (const auto& [name, content] : c.inputs) {
    work.write(name, content);
    inputs.push_back(name);
  }
  copyFixtures(work, c.fixtures);
  testing_support::RunSettings settings;
  if (setting.byMask) {
    settings.cpus = static_cast<int>(setting.threads);
  } else {
    arguments.push_back("-p");
    arguments.push_back(std::to_string(setting.threads));
  }
  ThreadedRun result;
  result.run = runProgram(programPath(c.program), arguments, work.path().string(), settings);
  for (const std::string& name : filesUnder(work.path(), inputs)) {
    result.files[name] = maskTimes(readFile(work.file(name)));
  }
  return result;
}

std::set<std::string> namesOf(const std::map<std::string, std::string>& files) {
  std::set<std::string> names;
  for (const auto& entry : files) names.insert(entry.first);
  return names;
}

class SameFilesOnAnyThreadCount : public testing::TestWithParam<ThreadRun> {};

TEST_P(SameFilesOnAnyThreadCount, AsOnOneThread) {
  const ThreadCase& c = GetParam().threadCase;
  const ThreadSetting& setting = GetParam().setting;
  const ThreadedRun one = runOnThreads(c, {"OneThread", 1, setting.byMask}, c.arguments);
  const ThreadedRun many = runOnThreads(c, setting, c.arguments);

  EXPECT_EQ(one.run.exitStatus, 0);
  EXPECT_EQ(many.run.exitStatus, 0);
  ASSERT_EQ(namesOf(one.files), c.outputs);
  EXPECT_EQ(namesOf(many.files), c.outputs);
  EXPECT_EQ(many.files, one.files);
  EXPECT_NE(one.files.at(c.countsFile), "");  // something was counted
  EXPECT_EQ(maskTimes(maskProgram(many.run.out, programPath(c.program))),
            maskTimes(maskProgram(one.run.out, programPath(c.program))));
  EXPECT_EQ(many.run.err, one.run.err);
  if (!c.progress.empty()) {
    EXPECT_EQ(one.run.err, c.progress);
  }

  if (c.otherArguments.empty()) return;
  const ThreadedRun other = runOnThreads(c, setting, c.otherArguments);
  EXPECT_EQ(other.run.exitStatus, 0);
  ASSERT_EQ(namesOf(other.files), c.outputs);
  for (const auto& [name, content] : other.files) {
    if (c.changed.count(name) != 0) {
      EXPECT_NE(content, one.files.at(name)) << name;
    } else {
      EXPECT_EQ(content, one.files.at(name)) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(e2e, SameFilesOnAnyThreadCount, testing::ValuesIn(threadRuns()),
                         [](const testing::TestParamInfo<ThreadRun>& info) {
                           return info.param.threadCase.name + "_" + info.param.setting.name;
                         });

}  // namespace
