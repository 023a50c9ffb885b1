// evtmotif_mpi against evtmotif: both programs run on the same small inputs
// in two scratch directories, evtmotif_mpi under mpirun with 1 to 4 ranks;
// every output file, the console text (times masked), the progress line and
// the exit status must be the same.

#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_support.h"

namespace {

using testing_support::maskProgram;
using testing_support::maskTimes;
using testing_support::ProgramRun;
using testing_support::readFile;
using testing_support::runProgram;
using testing_support::ScratchDir;

std::string generatedNetwork(uint64_t seed, bool timeOrdered) {
  std::mt19937_64 random(seed);
  testing_support::GeneratorSettings settings;
  settings.nodes = 14;
  settings.events = 400;
  settings.timeSpan = 600;
  settings.timeOrdered = timeOrdered;
  return testing_support::eventListText(testing_support::generateEvents(random, settings));
}

// A line of four fields half-way through stops loading there.
std::string networkWithBadLine() {
  std::string text = generatedNetwork(5, true);
  std::size_t middle = text.size() / 2;
  middle = text.find('\n', middle) + 1;
  return text.insert(middle, "x\ty\t7\t1\n");
}

// Self loops, each printed as the loader meets it, spread over the file.
std::string networkWithSelfLoops() {
  std::string text = generatedNetwork(29, true);
  for (const double at : {0.1, 0.35, 0.6, 0.85}) {
    const std::size_t line = text.find('\n', static_cast<std::size_t>(static_cast<double>(text.size()) * at)) + 1;
    const std::string label = "loop" + std::to_string(line);
    text.insert(line, label + "\t" + label + "\t0\n");
  }
  return text;
}

// Times from -300 on, so that bins of the timeline lie on both sides of 0.
std::string networkBeforeAndAfterZero() {
  std::string shifted;
  const std::string text = generatedNetwork(53, true);
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    const std::size_t tab = text.rfind('\t', end);
    shifted += text.substr(start, tab + 1 - start) + std::to_string(std::stoll(text.substr(tab + 1, end - tab - 1)) - 300) + "\n";
    start = end + 1;
  }
  return shifted;
}

// The same text with CR LF line ends, or with `delimiter` for every tab.
std::string withCrLf(const std::string& text) {
  std::string changed;
  for (const char c : text) {
    if (c == '\n') changed += '\r';
    changed += c;
  }
  return changed;
}

std::string withDelimiter(const std::string& text, const std::string& delimiter) {
  std::string changed;
  for (const char c : text) {
    if (c == '\t') {
      changed += delimiter;
    } else {
      changed += c;
    }
  }
  return changed;
}

// Inputs shared by the cases: the bundled example, generated networks, a
// snapshot series, and the graphlet and orbit lists of the catalog for k 3, n 3.
void writeInputs(const ScratchDir& dir) {
  std::filesystem::copy_file(testing_support::sourceFile("../examples/workplace_InVS13.tsv"),
                             dir.file("example.tsv"));
  dir.write("generated.tsv", generatedNetwork(17, true));
  dir.write("unordered.tsv", generatedNetwork(23, false));
  dir.write("bad_line.tsv", networkWithBadLine());
  dir.write("self_loops.tsv", networkWithSelfLoops());
  dir.write("empty.tsv", "");
  dir.write("negative.tsv", networkBeforeAndAfterZero());
  dir.write("bad_first_line.tsv", "a\tb\n" + generatedNetwork(31, true));
  std::string noFinalLineFeed = generatedNetwork(37, true);
  noFinalLineFeed.pop_back();
  dir.write("no_final_line_feed.tsv", noFinalLineFeed + "\r");
  dir.write("comma.csv", "a,b,1\nb,c,2\nc,a,2\na,b,3\nb,d,4\n");
  // The mark is no part of the first label, which appears again further on.
  std::string byteOrderMark = "\xEF\xBB\xBF";
  dir.write("byte_order_mark.tsv", byteOrderMark.append(generatedNetwork(41, true)));
  dir.write("crlf.tsv", withCrLf(generatedNetwork(43, true)));
  dir.write("two_byte_delimiter.txt", withDelimiter(generatedNetwork(47, true), "::"));
  dir.write("s0.txt", "a\tb\nb\tc\n");
  dir.write("s1.txt", "c\ta\na\tb\nb\tb\n");
  dir.write("s3.txt", "a\tc\nc\td\n");
  const auto catalog = runProgram(testing_support::kEvtmotifCatalog, {"3", "3", "cat"}, dir.path().string());
  ASSERT_EQ(catalog.exitStatus, 0) << catalog.out;
  const auto directed = runProgram(testing_support::kEvtmotifCatalog, {"3", "3", "cat", "-D"}, dir.path().string());
  ASSERT_EQ(directed.exitStatus, 0) << directed.out;
}

struct MpiCase {
  std::string name;
  std::vector<std::string> arguments;
};

void PrintTo(const MpiCase& mpiCase, std::ostream* out) { *out << mpiCase.name; }

const std::vector<MpiCase> kCases = {
    {"Example", {"example.tsv", "3", "3", "300", "out", "-p", "2"}},
    {"ExampleOrbitsAndVector",
     {"example.tsv", "3", "3", "300", "out", "-g", "cat_orbits_3_3.txt", "-v", "cat_graphlets_3_3.txt", "-p", "2"}},
    {"ExampleCausalDefaultThreads", {"example.tsv", "4", "3", "120", "out", "-t", "-g", "cat_orbits_3_3.txt"}},
    {"Generated", {"generated.tsv", "4", "4", "30", "out", "-g", "cat_orbits_3_3.txt", "-p", "3"}},
    {"GeneratedCausal", {"generated.tsv", "3", "3", "40", "out", "-t", "-v", "cat_graphlets_3_3.txt", "-p", "1"}},
    {"OutOfTimeOrder", {"unordered.tsv", "3", "3", "50", "out", "-g", "cat_orbits_3_3.txt", "-p", "2"}},
    // -D: directed networks, read in shares or whole.
    {"ExampleDirected", {"example.tsv", "3", "3", "300", "out", "-D", "-g", "cat_Dorbits_3_3.txt", "-p", "2"}},
    {"GeneratedDirectedCausal",
     {"generated.tsv", "4", "4", "30", "out", "-D", "-t", "-v", "cat_Dgraphlets_3_3.txt", "-p", "3"}},
    {"OutOfTimeOrderDirected", {"unordered.tsv", "3", "3", "50", "out", "-D", "-p", "2"}},
    {"FormatErrorHalfWay", {"bad_line.tsv", "3", "3", "30", "out", "-g", "cat_orbits_3_3.txt", "-p", "2"}},
    {"SelfLoops", {"self_loops.tsv", "3", "3", "30", "out", "-g", "cat_orbits_3_3.txt", "-p", "2"}},
    {"QuietSelfLoops", {"self_loops.tsv", "3", "3", "30", "out", "-q", "-p", "2"}},
    {"EmptyFile", {"empty.tsv", "3", "3", "30", "out", "-g", "cat_orbits_3_3.txt"}},
    {"FormatErrorOnFirstLine", {"bad_first_line.tsv", "3", "3", "30", "out"}},
    {"NoFinalLineFeed", {"no_final_line_feed.tsv", "3", "3", "30", "out", "-v", "cat_graphlets_3_3.txt", "-p", "2"}},
    {"WindowWiderThanTheNetwork", {"generated.tsv", "3", "3", "100000", "out", "-t", "-p", "2"}},
    {"SeriesWithMissingFile", {"s0.txt,s1.txt,s2.txt,s3.txt", "3", "3", "1", "out", "-g", "cat_orbits_3_3.txt"}},
    {"OtherDelimiter", {"comma.csv", "3", "3", "2", "out", "-d", ",", "-v", "cat_graphlets_3_3.txt"}},
    {"TwoByteDelimiter", {"two_byte_delimiter.txt", "3", "3", "30", "out", "-d", "::", "-p", "2"}},
    {"ByteOrderMark", {"byte_order_mark.tsv", "3", "3", "30", "out", "-g", "cat_orbits_3_3.txt", "-p", "2"}},
    {"CrLfLineEnds", {"crlf.tsv", "3", "3", "30", "out", "-v", "cat_graphlets_3_3.txt", "-p", "2"}},
    // Counts over time: read in shares (time-ordered lists) and whole (the others), by parts from k_max 4 on.
    {"Timeline", {"generated.tsv", "4", "4", "30", "out", "-w", "50", "-p", "2"}},
    {"TimelineCausalOrbits", {"example.tsv", "3", "3", "300", "out", "-t", "-w", "3600", "-g", "cat_orbits_3_3.txt"}},
    {"TimelineNegativeTimes", {"negative.tsv", "4", "3", "40", "out", "-w", "7", "-p", "3"}},
    {"TimelineOutOfTimeOrder", {"unordered.tsv", "4", "3", "50", "out", "-w", "25", "-p", "2"}},
    {"TimelineSeries", {"s0.txt,s1.txt,s2.txt,s3.txt", "3", "3", "1", "out", "-w", "2", "-p", "1"}},
    {"TimelineOneBin", {"generated.tsv", "3", "3", "30", "out", "-w", "100000", "-p", "2"}},
    {"BadBinWidth", {"example.tsv", "3", "3", "300", "out", "-w", "0"}},
    {"MissingInput", {"missing.tsv", "3", "3", "10", "out"}},
    {"UnwritableOutput", {"example.tsv", "3", "3", "300", "no_such_dir/out"}},
    {"MissingOrbitList", {"generated.tsv", "3", "3", "30", "out", "-g", "missing_orbits.txt", "-p", "2"}},
    {"Help", {"example.tsv", "3", "3", "300", "out", "-h"}},
    {"WrongArgumentCount", {"example.tsv", "3", "3"}},
    {"BadOption", {"example.tsv", "3", "3", "300", "out", "-z"}},
};

std::string mpiRun() { return EVTMOTIF_MPIRUN; }

// mpirun adds notes of its own on standard error after a rank's non-zero
// exit status, each in a box of dashes.
std::string withoutMpirunNotes(const std::string& err) {
  const std::size_t box = err.find("--------------------------------------------------------------------------");
  return box == std::string::npos ? err : err.substr(0, box);
}

std::map<std::string, std::string> filesIn(const ScratchDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = readFile(entry.path().string());
  }
  return files;
}

// Open MPI leaves what it allocated at exit; in the sanitizer build the
// leak check skips its libraries (full stacks are needed to see them).
void skipOpenMpiLeaks() {
  const std::string options = "suppressions=" + testing_support::sourceFile("mpi_lsan_suppressions.txt") +
                              ":print_suppressions=0:fast_unwind_on_malloc=0";
  ::setenv("LSAN_OPTIONS", options.c_str(), 1);
}

class MpiProgram : public testing::TestWithParam<std::tuple<MpiCase, int>> {
 protected:
  static void SetUpTestSuite() { skipOpenMpiLeaks(); }
};

class MpiBinding : public testing::Test {
 protected:
  static void SetUpTestSuite() { skipOpenMpiLeaks(); }
};

// A run that SIGTERM or SIGKILL ended. On a machine crowded with tests an
// Open MPI job now and then ends that way, from outside the program (which
// ends by a signal only when one is sent to it): such a run says nothing
// about the program.
bool endedBySignal(const ProgramRun& run) {
  return run.exitStatus == 128 + SIGTERM || run.exitStatus == 128 + SIGKILL;
}

TEST_P(MpiProgram, GivesEvtmotifsFilesConsoleAndExitStatus) {
  const auto& [mpiCase, ranks] = GetParam();
  const ScratchDir single;
  writeInputs(single);

  const auto expected = runProgram(testing_support::kEvtmotif, mpiCase.arguments, single.path().string());
  std::vector<std::string> mpirunArguments = {"--oversubscribe", "--bind-to", "none", "-np", std::to_string(ranks)};
  if (::geteuid() == 0) mpirunArguments.insert(mpirunArguments.begin(), "--allow-run-as-root");
  mpirunArguments.push_back(EVTMOTIF_MPI_BIN);
  mpirunArguments.insert(mpirunArguments.end(), mpiCase.arguments.begin(), mpiCase.arguments.end());
  // A run ended by such a signal is tried once more, in a directory of its own.
  auto shared = std::make_unique<ScratchDir>();
  writeInputs(*shared);
  auto actual = runProgram(mpiRun(), mpirunArguments, shared->path().string());
  if (endedBySignal(actual) && !endedBySignal(expected)) {
    shared = std::make_unique<ScratchDir>();
    writeInputs(*shared);
    actual = runProgram(mpiRun(), mpirunArguments, shared->path().string());
  }

  EXPECT_EQ(actual.exitStatus, expected.exitStatus);
  EXPECT_EQ(maskTimes(maskProgram(actual.out, EVTMOTIF_MPI_BIN)),
            maskTimes(maskProgram(expected.out, testing_support::kEvtmotif)));
  EXPECT_EQ(maskProgram(withoutMpirunNotes(actual.err), EVTMOTIF_MPI_BIN),
            maskProgram(expected.err, testing_support::kEvtmotif));
  std::map<std::string, std::string> expectedFiles = filesIn(single);
  std::map<std::string, std::string> actualFiles = filesIn(*shared);
  for (auto* files : {&expectedFiles, &actualFiles}) {
    for (auto& [name, content] : *files) content = maskTimes(content);
  }
  EXPECT_EQ(actualFiles, expectedFiles);
}

TEST_F(MpiBinding, SaysOnceWhenARankMayRunOnFewerCpusThanItsThreads) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "needs a machine of 2 CPUs at least";
  const ScratchDir single;
  writeInputs(single);
  const std::vector<std::string> arguments = {"example.tsv", "3", "3", "300", "out", "-p", "2", "-q"};
  const auto expected = runProgram(testing_support::kEvtmotif, arguments, single.path().string());
  std::vector<std::string> mpirunArguments = {"--bind-to", "core", "-np", "1", EVTMOTIF_MPI_BIN};
  if (::geteuid() == 0) mpirunArguments.insert(mpirunArguments.begin(), "--allow-run-as-root");
  mpirunArguments.insert(mpirunArguments.end(), arguments.begin(), arguments.end());
  const ScratchDir bound;
  writeInputs(bound);
  const auto actual = runProgram(mpiRun(), mpirunArguments, bound.path().string());
  EXPECT_EQ(actual.exitStatus, 0);
  EXPECT_EQ(actual.err,
            "evtmotif_mpi: rank 0 may run on 1 CPU only, but counts on 2 threads: start mpirun with --bind-to none, "
            "or with --map-by slot:PE=2 to give each rank 2 CPUs\n");
  EXPECT_EQ(maskTimes(maskProgram(actual.out, EVTMOTIF_MPI_BIN)),
            maskTimes(maskProgram(expected.out, testing_support::kEvtmotif)));
  EXPECT_EQ(readFile((bound.path() / "out_dcounts_3_3_300.txt").string()),
            readFile((single.path() / "out_dcounts_3_3_300.txt").string()));
}

// The message layers each rank opens, by Open MPI's report of them: on one
// machine only ob1 (the others take a fifth of a second to open, for
// nothing there), unless the job names its own.
TEST_F(MpiBinding, StartsOnlyTheSharedMemoryLayerOnOneMachineUnlessTheJobChoosesOne) {
  auto layersStarted = [](const std::vector<std::string>& options) {
    std::vector<std::string> mpirunArguments = {"--bind-to", "none", "-np", "2", "-x", "OMPI_MCA_pml_base_verbose=10"};
    if (::geteuid() == 0) mpirunArguments.insert(mpirunArguments.begin(), "--allow-run-as-root");
    mpirunArguments.insert(mpirunArguments.end(), options.begin(), options.end());
    mpirunArguments.insert(mpirunArguments.end(), {EVTMOTIF_MPI_BIN, "--version"});
    const ScratchDir dir;
    const auto run = runProgram(mpiRun(), mpirunArguments, dir.path().string());
    EXPECT_EQ(run.exitStatus, 0);
    std::set<std::string> layers;
    std::istringstream lines(run.err + run.out);
    for (std::string line; std::getline(lines, line);) {
      const std::string marker = "components_open: found loaded component ";
      if (const auto at = line.find(marker); at != std::string::npos) layers.insert(line.substr(at + marker.size()));
    }
    return layers;
  };
  EXPECT_EQ(layersStarted({}), std::set<std::string>{"ob1"});
  EXPECT_EQ(layersStarted({"--mca", "pml", "ob1,cm"}), (std::set<std::string>{"ob1", "cm"}));
}

// Every rank reads --version; rank 0 alone prints the line, and all end at once.
TEST_F(MpiBinding, PrintsItsVersionOnce) {
  std::vector<std::string> mpirunArguments = {"--oversubscribe", "--bind-to", "none", "-np", "3", EVTMOTIF_MPI_BIN,
                                              "--version"};
  if (::geteuid() == 0) mpirunArguments.insert(mpirunArguments.begin(), "--allow-run-as-root");
  const ScratchDir dir;
  const auto run = runProgram(mpiRun(), mpirunArguments, dir.path().string());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "evtmotif_mpi " EVTMOTIF_PROJECT_VERSION "\n");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(filesIn(dir).empty());
}

INSTANTIATE_TEST_SUITE_P(Ranks, MpiProgram, testing::Combine(testing::ValuesIn(kCases), testing::Values(1, 2, 3, 4)),
                         [](const testing::TestParamInfo<MpiProgram::ParamType>& info) {
                           return std::get<0>(info.param).name + "_" + std::to_string(std::get<1>(info.param)) +
                                  "_ranks";
                         });

}  // namespace
