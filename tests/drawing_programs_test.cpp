// End-to-end tests of the programs that draw: evtmotif_report on the counts
// of the fixture network (tests/e2e/net.tsv, counted by evtmotif in the test)
// with a small significance file, and evtmotif_catalog -s. The counts at
// k_max 3, n_max 3, delta_t 5 are 12 x4, 1212 x1, 1223 x2, 122312 x1 (see
// e2e_test.cpp); significance_k3n3.tsv gives 12 no z-score (sd 0), 1212 z
// 1.22, 1223 z -2 and 122312 z 3.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/xml_tree.h"

namespace {

using testing_support::elementsNamed;
using testing_support::elementsWithClass;
using testing_support::fileExists;
using testing_support::parseXml;
using testing_support::readFile;
using testing_support::runProgram;
using testing_support::ScratchDir;
using testing_support::sourceFile;
using testing_support::XmlElement;

// The name is made of the base name and the limits given to evtmotif. The report reads k_max 3,
// n_max 3 and delta_t 5 back from it to describe the page and to check companion files, so
// renaming this file changes what the tests exercise.
const std::string kCounts = "net_dcounts_3_3_5.txt";
// The timeline of the same count in bins of 2, as evtmotif -w 2 writes it.
const std::string kTimeline = "net_dtimeline_3_3_5_2.txt";
// The fraction sampled is not part of this name, which is why the report takes it through its own
// -e.
const std::string kEstimates = "net_destimates_3_3_5.txt";

// A scratch folder with the fixture network counted at k_max 3, n_max 3,
// delta_t 5 and the significance file beside it.
void prepareRun(const ScratchDir& dir) {
  // The program runs with the scratch folder as its working directory, so its arguments are bare
  // file names. The function returns void because the ASSERT macros leave it with a plain return;
  // a failure here ends this helper, not the test that called it.
  dir.write("net.tsv", readFile(sourceFile("e2e/net.tsv")));
  dir.write("sig.tsv", readFile(sourceFile("e2e/significance_k3n3.tsv")));
  const auto count = runProgram(testing_support::kEvtmotif, {"net.tsv", "3", "3", "5", "net"}, dir.path().string());
  ASSERT_EQ(count.exitStatus, 0) << count.out;
  // The later expectations rest on these four lines: four codes, and 4 + 1 + 2 + 1 = 8 graphlets.
  ASSERT_EQ(readFile(dir.file(kCounts)), "12\t4\n1212\t1\n1223\t2\n122312\t1\n");
}

// Folders are listed as well as files, so an expected set must name a folder and its contents
// separately, such as pics and pics/index.html. The names are relative, which lets the sets ignore
// where the scratch folder lies.
std::set<std::string> filesUnder(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    names.insert(std::filesystem::relative(entry.path(), dir).string());
  }
  return names;
}

// Every entry under `dir` with what it holds: a file its bytes, a symbolic
// link its target, a folder a mark; what a run must leave as it was.
std::map<std::string, std::string> contentsUnder(const std::filesystem::path& dir) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string name = std::filesystem::relative(entry.path(), dir).string();
    if (entry.is_symlink()) {
      contents[name] = "link to " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      contents[name] = "folder";
    } else {
      contents[name] = readFile(entry.path().string());
    }
  }
  return contents;
}

// Two inputs and the three files that evtmotif writes for a plain count. The set copies kCounts
// while it is being initialized, so it has to stand below that constant.
const std::set<std::string> kRunFiles = {"net.tsv", "sig.tsv", kCounts, "net_dgdv_3_3_5.txt", "net_time_3_3_5.txt"};

// The set is taken by value, so adding names to kRunFiles here leaves the constant itself alone.
std::set<std::string> plus(std::set<std::string> names, const std::vector<std::string>& more) {
  names.insert(more.begin(), more.end());
  return names;
}

TEST(ReportProgram, WritesThePageOfARun) {
  const ScratchDir dir;
  prepareRun(dir);
  const auto run = runProgram(testing_support::kEvtmotifReport,
                              {kCounts, "report.html", "-z", "sig.tsv", "-n", "3", "-T", "Office & co"},
                              dir.path().string());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "Wrote the report of 4 graphlet codes to 'report.html'\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(filesUnder(dir.path()), plus(kRunFiles, {"report.html"}));

  const std::string html = readFile(dir.file("report.html"));
  // Searching backwards from position 0 can match only at the very start, so this checks the
  // prefix of the page.
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
  const auto document = parseXml(html);
  ASSERT_TRUE(document.root.has_value()) << document.error;
  // The reference points into the parsed document, which must stay alive as long as the page and
  // the element pointers found in it are used.
  const XmlElement& page = *document.root;
  EXPECT_EQ(elementsNamed(page, "title")[0]->text, "Office & co");
  const auto drawings = elementsWithClass(page, "svg", "graphlet");
  // With -n 3 the table draws three of the four codes, by falling count: 12 with 4, 1223 with 2,
  // then 1212 with 1. The code 122312 also has the count 1 but comes after 1212 and is cut.
  ASSERT_EQ(drawings.size(), 3u);
  EXPECT_EQ(drawings[0]->attribute("aria-label"), "graphlet 12");
  EXPECT_EQ(drawings[1]->attribute("aria-label"), "graphlet 1223");
  EXPECT_EQ(drawings[2]->attribute("aria-label"), "graphlet 1212");
  EXPECT_EQ(elementsWithClass(page, "svg", "chart").size(), 2u);
  // The limit of -n holds for each chart group and not for the whole chart, so all four codes
  // still have a bar. The z-score chart has three rows because 12 has no z-score.
  EXPECT_EQ(elementsWithClass(page, "g", "bar-row").size(), 4u);
  EXPECT_EQ(elementsWithClass(page, "g", "z-row").size(), 3u);
  std::vector<std::string> outstanding;
  for (const XmlElement* row : elementsWithClass(page, "g", "z-row")) {
    // Rows are marked by the size of the z-score whatever its sign: 3 and -2 stand out, 1.22 does
    // not. The first text of a row is its code.
    if (row->hasClass("stands-out")) outstanding.push_back(elementsNamed(*row, "text")[0]->text);
  }
  EXPECT_EQ(outstanding, (std::vector<std::string>{"122312", "1223"}));
  // The first three texts come from the limits in the name of the counts file, the last is the sum
  // of its counts.
  for (const char* shown : {"at most 3", "at most 5", "all graphlets", "8 graphlets"}) {
    EXPECT_NE(page.innerText.find(shown), std::string::npos) << shown;
  }

  // A second run replaces the page.
  const auto again = runProgram(testing_support::kEvtmotifReport, {kCounts, "report.html"}, dir.path().string());
  EXPECT_EQ(again.exitStatus, 0);
  const XmlElement second = parseXml(readFile(dir.file("report.html"))).root.value();
  EXPECT_EQ(elementsNamed(second, "title")[0]->text, "Temporal graphlets of net");
  EXPECT_EQ(elementsWithClass(second, "svg", "graphlet").size(), 4u);
  EXPECT_EQ(elementsWithClass(second, "svg", "chart").size(), 1u);
  EXPECT_EQ(filesUnder(dir.path()), plus(kRunFiles, {"report.html"}));
}

// With -l the page charts the timeline of the count, whose bins add up to it.
TEST(ReportProgram, ChartsTheTimelineOfTheCount) {
  const ScratchDir dir;
  prepareRun(dir);
  // The network is counted a second time, now in bins of 2. The counts file is written again under
  // the same name, and the timeline file is the one addition to the folder.
  const auto count = runProgram(testing_support::kEvtmotif, {"net.tsv", "3", "3", "5", "net", "-w", "2", "-q"},
                                dir.path().string());
  ASSERT_EQ(count.exitStatus, 0) << count.out;
  const auto run = runProgram(testing_support::kEvtmotifReport, {kCounts, "report.html", "-l", kTimeline, "-n", "3"},
                              dir.path().string());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "Wrote the report of 4 graphlet codes to 'report.html'\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(filesUnder(dir.path()), plus(kRunFiles, {kTimeline, "report.html"}));
  const auto document = parseXml(readFile(dir.file("report.html")));
  ASSERT_TRUE(document.root.has_value()) << document.error;
  const auto sections = testing_support::findElements(
      *document.root, [](const XmlElement& e) { return e.attribute("id") == "timeline"; });
  ASSERT_EQ(sections.size(), 1u);
  std::vector<std::string> legend;
  for (const XmlElement* entry : elementsNamed(*sections[0], "figcaption")) {
    // Only captions without a class that contain a code element belong to the legend; the test on
    // the class and the code keeps other captions of the section out.
    if (entry->attribute("class").empty() && !elementsNamed(*entry, "code").empty()) legend.push_back(entry->innerText);
  }
  EXPECT_EQ(legend, (std::vector<std::string>{"12 4", "1223 2", "1212 1"}));
  EXPECT_EQ(elementsWithClass(*sections[0], "svg", "chart").size(), 2u);
  // Counts: 12 in the bins 0, 2, 4 and 20, falling to 0 at 6 and rising from 0 at 18.
  const auto lines = elementsWithClass(*sections[0], "polyline", "series");
  // One line of counts per code; in shares one over the bins 0 to 4 and a dot at 20.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(elementsWithClass(*sections[0], "circle", "point").size(), 3u);
  std::size_t points = 0;
  // A point is written as x,y, so the number of commas is the number of points. The line of 12 has
  // six: its bins 0, 2, 4 and 20, and the zeros at 6 and 18 that bring it down to the axis and up
  // again.
  for (const char c : lines[0]->attribute("points")) points += c == ',' ? 1 : 0;
  EXPECT_EQ(points, 6u);
  EXPECT_NE(sections[0]->innerText.find("bins of 2 time units; 4 bins hold graphlets"), std::string::npos);
}

// -q is accepted as by the other programs and changes neither the page nor the console.
// The page of an estimates file says that its figures are estimates, from
// what sample, and shows each code's interval.
TEST(ReportProgram, WritesThePageOfAnEstimate) {
  const ScratchDir dir;
  prepareRun(dir);
  // A fraction of 1 samples all of the work, so all four codes are sure to be in the estimates
  // file and the page can be checked for exactly four intervals and four error bars.
  const auto estimate = runProgram(testing_support::kEvtmotif, {"net.tsv", "3", "3", "5", "net", "-e", "1"},
                                   dir.path().string());
  ASSERT_EQ(estimate.exitStatus, 0) << estimate.out;
  const auto run = runProgram(testing_support::kEvtmotifReport, {kEstimates, "report.html", "-e", "1"},
                              dir.path().string());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "Wrote the report of 4 graphlet codes to 'report.html'\n");
  const std::string page = readFile(dir.file("report.html"));
  EXPECT_NE(page.find("an estimate from a random sample of 1 of the counting work (evtmotif -e 1)"), std::string::npos);
  const XmlElement root = parseXml(page).root.value();
  EXPECT_EQ(elementsWithClass(root, "td", "interval").size(), 4u);
  EXPECT_EQ(elementsWithClass(root, "g", "error-bar").size(), 4u);
}

TEST(ReportProgram, QuietChangesNothing) {
  const ScratchDir dir;
  prepareRun(dir);
  // Both pages are made from the same inputs in the same folder, and only the output name and -q
  // differ. The comparison byte for byte therefore also requires that the page does not mention
  // its own file name.
  const auto plain = runProgram(testing_support::kEvtmotifReport, {kCounts, "plain.html", "-z", "sig.tsv"},
                                dir.path().string());
  const auto quiet = runProgram(testing_support::kEvtmotifReport, {kCounts, "quiet.html", "-q", "-z", "sig.tsv"},
                                dir.path().string());
  EXPECT_EQ(plain.exitStatus, 0);
  EXPECT_EQ(quiet.exitStatus, 0);
  EXPECT_EQ(quiet.out, "Wrote the report of 4 graphlet codes to 'quiet.html'\n");
  EXPECT_EQ(quiet.err, plain.err);
  EXPECT_EQ(readFile(dir.file("quiet.html")), readFile(dir.file("plain.html")));
}

// `text` as some editors save it: a UTF-8 byte order mark first, CR LF line ends.
std::string withCrLfAndByteOrderMark(const std::string& text) {
  std::string saved = "\xEF\xBB\xBF";
  for (const char c : text) saved += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return saved;
}

// The page of files saved with CR LF line ends and a byte order mark is the
// page of the plain files.
TEST(ReportProgram, ReadsCrLfLineEndsAndAByteOrderMark) {
  const ScratchDir plain;
  prepareRun(plain);
  const ScratchDir saved;
  prepareRun(saved);
  // The two runs use separate folders so that the file names are the same in both. The page takes
  // its title and limits from the name of the counts file, so different names would make the pages
  // differ for a reason other than the line ends.
  saved.write(kCounts, withCrLfAndByteOrderMark(readFile(saved.file(kCounts))));
  saved.write("sig.tsv", withCrLfAndByteOrderMark(readFile(saved.file("sig.tsv"))));
  const std::vector<std::string> arguments = {kCounts, "report.html", "-z", "sig.tsv"};
  const auto expected = runProgram(testing_support::kEvtmotifReport, arguments, plain.path().string());
  const auto run = runProgram(testing_support::kEvtmotifReport, arguments, saved.path().string());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "Wrote the report of 4 graphlet codes to 'report.html'\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, expected.out);
  EXPECT_EQ(readFile(saved.file("report.html")), readFile(plain.file("report.html")));
}

// A significance file goes with the counts when the names agree on the limits
// (or either has none) and each observed count is the count; a code counted
// only in randomized networks has the observed count 0 and no line in the
// counts file, as in the files evtmotif_significance wrote for
// net_unsorted.tsv (tests/e2e/expected).
TEST(ReportProgram, TakesTheSignificanceFileOfTheCountedRun) {
  // The two names are those passed to the report, and the last field is the content written under
  // the second. The contents of the counts files are prepared in the loop.
  struct PairCase {
    std::string counts;
    std::string significanceName;
    std::string significance;
  };
  const std::string sig = readFile(sourceFile("e2e/significance_k3n3.tsv"));
  // The second case shows that another base name is no obstacle. The third adds a code with the
  // observed count 0 that the counts file lacks. In the fourth, counts.txt carries no limits, so
  // the limits 2, 2 and 60 of the other name have nothing to disagree with and only the counts are
  // compared.
  const std::vector<PairCase> cases = {
      {kCounts, "net_dsignificance_3_3_5.txt", sig},
      {kCounts, "net_times_dsignificance_3_3_5.txt", sig},
      {kCounts, "sig.tsv", sig + "121223\t0\t0.250000\t0.500000\t-0.500000\t1.000000\t0.750000\n"},
      {"counts.txt", "net_dcsignificance_2_2_60.txt", sig},
      {"unsorted_dcounts_3_3_5.txt", "unsorted_dsignificance_3_3_5.txt",
       readFile(sourceFile("e2e/expected/significance_unsorted.txt"))},
  };
  for (const PairCase& pair : cases) {
    const ScratchDir dir;
    prepareRun(dir);
    // The same counts under a name without limits, for the case in which only the observed counts
    // can tell whether the files belong together.
    dir.write("counts.txt", readFile(dir.file(kCounts)));
    dir.write("unsorted_dcounts_3_3_5.txt", readFile(sourceFile("e2e/expected/counts_unsorted.txt")));
    dir.write(pair.significanceName, pair.significance);
    const auto run = runProgram(testing_support::kEvtmotifReport,
                                {pair.counts, "page.html", "-z", pair.significanceName}, dir.path().string());
    EXPECT_EQ(run.exitStatus, 0) << pair.counts << " with " << pair.significanceName;
    EXPECT_EQ(run.out, "Wrote the report of 4 graphlet codes to 'page.html'\n") << pair.significanceName;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fileExists(dir.file("page.html"))) << pair.significanceName;
  }
}

// One run that ends early: its arguments, its exit status and the exact text on standard output,
// which is where these programs print their errors. Standard error is checked only for being empty
// or not; the cases with an unknown option or an option without its value set the flag to false.
// The refusals of both programs use this type.
struct ReportCase {
  std::vector<std::string> arguments;
  int exitStatus;
  std::string out;
  bool stderrEmpty = true;
};

// Every failure leaves the folder as it was, byte for byte: no page, no
// temporary file, every input and a page from before kept.
TEST(ReportProgram, RefusesBadArgumentsAndInputs) {
  const std::string program = testing_support::kEvtmotifReport;
  // The usage line begins with the path by which the program was started, so it is built from the
  // same string that is passed to runProgram.
  const std::string usage = "usage: " + program +
                            " <counts file> <output.html> [-z <significance file>] [-l <timeline file>] [-n <top>] "
                            "[-T <title>] [-e <fraction>] [-q]\n";
  const std::string help = usage +
                           "  -z <significance file>  also chart the z-scores of this file\n"
                           "  -l <timeline file>      also chart the most frequent codes over time (the file of "
                           "evtmotif -w)\n"
                           "  -n <top>                graphlets in the table and bars per chart group (default 30)\n"
                           "  -T <title>              title of the page (default: from the counts file's name)\n"
                           "  -e <fraction>           the fraction given to evtmotif -e, for an estimates file in "
                           "place of\n"
                           "                          the counts file: the page says its figures are estimates from "
                           "that sample\n"
                           "  -q                      quiet, as for the other programs; the report prints only its "
                           "last line anyway\n";
  const std::string badTop = "ERROR: -n wants a positive whole number of graphlets, got ";
  // The helpers hold the wording shared by many cases, so that a case spells out only what is its
  // own. They return the text as printed, and outputIs includes the final line end while otherRun
  // stops where the reason begins.
  const auto outputIs = [](const std::string& what) {
    return "ERROR: the output file " + what + "; name another output file\n";
  };
  const auto otherRun = [](const std::string& significance, const std::string& counts) {
    return "ERROR: '" + significance + "' is not the significance file of '" + counts + "': ";
  };
  const std::string countsSay = "; the counts file's says k_max 3, n_max 3, delta_t 5, all graphlets\n";
  // The order of the checks shows in the cases. Help wins even when both file names are given. An
  // output that names an input is refused before the input is opened: missing.txt given twice
  // reports the clash, not the missing file. Limits in the names are compared before the counts.
  const std::vector<ReportCase> cases = {
      {{"-h"}, 0, help},
      {{"--help"}, 0, help},
      {{kCounts, "old.html", "-h"}, 0, help},
      {{"--version"}, 0, "evtmotif_report " EVTMOTIF_PROJECT_VERSION "\n"},
      {{}, 1, usage},
      {{kCounts}, 1, usage},
      {{kCounts, "old.html", "extra"}, 1, usage},
      {{kCounts, "old.html", "-n", "3", "extra"}, 1, usage},
      {{kCounts, "old.html", "-x"}, 1, usage, false},
      {{kCounts, "old.html", "-z"}, 1, usage, false},
      {{kCounts, "old.html", "-n", "0"}, 1, badTop + "'0'\n"},
      {{kCounts, "old.html", "-n", "-3"}, 1, badTop + "'-3'\n"},
      {{kCounts, "old.html", "-n", "3x"}, 1, badTop + "'3x'\n"},
      {{"missing.txt", "old.html"}, 1, "ERROR: Unable to open file 'missing.txt'\n"},
      {{"bad_dcounts_3_3_5.txt", "old.html"}, 1,
       "ERROR: 'bad_dcounts_3_3_5.txt' line 3: '1221' is not a graphlet code\n"},
      {{"folder", "old.html"}, 1, "ERROR: Unable to open file 'folder'\n"},
      {{kCounts, "old.html", "-z", "missing.tsv"}, 1, "ERROR: Unable to open file 'missing.tsv'\n"},
      {{kCounts, "old.html", "-z", "folder"}, 1, "ERROR: Unable to open file 'folder'\n"},
      {{kCounts, "old.html", "-z", "bad.tsv"}, 1, "ERROR: 'bad.tsv' line 3: the mean '0.4x' is not a number\n"},
      {{kCounts, "no/such/folder/report.html"}, 1, "ERROR: Unable to write file 'no/such/folder/report.html'\n"},
      {{kCounts, "folder"}, 1, "ERROR: Unable to write file 'folder'\n"},
      // The page would replace one of its inputs: by name, through a link or as a hard link.
      {{kCounts, kCounts}, 1, outputIs("'" + kCounts + "' is the counts file '" + kCounts + "'")},
      {{kCounts, "./" + kCounts}, 1, outputIs("'./" + kCounts + "' is the counts file '" + kCounts + "'")},
      {{kCounts, "counts_link.html"}, 1, outputIs("'counts_link.html' is the counts file '" + kCounts + "'")},
      {{"counts_link.html", kCounts}, 1, outputIs("'" + kCounts + "' is the counts file 'counts_link.html'")},
      {{kCounts, "hard_link.html"}, 1, outputIs("'hard_link.html' is the counts file '" + kCounts + "'")},
      {{kCounts, "sig.tsv", "-z", "sig.tsv"}, 1, outputIs("'sig.tsv' is the significance file 'sig.tsv'")},
      {{kCounts, "sig_link.html", "-z", "sig.tsv"}, 1, outputIs("'sig_link.html' is the significance file 'sig.tsv'")},
      {{"missing.txt", "missing.txt"}, 1, outputIs("'missing.txt' is the counts file 'missing.txt'")},
      // A significance file of another run: by the limits in the names, then by the counts.
      {{kCounts, "old.html", "-z", "net_dsignificance_2_3_5.txt"}, 1,
       otherRun("net_dsignificance_2_3_5.txt", kCounts) + "its name says k_max 2, n_max 3, delta_t 5, all graphlets" +
           countsSay},
      {{kCounts, "old.html", "-z", "net_dsignificance_3_2_5.txt"}, 1,
       otherRun("net_dsignificance_3_2_5.txt", kCounts) + "its name says k_max 3, n_max 2, delta_t 5, all graphlets" +
           countsSay},
      {{kCounts, "old.html", "-z", "net_dsignificance_3_3_60.txt"}, 1,
       otherRun("net_dsignificance_3_3_60.txt", kCounts) +
           "its name says k_max 3, n_max 3, delta_t 60, all graphlets" + countsSay},
      {{kCounts, "old.html", "-z", "net_dcsignificance_3_3_5.txt"}, 1,
       otherRun("net_dcsignificance_3_3_5.txt", kCounts) +
           "its name says k_max 3, n_max 3, delta_t 5, causal graphlets only" + countsSay},
      {{"net_dccounts_3_3_5.txt", "old.html", "-z", "net_dsignificance_3_3_5.txt"}, 1,
       otherRun("net_dsignificance_3_3_5.txt", "net_dccounts_3_3_5.txt") +
           "its name says k_max 3, n_max 3, delta_t 5, all graphlets; the counts file's says k_max 3, n_max 3, "
           "delta_t 5, causal graphlets only\n"},
      {{kCounts, "old.html", "-z", "other.tsv"}, 1,
       otherRun("other.tsv", kCounts) + "it gives the code '1212' the observed count 2, the counts file the count 1\n"},
      {{kCounts, "old.html", "-z", "fewer.tsv"}, 1,
       otherRun("fewer.tsv", kCounts) + "it lacks the code '122312', whose count in the counts file is 1\n"},
      {{kCounts, "old.html", "-z", "more.tsv"}, 1,
       otherRun("more.tsv", kCounts) +
           "it gives the code '122313' the observed count 3, which the counts file lacks\n"},
      {{"counts.txt", "old.html", "-z", "other.tsv"}, 1,
       otherRun("other.tsv", "counts.txt") +
           "it gives the code '1212' the observed count 2, the counts file the count 1\n"},
      // A timeline file that cannot be read, is malformed, would be overwritten or is of another run.
      {{kCounts, "old.html", "-l"}, 1, usage, false},
      {{kCounts, "old.html", "-l", "missing.txt"}, 1, "ERROR: Unable to open file 'missing.txt'\n"},
      {{kCounts, "old.html", "-l", "folder"}, 1, "ERROR: Unable to open file 'folder'\n"},
      {{kCounts, "old.html", "-l", "bad_timeline.txt"}, 1,
       "ERROR: 'bad_timeline.txt' line 4: the code '12' appears a second time in the bin 0\n"},
      {{kCounts, "old.html", "-l", "net_dtimeline_3_3_5_3.txt"}, 1,
       "ERROR: 'net_dtimeline_3_3_5_3.txt' line 6: the start 2 is not a whole multiple of the bin width 3 in the "
       "file's name\n"},
      {{kCounts, "old.html", "-l", "sig.tsv"}, 1,
       "ERROR: 'sig.tsv' line 1: expected the header start, code, count separated by tabs\n"},
      {{kCounts, kTimeline, "-l", kTimeline}, 1, outputIs("'" + kTimeline + "' is the timeline file '" + kTimeline + "'")},
      {{kCounts, "old.html", "-l", "net_dtimeline_3_3_4_2.txt"}, 1,
       "ERROR: 'net_dtimeline_3_3_4_2.txt' is not the timeline file of '" + kCounts +
           "': its name says k_max 3, n_max 3, delta_t 4, all graphlets" + countsSay},
      {{kCounts, "old.html", "-l", "net_dDtimeline_3_3_5_2.txt"}, 1,
       "ERROR: 'net_dDtimeline_3_3_5_2.txt' is not the timeline file of '" + kCounts +
           "': its name says k_max 3, n_max 3, delta_t 5, all directed graphlets" + countsSay},
      {{kCounts, "old.html", "-l", "short_timeline.txt"}, 1,
       "ERROR: 'short_timeline.txt' is not the timeline file of '" + kCounts +
           "': its bins give the code '12' 3 graphlets, the counts file 4\n"},
      // Line ends and byte order marks as editors write them; the error is the line's own.
      {{"crlf_dcounts_3_3_5.txt", "old.html"}, 1,
       "ERROR: 'crlf_dcounts_3_3_5.txt' line 3: '1221' is not a graphlet code\n"},
      {{kCounts, "old.html", "-z", "crlf.tsv"}, 1, "ERROR: 'crlf.tsv' line 3: the mean '0.4x' is not a number\n"},
      // Estimates files (evtmotif -e): -e names their sample, and no significance or timeline file goes with them.
      {{kEstimates, "old.html", "-e", "0"}, 1,
       "ERROR: the fraction of -e must be a decimal number above 0 and at most 1, such as 0.01\n"},
      {{kEstimates, "old.html", "-z", "net_dsignificance_3_3_5.txt"}, 1,
       "ERROR: '" + kEstimates + "' holds estimates; a significance file (-z) goes with exact counts\n"},
      {{kEstimates, "old.html", "-l", kTimeline}, 1,
       "ERROR: '" + kEstimates + "' holds estimates; a timeline file (-l) goes with exact counts\n"},
      {{kCounts, "old.html", "-e", "0.5"}, 1,
       "ERROR: '" + kCounts + "' holds exact counts; -e is for an estimates file of evtmotif -e\n"},
      {{"bad_destimates_3_3_5.txt", "old.html"}, 1,
       "ERROR: 'bad_destimates_3_3_5.txt' line 2: the estimate lies outside its interval [low, high]\n"},
  };
  for (const ReportCase& c : cases) {
    // Each case gets a new folder with all the inputs of all the cases, so no case can depend on
    // what an earlier run did.
    const ScratchDir dir;
    prepareRun(dir);
    dir.write("bad_dcounts_3_3_5.txt", "12\t4\n1212\t1\n1221\t2\n");
    dir.write(kEstimates, readFile(sourceFile("e2e/expected/estimates_k3n3_whole.txt")));
    // The estimate 4 lies below the low end 5 of its own interval, while each number taken alone
    // is well formed.
    dir.write("bad_destimates_3_3_5.txt", "code\testimate\tse\tlow\thigh\n12\t4.000000\t1.000000\t5.000000\t6.000000\n");
    const std::string significance = readFile(dir.file("sig.tsv"));
    std::string bad = significance;
    // The fixture has to contain 0.400000: if it did not, find would return npos and replace would
    // throw. The new text is shorter, and the fields after it keep their tabs.
    bad.replace(bad.find("0.400000"), 8, "0.4x");
    dir.write("bad.tsv", bad);
    dir.write("old.html", "old page");
    std::filesystem::create_directory(dir.file("folder"));
    // A symbolic link stores its target as written and resolves it from the folder of the link, so
    // the bare name is right here. A hard link is made from an existing file at once, so the next
    // call needs the full path to the counts file.
    std::filesystem::create_symlink(kCounts, dir.file("counts_link.html"));
    std::filesystem::create_hard_link(dir.file(kCounts), dir.file("hard_link.html"));
    std::filesystem::create_symlink("sig.tsv", dir.file("sig_link.html"));
    // All five hold the same valid table, whose counts agree with the counts file. Whatever is
    // refused among them is refused for the limits or the kind of graphlets in the name.
    for (const char* name : {"net_dsignificance_3_3_5.txt", "net_dsignificance_2_3_5.txt",
                             "net_dsignificance_3_2_5.txt", "net_dsignificance_3_3_60.txt",
                             "net_dcsignificance_3_3_5.txt"}) {
      dir.write(name, significance);
    }
    dir.write("net_dccounts_3_3_5.txt", readFile(dir.file(kCounts)));
    dir.write("counts.txt", readFile(dir.file(kCounts)));
    std::string other = significance;
    // The seven characters are the code, a tab, the 1 and a tab. The replacement has the same
    // length and turns only the observed count into 2.
    other.replace(other.find("1212\t1\t"), 7, "1212\t2\t");
    dir.write("other.tsv", other);
    // This keeps what stands before the row of 122312, so the file lacks a code that the counts
    // file has; the next file has one code too many, with an observed count above 0.
    dir.write("fewer.tsv", significance.substr(0, significance.find("122312\t")));
    dir.write("more.tsv", significance + "122313\t3\t0.100000\t0.300000\t9.666667\t0.000000\t1.000000\n");
    dir.write("crlf_dcounts_3_3_5.txt", withCrLfAndByteOrderMark("12\t4\n1212\t1\n1221\t2\n"));
    dir.write("crlf.tsv", withCrLfAndByteOrderMark(bad));
    const std::string timeline = readFile(sourceFile("e2e/expected/timeline_net_w2.txt"));
    // One valid timeline under four names. Only the first name fits: the second claims bins of 3,
    // in which a start of 2 is impossible, the third says delta_t 4, and the last says directed
    // graphlets.
    for (const std::string& name : {kTimeline, std::string("net_dtimeline_3_3_5_3.txt"),
                                    std::string("net_dtimeline_3_3_4_2.txt"), std::string("net_dDtimeline_3_3_5_2.txt")}) {
      dir.write(name, timeline);
    }
    dir.write("bad_timeline.txt", "start\tcode\tcount\n0\t12\t1\n0\t1212\t1\n0\t12\t1\n");
    // Cutting at the last row of the bin 20 removes one graphlet of 12, so the bins add up to 3
    // where the counts file has 4. The rows that remain are still well formed.
    dir.write("short_timeline.txt", timeline.substr(0, timeline.rfind("20\t12")));
    // The picture is taken after the last input is written and before the program starts, so any
    // difference found afterwards was made by the run.
    const auto before = contentsUnder(dir.path());

    const auto run = runProgram(program, c.arguments, dir.path().string());
    // The quoted arguments identify the failing case, since all cases share the same expectations
    // below.
    std::string label = "arguments:";
    for (const std::string& argument : c.arguments) label += " '" + argument + "'";
    EXPECT_EQ(run.exitStatus, c.exitStatus) << label;
    EXPECT_EQ(run.out, c.out) << label;
    EXPECT_EQ(run.err.empty(), c.stderrEmpty) << label << ": " << run.err;
    EXPECT_EQ(contentsUnder(dir.path()), before) << label;
    EXPECT_EQ(readFile(dir.file("old.html")), "old page") << label;
  }
}

TEST(CatalogProgram, DrawsEveryCodeAndAnIndexPage) {
  const ScratchDir dir;
  const auto run = runProgram(testing_support::kEvtmotifCatalog, {"3", "3", "cat", "-s", "pics"}, dir.path().string());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out,
            "Wrote 8 graphlets to 'cat_graphlets_3_3.txt'\nWrote 18 orbits to 'cat_orbits_3_3.txt'\n"
            "Wrote 8 drawings and the page 'pics/index.html'\n");
  EXPECT_EQ(run.err, "");
  // The catalog lists the codes by number of events and then in the order of their text: one code
  // with one event, two with two and five with three, which makes the 8 in the program's output.
  const std::vector<std::string> codes = {"12", "1212", "1223", "121212", "121223", "122312", "122313", "122323"};
  std::set<std::string> expected = {"cat_graphlets_3_3.txt", "cat_orbits_3_3.txt", "pics", "pics/index.html"};
  for (const std::string& code : codes) expected.insert("pics/" + code + ".svg");
  EXPECT_EQ(filesUnder(dir.path()), expected);
  EXPECT_EQ(readFile(dir.file("cat_graphlets_3_3.txt")), "12\n1212\n1223\n121212\n121223\n122312\n122313\n122323\n");

  for (const std::string& code : codes) {
    const auto svg = parseXml(readFile(dir.file("pics/" + code + ".svg")));
    ASSERT_TRUE(svg.root.has_value()) << code << ": " << svg.error;
    EXPECT_EQ(svg.root->attribute("aria-label"), "graphlet " + code);
    // A code has two digits for each event, so 122312 has 6 / 2 = 3 links. This holds while every
    // node number is a single digit, as with at most 3 nodes.
    EXPECT_EQ(elementsWithClass(*svg.root, "line", "link").size(), code.size() / 2) << code;
  }
  const auto index = parseXml(readFile(dir.file("pics/index.html")));
  ASSERT_TRUE(index.root.has_value()) << index.error;
  std::vector<std::string> shown;
  // The image sources are relative to the page, which lies in the same folder as the drawings:
  // 12.svg without pics in front. Their order has to be that of the catalog.
  for (const XmlElement* image : elementsNamed(*index.root, "img")) shown.push_back(image->attribute("src"));
  std::vector<std::string> files;
  for (const std::string& code : codes) files.push_back(code + ".svg");
  EXPECT_EQ(shown, files);
  std::vector<std::string> headings;
  for (const XmlElement* heading : elementsNamed(*index.root, "h2")) headings.push_back(heading->text);
  EXPECT_EQ(headings, (std::vector<std::string>{"1 event: 1 graphlet", "2 events: 2 graphlets", "3 events: 5 graphlets"}));
  EXPECT_EQ(elementsNamed(*index.root, "h1")[0]->text, "Graphlets of at most 3 events and 3 nodes");
}

TEST(CatalogProgram, RefusesABadDrawingOption) {
  const std::string program = testing_support::kEvtmotifCatalog;
  const std::string usage = "usage: " + program + " <k_max> <n_max> <output base filename>\n";
  const std::vector<ReportCase> cases = {
      {{"3", "3", "cat", "-s"}, 1, usage, false},
      {{"3", "3", "cat", "-x"}, 1, usage, false},
      {{"3", "3", "cat", "-s", "pics", "extra"}, 1, usage},
      {{"3", "3", "cat", "-s", ""}, 1, "ERROR: the folder of -s must not be empty\n"},
  };
  for (const ReportCase& c : cases) {
    const ScratchDir dir;
    const auto run = runProgram(program, c.arguments, dir.path().string());
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err.empty(), c.stderrEmpty) << run.err;
    // The folder starts out empty, so any entry found here would have been written by the refused
    // run.
    EXPECT_TRUE(filesUnder(dir.path()).empty());
  }

  // The drawings cannot be written: the run fails, says nothing of the lists
  // and writes none of them; the file in the way stays.
  const ScratchDir dir;
  // A plain file stands where the folder of the drawings would go, so already the first drawing,
  // 12.svg, cannot be written, and the message names that path.
  dir.write("taken", "a file, not a folder");
  const auto run = runProgram(program, {"2", "2", "cat", "-s", "taken"}, dir.path().string());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "ERROR: Unable to write file 'taken/12.svg'\n");
  EXPECT_FALSE(fileExists(dir.file("cat_graphlets_2_2.txt")));
  EXPECT_FALSE(fileExists(dir.file("cat_orbits_2_2.txt")));
  EXPECT_EQ(testing_support::readFile(dir.file("taken")), "a file, not a folder");

  // A drawing fails after another was written: that one goes too.
  const ScratchDir midway;
  // A folder named 1212.svg blocks the second drawing of the catalog 12, 1212, 1223, while the
  // first can still be written.
  std::filesystem::create_directories(midway.file("pics/1212.svg"));
  const auto stopped = runProgram(program, {"2", "2", "cat", "-s", "pics"}, midway.path().string());
  EXPECT_EQ(stopped.exitStatus, 1);
  // Only what was there before the run is left: 12.svg is gone again, and neither the index page
  // nor the two lists exist.
  EXPECT_EQ(filesUnder(midway.path()), (std::set<std::string>{"pics", "pics/1212.svg"}));
  EXPECT_TRUE(std::filesystem::is_directory(midway.file("pics/1212.svg")));
}

}  // namespace
