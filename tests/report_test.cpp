// The report's pieces: reading counts and significance files, the limits in a
// counts file's name, the charts and the page, read back as a person would
// see them (which tables, rows, drawings and bars there are).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "drawing/html_text.h"
#include "drawing/report_charts.h"
#include "drawing/report_input.h"
#include "drawing/report_page.h"
#include "tests/test_support.h"
#include "tests/xml_tree.h"

namespace {

using testing_support::elementsNamed;
using testing_support::elementsWithClass;
using testing_support::findElements;
using testing_support::parseXml;
using testing_support::XmlElement;

// The last line has no newline and still makes a row, and its count, 2^64 - 1, is the largest a
// uint64_t holds. An empty text is a valid file without rows, so a caller must test the error
// field and not the row count to tell failure from emptiness.
TEST(ReportInput, ReadsACountsFile) {
  const CountsFileContent content = readCountsText("12\t4\n1212\t1\n1223\t2\n122312\t18446744073709551615", "c.txt");
  ASSERT_EQ(content.error, "");
  ASSERT_EQ(content.rows.size(), 4u);
  EXPECT_EQ(content.rows[3].code, "122312");
  EXPECT_EQ(content.rows[3].count, 18446744073709551615u);
  // A code spells its events as pairs of node digits: 122312 is 12, 23, 12, so three events, and
  // its highest digit makes three nodes.
  EXPECT_EQ(content.rows[3].events.size(), 3u);
  EXPECT_EQ(content.rows[3].nodes, 3);
  EXPECT_EQ(content.rows[0].nodes, 2);
  EXPECT_EQ(readCountsText("", "c.txt").rows.size(), 0u);
  EXPECT_EQ(readCountsText("", "c.txt").error, "");
}

// An estimates file (evtmotif -e) reads as counts of the rounded estimates, each with its interval.
TEST(ReportInput, ReadsAnEstimatesFile) {
  // The header line is what makes the reader treat the text as estimates; the same call without it
  // reads plain counts. The sample also carries a byte order mark and CR LF ends, so neither may
  // spoil the header match or the last column.
  const CountsFileContent content = readCountsText(
      "\xEF\xBB\xBF" "code\testimate\tse\tlow\thigh\r\n12\t9292.852112\t999.2\t7334.44\t11251.263302\r\n"
      "1212\t0.5\t0.000000\t0.5\t0.5\r\n",
      "e.txt");
  ASSERT_EQ(content.error, "");
  EXPECT_TRUE(content.estimates);
  ASSERT_EQ(content.rows.size(), 2u);
  // The count is the estimate rounded to a whole number, 9292.852112 to 9293, so that code written
  // for counts can use the row. The exact interval stays beside it in the optional member.
  EXPECT_EQ(content.rows[0].count, 9293u);
  ASSERT_TRUE(content.rows[0].estimated);
  EXPECT_EQ(content.rows[0].estimated->se, 999.2);
  EXPECT_EQ(content.rows[0].estimated->high, 11251.263302);
  EXPECT_EQ(content.rows[1].nodes, 2);
  EXPECT_FALSE(readCountsText("12\t4\n", "c.txt").estimates);
  // A wrong number of fields, an empty line included, gives this ending, which names the five
  // columns.
  const std::string tail = ", expected 5: code, estimate, se, low, high";
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"12\t4\t0\t4\n", "'e.txt' line 2: has 4 fields" + tail},
      {"12\t4\t0\t4\t4\n\n", "'e.txt' line 3: the line is empty" + tail},
      {"12\t-4\t0\t4\t4\n", "'e.txt' line 2: the estimate '-4' is not a number of at least 0"},
      {"12\t4\tx\t4\t4\n", "'e.txt' line 2: the se 'x' is not a number of at least 0"},
      {"12\t4\t0\t4.5\t5\n", "'e.txt' line 2: the estimate lies outside its interval [low, high]"},
      {"1213\t4\t0\t4\t4\n", "'e.txt' line 2: '1213' is not a graphlet code"},
  };
  for (const auto& [lines, error] : bad) {
    const CountsFileContent read = readCountsText("code\testimate\tse\tlow\thigh\n" + lines, "e.txt");
    EXPECT_EQ(read.error, error) << lines;
    EXPECT_TRUE(read.rows.empty());
  }
  // The counts name reader takes the estimates kind too. The directory is dropped from the base,
  // and the c before "estimates" sets causal.
  const std::optional<RunLimits> limits = runLimitsFromCountsFileName("dir/w_dcestimates_4_3_300.txt");
  ASSERT_TRUE(limits);
  EXPECT_EQ(limits->base, "w");
  EXPECT_EQ(limits->k_max, 4);
  EXPECT_TRUE(limits->causal);
}

// One malformed text with the whole message it must give. The counts, significance and timeline
// readers are all tested with it, and the messages are compared in full, so a change of wording in
// a reader has to be made here as well.
struct BadInput {
  std::string text;
  std::string error;
};

TEST(ReportInput, NamesTheFileAndLineOfABadCountsLine) {
  const std::string tail = ", expected a graphlet code, a tab and a count";
  // Messages quote the bad field in a printable form: each byte that cannot be shown becomes one
  // '?', so a byte order mark gives three, and a long field is cut after 40 characters with "..."
  // added. In the last case "1?" and 38 digits make up those 40.
  const std::vector<BadInput> cases = {
      {"12\t4\n\n1212\t1\n", "'c.txt' line 2: the line is empty" + tail},
      {"12 4\n", "'c.txt' line 1: has 1 field" + tail},
      {"12\t4\t5\n", "'c.txt' line 1: has 3 fields" + tail},
      {"12\t4\n1213\t1\n", "'c.txt' line 2: '1213' is not a graphlet code"},
      {"12\t4\n12\t1\n", "'c.txt' line 2: the code '12' appears a second time"},
      {"12\t-4\n", "'c.txt' line 1: the count '-4' is not a whole number from 0 to 18446744073709551615"},
      // One carriage return ends a CR LF line; another is part of the count.
      {"12\t4\r\r\n", "'c.txt' line 1: the count '4?' is not a whole number from 0 to 18446744073709551615"},
      {"12\t4\r\n\r\n", "'c.txt' line 2: the line is empty" + tail},
      {"12\t4\r\n1213\t1\r\n", "'c.txt' line 2: '1213' is not a graphlet code"},
      {"\xEF\xBB\xBF" "1213\t1\n", "'c.txt' line 1: '1213' is not a graphlet code"},
      {"\xEF\xBB\xBF" "12\t5\r\n1212\tx\r\n",
       "'c.txt' line 2: the count 'x' is not a whole number from 0 to 18446744073709551615"},
      // Only the start of a file may carry a byte order mark.
      {"12\t4\n\xEF\xBB\xBF" "1212\t1\n", "'c.txt' line 2: '???1212' is not a graphlet code"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF" "12\t4\n", "'c.txt' line 1: '???12' is not a graphlet code"},
      {"12\t18446744073709551616\n", "'c.txt' line 1: the count '18446744073709551616' is not a whole number from 0 "
                                     "to 18446744073709551615"},
      {"12\t\n", "'c.txt' line 1: the count '' is not a whole number from 0 to 18446744073709551615"},
      {std::string("1\x01") + std::string(60, '2') + "\t1\n",
       "'c.txt' line 1: '1?" + std::string(38, '2') + "...' is not a graphlet code"},
  };
  // One bad line empties the whole result. In "12, 4" followed by "1213, 1" the first line is
  // good, yet no row may come back, so a caller cannot go on with half a file by mistake.
  for (const BadInput& c : cases) {
    const CountsFileContent content = readCountsText(c.text, "c.txt");
    EXPECT_EQ(content.error, c.error) << c.text;
    EXPECT_TRUE(content.rows.empty()) << c.text;
  }
  // A file that cannot be opened is reported through the same error field as a bad line, only
  // without a line number.
  EXPECT_EQ(readCountsFile("/nonexistent/c.txt").error, "Unable to open file '/nonexistent/c.txt'");
}

// The significance reader needs exactly this first line. Samples are appended to it, so their own
// lines are numbered from 2 in the messages.
const std::string kHeader = "code\tobserved\tmean\tsd\tz\tp_ge\tp_le\n";

// The first row has two tabs in a row where z belongs, because its sd is 0; the second has a
// negative z. Both must keep the later columns in their places.
TEST(ReportInput, ReadsASignificanceFile) {
  const SignificanceFileContent content = readSignificanceText(
      kHeader + "12\t4\t4.000000\t0.000000\t\t1.000000\t1.000000\n1223\t2\t5.500000\t1.250000\t-2.800000\t1.000000\t0.050000\n",
      "s.tsv");
  ASSERT_EQ(content.error, "");
  ASSERT_EQ(content.rows.size(), 2u);
  // An empty z field means that there is no z-score. It must not turn into 0, which would be a
  // real value and would get a bar in the chart.
  EXPECT_FALSE(content.rows[0].z.has_value());
  EXPECT_EQ(content.rows[1].observed, 2u);
  EXPECT_DOUBLE_EQ(content.rows[1].mean, 5.5);
  EXPECT_DOUBLE_EQ(content.rows[1].sd, 1.25);
  EXPECT_DOUBLE_EQ(content.rows[1].z.value(), -2.8);
  EXPECT_DOUBLE_EQ(content.rows[1].pAtLeast, 1.0);
  EXPECT_DOUBLE_EQ(content.rows[1].pAtMost, 0.05);
  EXPECT_EQ(readSignificanceText(kHeader, "s.tsv").error, "");
}

// Whatever is wrong with the first line, the message is the same one. Below it, numbers must be
// plain decimals: "1.", "nan", "1e-3" and "-" are refused although a lenient parser such as strtod
// would take the first three. Only z may be empty; an empty sd is an error.
TEST(ReportInput, NamesTheFileAndLineOfABadSignificanceLine) {
  const std::string header = "'s.tsv' line 1: expected the header code, observed, mean, sd, z, p_ge, p_le separated by tabs";
  const std::string good = "1212\t1\t1.000000\t0.500000\t0.000000\t1.000000\t1.000000\n";
  const std::vector<BadInput> cases = {
      {"", header},
      {"code\tobserved\tmean\tsd\tz\tp_ge\n" + good, header},
      {good, header},
      {kHeader + good + "12\t4\t4.0\t0.0\t\t1.0\n",
       "'s.tsv' line 3: has 6 fields, expected 7: code, observed, mean, sd, z, p_ge, p_le"},
      {kHeader + "\n", "'s.tsv' line 2: the line is empty, expected 7: code, observed, mean, sd, z, p_ge, p_le"},
      {kHeader + good + good, "'s.tsv' line 3: the code '1212' appears a second time"},
      {kHeader + "122\t1\t1.0\t1.0\t1.0\t1.0\t1.0\n", "'s.tsv' line 2: '122' is not a graphlet code"},
      {kHeader + "12\t1.5\t1.0\t1.0\t1.0\t1.0\t1.0\n", "'s.tsv' line 2: the observed count '1.5' is not a whole number"},
      {kHeader + "12\t1\tabc\t1.0\t1.0\t1.0\t1.0\n", "'s.tsv' line 2: the mean 'abc' is not a number"},
      {kHeader + "12\t1\t1.0\t\t1.0\t1.0\t1.0\n", "'s.tsv' line 2: the sd '' is not a number"},
      {kHeader + "12\t1\t1.0\t1.0\t1.\t1.0\t1.0\n", "'s.tsv' line 2: the z-score '1.' is neither a number nor empty"},
      {kHeader + "12\t1\t1.0\t1.0\tnan\t1.0\t1.0\n", "'s.tsv' line 2: the z-score 'nan' is neither a number nor empty"},
      {kHeader + "12\t1\t1.0\t1.0\t1.0\t1e-3\t1.0\n", "'s.tsv' line 2: the p_ge '1e-3' is not a number"},
      {kHeader + "12\t1\t1.0\t1.0\t1.0\t1.0\t-\n", "'s.tsv' line 2: the p_le '-' is not a number"},
      {"\xEF\xBB\xBF" "code\tobserved\tmean\tsd\tz\tp_ge\tp_le\r\n12\t1\t1.0\t1.0\t\t1.0\t1.0\r\n"
       "1212\tx\t1.0\t1.0\t\t1.0\t1.0\r\n",
       "'s.tsv' line 3: the observed count 'x' is not a whole number"},
      {"code\tobserved\tmean\tsd\tz\tp_ge\tp_le\r\r\n", header},
      {"\xEF\xBB\xBF\xEF\xBB\xBF" + kHeader, header},
      {kHeader + "12\t1\t1.0\t1.0\t1.0\t1.0\t1.0\r\r\n", "'s.tsv' line 2: the p_le '1.0?' is not a number"},
      // Beyond the range of a double: no chart could place it.
      {kHeader + "12\t1\t1.0\t1.0\t" + std::string(400, '9') + "\t1.0\t1.0\n",
       "'s.tsv' line 2: the z-score '" + std::string(40, '9') + "...' is neither a number nor empty"},
  };
  for (const BadInput& c : cases) {
    const SignificanceFileContent content = readSignificanceText(c.text, "s.tsv");
    EXPECT_EQ(content.error, c.error) << c.text;
    EXPECT_TRUE(content.rows.empty()) << c.text;
  }
}

// The same lines with CR LF ends, a byte order mark or both, with or without a
// final line end, read as the plain file does.
std::vector<std::string> asEditorsWriteIt(const std::string& plain) {
  // Each line feed becomes a carriage return and a line feed, so "12\t4\n" grows by one character
  // per line.
  std::string crlf;
  for (const char c : plain) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::string mark = "\xEF\xBB\xBF";
  // The last two variants cut the final CR LF by dropping two characters. The plain text must
  // therefore end in a newline; otherwise the cut would take a character of the last field with
  // it.
  return {crlf, mark + plain, mark + crlf, crlf.substr(0, crlf.size() - 2), mark + crlf.substr(0, crlf.size() - 2)};
}

// The expected values are not written out: the plain text is parsed first, and each variant must
// give the same rows. The plain parse is asserted to be free of errors beforehand, since two
// equally failed parses would also agree.
TEST(ReportInput, ReadsCrLfLineEndsAndAByteOrderMark) {
  const std::string counts = "12\t4\n1212\t1\n1223\t2\n";
  const CountsFileContent plainCounts = readCountsText(counts, "c.txt");
  ASSERT_EQ(plainCounts.error, "");
  const std::string significance = kHeader + "12\t4\t4.000000\t0.000000\t\t1.000000\t1.000000\n"
                                             "1223\t2\t5.500000\t1.250000\t-2.800000\t1.000000\t0.050000\n";
  const SignificanceFileContent plainSignificance = readSignificanceText(significance, "s.tsv");
  ASSERT_EQ(plainSignificance.error, "");
  for (const std::string& text : asEditorsWriteIt(counts)) {
    const CountsFileContent content = readCountsText(text, "c.txt");
    EXPECT_EQ(content.error, "") << printableExcerpt(text, 100);
    // The sizes are asserted before the loop, which indexes both vectors with the same number. The
    // text is traced through printableExcerpt because carriage returns and a byte order mark would
    // garble the console.
    ASSERT_EQ(content.rows.size(), plainCounts.rows.size()) << printableExcerpt(text, 100);
    for (std::size_t i = 0; i < content.rows.size(); ++i) {
      EXPECT_EQ(content.rows[i].code, plainCounts.rows[i].code);
      EXPECT_EQ(content.rows[i].count, plainCounts.rows[i].count);
      EXPECT_EQ(content.rows[i].events, plainCounts.rows[i].events);
    }
  }
  for (const std::string& text : asEditorsWriteIt(significance)) {
    const SignificanceFileContent content = readSignificanceText(text, "s.tsv");
    EXPECT_EQ(content.error, "") << printableExcerpt(text, 100);
    ASSERT_EQ(content.rows.size(), plainSignificance.rows.size()) << printableExcerpt(text, 100);
    for (std::size_t i = 0; i < content.rows.size(); ++i) {
      EXPECT_EQ(content.rows[i].code, plainSignificance.rows[i].code);
      EXPECT_EQ(content.rows[i].observed, plainSignificance.rows[i].observed);
      EXPECT_EQ(content.rows[i].z, plainSignificance.rows[i].z);
      EXPECT_EQ(content.rows[i].pAtMost, plainSignificance.rows[i].pAtMost);
    }
  }
}

// The pattern is a base, "_d", an optional D, an optional c, the kind, then exactly three whole
// numbers and ".txt". The last place that fits counts: "a_dcounts_b_dcounts_2_2_-7.txt" has the
// base "a_dcounts_b". An empty base is allowed, a number too large for 64 bits is not, and delta_t
// may be negative.
TEST(ReportInput, LimitsComeFromTheCountsFileName) {
  // When matches is false the remaining values are placeholders that the loop does not look at.
  // The last two members have defaults, so a row names a reader or the directed mode only where it
  // differs from an undirected counts file.
  struct NameCase {
    std::string path;
    bool matches;
    std::string base;
    int64_t k_max, n_max, delta_t;
    bool causal;
    std::optional<RunLimits> (*read)(const std::string&) = runLimitsFromCountsFileName;
    bool directed = false;
  };
  const auto significance = runLimitsFromSignificanceFileName;
  const std::vector<NameCase> cases = {
      {"w_dcounts_3_4_300.txt", true, "w", 3, 4, 300, false},
      {"results/workplace_dccounts_5_3_20.txt", true, "workplace", 5, 3, 20, true},
      {"a_dcounts_b_dcounts_2_2_-7.txt", true, "a_dcounts_b", 2, 2, -7, false},
      {"_dcounts_1_2_3.txt", true, "", 1, 2, 3, false},
      {"my_run_dcounts_10_12_1000000000000.txt", true, "my_run", 10, 12, 1000000000000, false},
      {"w_dcounts_3_4.txt", false, "", 0, 0, 0, false},
      {"w_dcounts_3_4_300_1.txt", false, "", 0, 0, 0, false},
      {"w_dcounts_3_x_300.txt", false, "", 0, 0, 0, false},
      {"w_dcounts_3_4_300.tsv", false, "", 0, 0, 0, false},
      {"w_dgcounts_3_4_300.txt", false, "", 0, 0, 0, false},
      {"w_counts_3_4_300.txt", false, "", 0, 0, 0, false},
      {"w_dcounts_3_4_99999999999999999999.txt", false, "", 0, 0, 0, false},
      {"w_dcounts_3_4_300.txt/other.txt", false, "", 0, 0, 0, false},
      {"counts.txt", false, "", 0, 0, 0, false},
      {"w_dsignificance_3_4_300.txt", true, "w", 3, 4, 300, false, significance},
      {"results/w_links_dcsignificance_5_3_-20.txt", true, "w_links", 5, 3, -20, true, significance},
      {"w_dsignificance_b_dsignificance_2_2_7.txt", true, "w_dsignificance_b", 2, 2, 7, false, significance},
      {"w_dcounts_3_4_300.txt", false, "", 0, 0, 0, false, significance},
      {"w_dsignificance_3_4_300.txt", false, "", 0, 0, 0, false},
      {"w_significance_3_4_300.txt", false, "", 0, 0, 0, false, significance},
      {"w_dsignificance_3_4.txt", false, "", 0, 0, 0, false, significance},
      {"w_dsignificance_3_4_300.tsv", false, "", 0, 0, 0, false, significance},
      // -D: a D between "_d" and the kind, before the c of causal.
      {"w_dDcounts_3_4_300.txt", true, "w", 3, 4, 300, false, runLimitsFromCountsFileName, true},
      {"r/w_dDccounts_3_4_300.txt", true, "w", 3, 4, 300, true, runLimitsFromCountsFileName, true},
      {"w_dcDcounts_3_4_300.txt", false, "", 0, 0, 0, false},
      {"w_times_dDcsignificance_3_4_5.txt", true, "w_times", 3, 4, 5, true, significance, true},
  };
  for (const NameCase& c : cases) {
    const std::optional<RunLimits> limits = c.read(c.path);
    // The presence of a result is asserted first, because the lines below dereference the
    // optional. Names that must not match end here.
    ASSERT_EQ(limits.has_value(), c.matches) << c.path;
    if (!limits) continue;
    EXPECT_EQ(limits->base, c.base) << c.path;
    EXPECT_EQ(limits->k_max, c.k_max) << c.path;
    EXPECT_EQ(limits->n_max, c.n_max) << c.path;
    EXPECT_EQ(limits->delta_t, c.delta_t) << c.path;
    EXPECT_EQ(limits->causal, c.causal) << c.path;
    EXPECT_EQ(limits->directed, c.directed) << c.path;
  }
}

// A significance file goes with a counts file when both names carry the same
// limits (or either carries none) and every code's observed count is its
// count, a code missing from a file counting 0 there.
TEST(ReportInput, TheSignificanceFileMustBeOfTheCountedRun) {
  // A pair of files with the message that the two checks must give together. The significance text
  // leaves out the header, which the loop adds.
  struct PairCase {
    std::string countsName;
    std::string counts;
    std::string significanceName;
    std::string significance;  // lines after the header
    std::string error;         // empty: the files go together
  };
  const std::string counts = "12\t4\n1212\t1\n1223\t2\n";
  // These are the columns after the observed count: mean, sd, an empty z, p_ge and p_le. They are
  // the same in each row, as the cases vary only names, codes and observed counts.
  const std::string rest = "\t1.0\t1.0\t\t1.0\t1.0\n";
  const std::string observed = "12\t4" + rest + "1212\t1" + rest + "1223\t2" + rest;
  const std::string c = "w_dcounts_3_3_5.txt";
  const std::string s = "w_dsignificance_3_3_5.txt";
  // This start fits only the cases that use the names c and s. Cases with other names spell their
  // message out, since both names are quoted in it, directory included.
  const std::string notOf = "'" + s + "' is not the significance file of '" + c + "': ";
  const std::string says = "its name says ";
  const std::string countsSays = "; the counts file's says k_max 3, n_max 3, delta_t 5, all graphlets";
  const std::vector<PairCase> cases = {
      {c, counts, s, observed, ""},
      {c, counts, "w_times_dsignificance_3_3_5.txt", observed, ""},
      {c, counts, "sig.tsv", observed, ""},
      {"counts.txt", counts, "w_dcsignificance_2_4_9.txt", observed, ""},
      {"results/w_dccounts_3_3_5.txt", counts, "w_dcsignificance_3_3_5.txt", observed, ""},
      // Codes seen only in randomized networks, and codes counted 0.
      {c, counts, s, observed + "122312\t0" + rest, ""},
      {c, counts + "122313\t0\n", s, observed, ""},
      {c, "", s, "", ""},

      {c, counts, "w_dsignificance_2_3_5.txt", observed,
       "'w_dsignificance_2_3_5.txt' is not the significance file of '" + c + "': " + says +
           "k_max 2, n_max 3, delta_t 5, all graphlets" + countsSays},
      {c, counts, "w_dsignificance_3_4_5.txt", observed,
       "'w_dsignificance_3_4_5.txt' is not the significance file of '" + c + "': " + says +
           "k_max 3, n_max 4, delta_t 5, all graphlets" + countsSays},
      {c, counts, "runs/w_dsignificance_3_3_-5.txt", observed,
       "'runs/w_dsignificance_3_3_-5.txt' is not the significance file of '" + c + "': " + says +
           "k_max 3, n_max 3, delta_t -5, all graphlets" + countsSays},
      {c, counts, "w_dcsignificance_3_3_5.txt", observed,
       "'w_dcsignificance_3_3_5.txt' is not the significance file of '" + c + "': " + says +
           "k_max 3, n_max 3, delta_t 5, causal graphlets only" + countsSays},
      {"w_dccounts_3_3_5.txt", counts, s, observed,
       "'" + s + "' is not the significance file of 'w_dccounts_3_3_5.txt': " + says +
           "k_max 3, n_max 3, delta_t 5, all graphlets; the counts file's says k_max 3, n_max 3, delta_t 5, "
           "causal graphlets only"},

      {c, counts, s, "12\t4" + rest + "1212\t2" + rest + "1223\t2" + rest,
       notOf + "it gives the code '1212' the observed count 2, the counts file the count 1"},
      {c, counts, s, "12\t4" + rest + "1212\t1" + rest,
       notOf + "it lacks the code '1223', whose count in the counts file is 2"},
      {c, counts, s, observed + "122312\t3" + rest,
       notOf + "it gives the code '122312' the observed count 3, which the counts file lacks"},
      {c, counts + "122313\t0\n", s, observed + "122313\t1" + rest,
       notOf + "it gives the code '122313' the observed count 1, the counts file the count 0"},
      {c, counts, s, "", notOf + "it lacks the code '12', whose count in the counts file is 4"},
      // The first code that differs, in the significance file's order.
      {c, counts, s, "1223\t0" + rest + "1212\t0" + rest,
       notOf + "it gives the code '1223' the observed count 0, the counts file the count 2"},
      // Names without limits: the counts alone decide.
      {"counts.txt", counts, "w_dcsignificance_2_4_9.txt", "12\t5" + rest,
       "'w_dcsignificance_2_4_9.txt' is not the significance file of 'counts.txt': it gives the code '12' the "
       "observed count 5, the counts file the count 4"},
  };
  // Both texts must parse before they are compared; an unreadable sample would otherwise look like
  // a file with no codes and give a misleading mismatch.
  for (const PairCase& pair : cases) {
    const CountsFileContent countsFile = readCountsText(pair.counts, pair.countsName);
    const SignificanceFileContent significanceFile =
        readSignificanceText(kHeader + pair.significance, pair.significanceName);
    ASSERT_EQ(countsFile.error + significanceFile.error, "") << pair.counts << pair.significance;
    // Names are compared first and the counts only if the names agree. A file of another k_max is
    // thus refused even when all its counts are equal, and the message speaks of the limits, the
    // more useful cause, and not of some code.
    std::string error = significanceNameMismatch(pair.countsName, pair.significanceName);
    if (error.empty()) {
      error =
          significanceCountsMismatch(pair.countsName, countsFile.rows, pair.significanceName, significanceFile.rows);
    }
    EXPECT_EQ(error, pair.error) << pair.countsName << " with " << pair.significanceName << ":\n" << pair.significance;
  }
}

TEST(HtmlText, EscapesAndFormats) {
  EXPECT_EQ(escapeHtml("<a href=\"x\">&'</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;");
  EXPECT_EQ(groupedCount(0), "0");
  EXPECT_EQ(groupedCount(999), "999");
  EXPECT_EQ(groupedCount(1000), "1,000");
  EXPECT_EQ(groupedCount(9827), "9,827");
  // Sums of counts pass 2^64.
  WideCount twice = 18446744073709551615u;
  twice += 18446744073709551615u;
  // The sum is 2^65 - 2. In 64 bits it would wrap to 18,446,744,073,709,551,614, which looks
  // plausible, so WideCount has to be the type wherever counts are added up.
  EXPECT_EQ(groupedCount(twice), "36,893,488,147,419,103,230");
  // Three results are kept apart: a part of 0 gives "0%", a part too small for two decimals gives
  // "<0.01%" (1 of 1,000,000 is 0.0001%), and the rest show two decimals. A whole of 0 also gives
  // "0%", so an empty table needs no check before the call.
  EXPECT_EQ(percentOf(1, 3), "33.33%");
  EXPECT_EQ(percentOf(3, 3), "100.00%");
  EXPECT_EQ(percentOf(0, 3), "0%");
  EXPECT_EQ(percentOf(1, 1000000), "<0.01%");
  EXPECT_EQ(percentOf(1, 0), "0%");
  EXPECT_EQ(fixedDecimals(11.3, 2), "11.30");
  // -2.5 is exact in binary and lies halfway between -2 and -3; the tie goes to the even digit, as
  // printf rounds by default.
  EXPECT_EQ(fixedDecimals(-2.5, 0), "-2");
  // Every digit of a large value: 1e300 has 301 before the point.
  const std::string large = fixedDecimals(1e300, 2);
  // 301 digits, the point and two decimals make 304 characters, so a short fixed buffer would not
  // do for a formatter of doubles.
  EXPECT_EQ(large.size(), 304u);
  EXPECT_EQ(large.substr(0, 3), "100");
  EXPECT_EQ(large.substr(301), ".00");
}

// --- charts and page -------------------------------------------------------

std::vector<GraphletCountRow> countsOf(const std::string& text) {
  // A bad sample is reported with EXPECT because the fatal ASSERT macros of GoogleTest work only
  // in functions returning void. The caller then goes on with the empty rows of the failed parse.
  const CountsFileContent content = readCountsText(text, "c.txt");
  EXPECT_EQ(content.error, "");
  return content.rows;
}

// Charts and pages go through an XML parser, so a missing end tag or an unescaped '<' fails here
// with the parser's message. The caller then gets an empty element and finds nothing in it.
XmlElement parsed(const std::string& text) {
  auto document = parseXml(text);
  EXPECT_TRUE(document.root.has_value()) << document.error;
  return document.root.value_or(XmlElement{});
}

// std::stod throws when the text does not start with a number, so a bad or empty attribute fails
// the test and does not pass as 0.
double number(const XmlElement& element, const std::string& attribute) {
  return std::stod(element.attribute(attribute));
}

// The counts file of the workplace example at k_max 3, n_max 3, delta_t 300.
const char* const kWorkplaceCounts =
    "12\t9827\n1212\t42443\n121212\t290304\n121223\t61508\n1223\t16838\n122312\t43882\n122313\t23997\n122323\t62965\n";

// Codes are grouped by their number of events, and each group's heading sums its counts: the five
// codes of three events give 290,304 + 61,508 + 43,882 + 23,997 + 62,965 = 482,656. Within a group
// the bars go from the largest count to the smallest, whatever the order in the file.
TEST(CountsChart, OneBarPerCodeByEventsOnALogScale) {
  const XmlElement chart = parsed(countsChartSvg(countsOf(kWorkplaceCounts), 30));
  const auto groups = elementsWithClass(chart, "g", "events-group");
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(elementsWithClass(*groups[0], "text", "group")[0]->text, "1 event: 1 code, 9,827 graphlets");
  EXPECT_EQ(elementsWithClass(*groups[2], "text", "group")[0]->text, "3 events: 5 codes, 482,656 graphlets");
  std::vector<std::string> codes;
  std::vector<double> lengths;
  // Codes and lengths are collected in drawing order, so an index means the same bar in both
  // vectors.
  for (const XmlElement* bar : elementsWithClass(chart, "g", "bar-row")) {
    codes.push_back(elementsWithClass(*bar, "text", "code")[0]->text);
    lengths.push_back(number(*elementsWithClass(*bar, "rect", "bar")[0], "width"));
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"12", "1212", "1223", "121212", "122323", "121223", "122312", "122313"}));
  // Log scale: the axis runs 1 .. 1M in 6 decades over 440 units.
  EXPECT_NEAR(lengths[0], std::log10(9827.0) / 6 * 440, 0.1);
  // Index 3 is 121212, the first bar of the third group. log10(290304) is about 5.463, which gives
  // about 400.6 of the 440 units; 9827 above gives about 292.8. All groups share one axis, so bars
  // can be compared across them.
  EXPECT_NEAR(lengths[3], std::log10(290304.0) / 6 * 440, 0.1);
  const auto ticks = elementsWithClass(chart, "text", "tick");
  // Six decades have seven ends: 1, 10, 100 and so on up to 1M, the first power of ten not below
  // the largest count, 290,304.
  ASSERT_EQ(ticks.size(), 7u);
  EXPECT_EQ(ticks.front()->text, "1");
  EXPECT_EQ(ticks.back()->text, "1M");
}

// The limit holds for each group and not for the whole chart. With 2, the groups of one and two
// events stay complete, and the group of three events keeps two of its five codes, so a single
// note appears, for the other three.
TEST(CountsChart, ShowsTheLargestCountsOfEachGroupAndSaysWhatIsLeftOut) {
  const XmlElement chart = parsed(countsChartSvg(countsOf(kWorkplaceCounts), 2));
  std::vector<std::string> codes;
  for (const XmlElement* bar : elementsWithClass(chart, "g", "bar-row")) {
    codes.push_back(elementsWithClass(*bar, "text", "code")[0]->text);
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"12", "1212", "1223", "121212", "122323"}));
  const auto notes = elementsWithClass(chart, "text", "note");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0]->text, "and 3 more codes with 3 events");
  // Counts of 1 still show a bar.
  const XmlElement ones = parsed(countsChartSvg(countsOf("12\t1\n1212\t1\n"), 30));
  // log10(1) is 0, so the scale alone would draw these bars with no width and the codes would seem
  // to be missing. The chart has to give them a visible minimum.
  for (const XmlElement* bar : elementsWithClass(ones, "rect", "bar")) EXPECT_GT(number(*bar, "width"), 1.0);
}

// Takes the rows without the header and adds it, so the samples below hold data lines only.
std::vector<SignificanceRow> significanceOf(const std::string& rows) {
  const SignificanceFileContent content = readSignificanceText(kHeader + rows, "s.tsv");
  EXPECT_EQ(content.error, "");
  return content.rows;
}

const char* const kWorkplaceSignificance =
    "12\t9827\t9827.000000\t0.000000\t\t1.000000\t1.000000\n"
    "1212\t42443\t30512.400000\t1210.552000\t9.855625\t0.000000\t1.000000\n"
    "121212\t290304\t188210.700000\t9034.120000\t11.301000\t0.000000\t1.000000\n"
    "121223\t61508\t60110.300000\t1520.110000\t0.919470\t0.180000\t0.830000\n"
    "1223\t16838\t19960.500000\t640.220000\t-4.877230\t1.000000\t0.000000\n"
    "122312\t43882\t41010.000000\t1700.500000\t1.688915\t0.050000\t0.960000\n"
    "122313\t23997\t27990.100000\t1502.000000\t-2.000000\t0.990000\t0.010000\n"
    "122323\t62965\t64100.900000\t1400.000000\t-0.811357\t0.790000\t0.230000\n";

TEST(ZScoreChart, DivergingBarsWithTheOutstandingCodesMarked) {
  const XmlElement chart = parsed(zScoreChartSvg(significanceOf(kWorkplaceSignificance), 30));
  // The zero line is read from the drawing and not computed, so the test holds wherever the chart
  // places it. The bars and guides are measured against it.
  const double zero = number(*elementsWithClass(chart, "line", "zero")[0], "x1");
  struct Bar {
    std::string code;
    bool marked;
    bool right;
  };
  std::vector<Bar> bars;
  for (const XmlElement* row : elementsWithClass(chart, "g", "z-row")) {
    const XmlElement& rect = *elementsNamed(*row, "rect")[0];
    const bool right = number(rect, "x") >= zero - 0.01;
    if (right) {
      EXPECT_TRUE(rect.hasClass("over"));
    } else {
      // The x of an SVG rect is its left edge, and its width cannot be negative. A bar for a
      // negative z therefore starts left of the zero line and must end on it, which is checked by
      // adding the width.
      EXPECT_NEAR(number(rect, "x") + number(rect, "width"), zero, 0.11);
    }
    bars.push_back({elementsWithClass(*row, "text", "code")[0]->text, row->hasClass("stands-out"), right});
    // The mark sits on both the row and its rect. The two must agree, or the label and the bar of
    // one code would be styled differently.
    EXPECT_EQ(rect.hasClass("stands-out"), row->hasClass("stands-out"));
  }
  // Highest z first; 12 has no z-score; |z| = 2 stands out.
  const std::vector<std::tuple<std::string, bool, bool>> expected = {
      {"121212", true, true}, {"1212", true, true},    {"122312", false, true}, {"121223", false, true},
      {"122323", false, false}, {"122313", true, false}, {"1223", true, false},
  };
  // Eight rows go in and seven bars come out, since 12 has no z-score to draw. The sizes are
  // asserted before both vectors are indexed together.
  ASSERT_EQ(bars.size(), expected.size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    // The local struct has no comparison of its own; std::tie turns both sides into tuples, which
    // compare member by member.
    EXPECT_EQ(std::tie(bars[i].code, bars[i].marked, bars[i].right),
              std::tie(std::get<0>(expected[i]), std::get<1>(expected[i]), std::get<2>(expected[i])))
        << i;
  }
  // Guides at -2 and +2, the same distance from zero.
  const auto guides = elementsWithClass(chart, "line", "guide");
  ASSERT_EQ(guides.size(), 2u);
  EXPECT_NEAR(zero - number(*guides[0], "x1"), number(*guides[1], "x1") - zero, 0.11);

  const XmlElement fewer = parsed(zScoreChartSvg(significanceOf(kWorkplaceSignificance), 3));
  EXPECT_EQ(elementsWithClass(fewer, "g", "z-row").size(), 3u);
  // The limit and the note count only codes that have a z-score: 7 less 3 leaves 4, and 12 is in
  // neither number.
  EXPECT_EQ(elementsWithClass(fewer, "text", "note")[0]->text, "and 4 more codes of smaller |z|");
}


// A timeline in bins of 10: two bins before 0, none at 0 and 10, two after.
const char* const kTimeline =
    "start\tcode\tcount\n-20\t12\t2\n-20\t1212\t1\n-10\t12\t4\n-10\t1223\t2\n20\t12\t1\n20\t1212\t3\n30\t12\t1\n";

// Unlike the helper for significance rows, this one wants the whole text with its header, because
// the timeline samples are also passed to the reader directly.
std::vector<TimelineRow> timelineOf(const std::string& text) {
  const TimelineFileContent content = readTimelineText(text, "t.txt");
  EXPECT_EQ(content.error, "");
  return content.rows;
}

TEST(ReportInput, ReadsATimelineFile) {
  const std::vector<TimelineRow> rows = timelineOf(kTimeline);
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0].start, -20);
  EXPECT_EQ(rows[0].code, "12");
  EXPECT_EQ(rows[5].code, "1212");
  EXPECT_EQ(rows[5].count, 3u);
  EXPECT_EQ(timelineOf("start\tcode\tcount\n").size(), 0u);
  // The smallest start and the largest count that their 64-bit types hold. The start is signed, as
  // times may lie before 0, while the count is not.
  EXPECT_EQ(timelineOf("start\tcode\tcount\n-9223372036854775808\t12\t18446744073709551615\n")[0].start,
            INT64_MIN);
  for (const std::string& text : asEditorsWriteIt(kTimeline)) {
    const TimelineFileContent content = readTimelineText(text, "t.txt");
    EXPECT_EQ(content.error, "");
    EXPECT_EQ(content.rows.size(), 7u);
  }
  // The third argument is the bin width. The starts -20, -10, 20 and 30 are whole multiples of 10,
  // the negative ones included, so the text is accepted.
  EXPECT_EQ(readTimelineText(kTimeline, "t.txt", 10).error, "");
}

TEST(ReportInput, NamesTheFileAndLineOfABadTimelineLine) {
  const std::string header = "'t.txt' line 1: expected the header start, code, count separated by tabs";
  const std::string h = "start\tcode\tcount\n";
  const std::string fields = ", expected 3: start, code, count";
  const std::string count = " is not a whole number from 0 to 18446744073709551615";
  // A start must be a whole number that fits an int64_t, so 9223372036854775808, one above the
  // largest, is refused like a word. Bins must come in time order, while the codes inside a bin
  // need only be distinct: the repeated 12 is found although 1212 stands between the two.
  const std::vector<BadInput> cases = {
      {"", header},
      {"start\tcode\n0\t12\t1\n", header},
      {"0\t12\t1\n", header},
      {h + "0\t12\n", "'t.txt' line 2: has 2 fields" + fields},
      {h + "0\t12\t1\t1\n", "'t.txt' line 2: has 4 fields" + fields},
      {h + "0\t12\t1\n\n", "'t.txt' line 3: the line is empty" + fields},
      {h + "x\t12\t1\n", "'t.txt' line 2: the start 'x' is not a whole number"},
      {h + "1.5\t12\t1\n", "'t.txt' line 2: the start '1.5' is not a whole number"},
      {h + "9223372036854775808\t12\t1\n", "'t.txt' line 2: the start '9223372036854775808' is not a whole number"},
      {h + "\t12\t1\n", "'t.txt' line 2: the start '' is not a whole number"},
      {h + "0\t1213\t1\n", "'t.txt' line 2: '1213' is not a graphlet code"},
      {h + "0\t12\t-1\n", "'t.txt' line 2: the count '-1'" + count},
      {h + "0\t12\t1\n0\t1212\t1\n0\t12\t2\n", "'t.txt' line 4: the code '12' appears a second time in the bin 0"},
      {h + "10\t12\t1\n0\t1212\t1\n", "'t.txt' line 3: the start 0 comes after the start 10: bins must be in time order"},
      {h + "0\t12\t1\r\r\n", "'t.txt' line 2: the count '1?'" + count},
  };
  for (const BadInput& c : cases) {
    const TimelineFileContent content = readTimelineText(c.text, "t.txt");
    EXPECT_EQ(content.error, c.error) << c.text;
    EXPECT_TRUE(content.rows.empty()) << c.text;
  }
  // The same code in another bin is no repeat.
  EXPECT_EQ(timelineOf(h + "0\t12\t1\n10\t12\t1\n").size(), 2u);
  // The start -15 breaks two rules here, being no multiple of 10 and coming after 0. The message
  // about the width is the one that is given, so that check comes before the one for time order.
  EXPECT_EQ(readTimelineText(h + "0\t12\t1\n-15\t12\t1\n", "t.txt", 10).error,
            "'t.txt' line 3: the start -15 is not a whole multiple of the bin width 10 in the file's name");
  EXPECT_EQ(readTimelineFile("/nonexistent/t.txt").error, "Unable to open file '/nonexistent/t.txt'");
}

// A timeline name carries four numbers, the usual three limits and then the bin width: 4, 3, 60
// and 900 are k_max, n_max, delta_t and the width.
TEST(ReportInput, LimitsAndBinWidthComeFromTheTimelineFileName) {
  const auto named = runLimitsFromTimelineFileName("out/school_dctimeline_4_3_60_900.txt");
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ(named->limits.base, "school");
  EXPECT_EQ(named->limits.k_max, 4);
  EXPECT_EQ(named->limits.n_max, 3);
  EXPECT_EQ(named->limits.delta_t, 60);
  EXPECT_TRUE(named->limits.causal);
  EXPECT_EQ(named->binWidth, 900);
  EXPECT_FALSE(runLimitsFromTimelineFileName("a_dtimeline_3_3_5_2.txt")->limits.causal);
  // The width must be at least 1, so 0 and -2 are refused together with names that have too few
  // numbers, too many numbers or another kind.
  for (const char* other : {"a_dtimeline_3_3_5.txt", "a_dtimeline_3_3_5_0.txt", "a_dtimeline_3_3_5_-2.txt",
                            "a_dcounts_3_3_5_2.txt", "a_dtimeline_3_3_5_2_1.txt", "timeline.txt"}) {
    EXPECT_FALSE(runLimitsFromTimelineFileName(other).has_value()) << other;
  }
  // The counts file's own name pattern is unchanged by the longer one.
  EXPECT_FALSE(runLimitsFromCountsFileName("a_dcounts_3_3_5_2.txt").has_value());
}

TEST(ReportInput, TheTimelineMustAddUpToTheCounts) {
  const std::vector<GraphletCountRow> counts = countsOf("12\t8\n1212\t4\n1223\t2\n");
  // Summed over its bins the sample gives 12 the total 2 + 4 + 1 + 1 = 8, 1212 the total 1 + 3 =
  // 4, and 1223 the total 2. The cases keep this timeline and change the counts or the names
  // around it.
  const std::vector<TimelineRow> timeline = timelineOf(kTimeline);
  const std::string start = "'t_dtimeline_3_3_5_10.txt' is not the timeline file of 'c_dcounts_3_3_5.txt': ";
  struct Case {
    std::string countsName;
    std::string countsText;
    std::string timelineName;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"c_dcounts_3_3_5.txt", "12\t8\n1212\t4\n1223\t2\n", "t_dtimeline_3_3_5_10.txt", ""},
      {"counts.txt", "12\t8\n1212\t4\n1223\t2\n", "t.txt", ""},
      // A code of count 0 may be left out of the bins.
      {"c_dcounts_3_3_5.txt", "12\t8\n1212\t4\n1223\t2\n122312\t0\n", "t_dtimeline_3_3_5_10.txt", ""},
      {"c_dcounts_3_3_5.txt", "12\t8\n1212\t4\n1223\t2\n", "t_dctimeline_3_3_5_10.txt",
       "'t_dctimeline_3_3_5_10.txt' is not the timeline file of 'c_dcounts_3_3_5.txt': its name says k_max 3, n_max 3, "
       "delta_t 5, causal graphlets only; the counts file's says k_max 3, n_max 3, delta_t 5, all graphlets"},
      {"c_dcounts_3_3_5.txt", "12\t8\n1212\t5\n1223\t2\n", "t_dtimeline_3_3_5_10.txt",
       start + "its bins give the code '1212' 4 graphlets, the counts file 5"},
      {"c_dcounts_3_3_5.txt", "12\t8\n1212\t4\n1223\t2\n122312\t1\n", "t_dtimeline_3_3_5_10.txt",
       start + "its bins give the code '122312' 0 graphlets, the counts file 1"},
      {"c_dcounts_3_3_5.txt", "12\t8\n1212\t4\n", "t_dtimeline_3_3_5_10.txt",
       start + "its bins give the code '1223' 2 graphlets, which the counts file lacks"},
  };
  // One call checks both names and totals here, unlike the significance pair, which has a function
  // for each. A code of the counts file that no bin holds counts as 0 graphlets, hence the message
  // for 122312.
  for (const Case& c : cases) {
    EXPECT_EQ(timelineCountsMismatch(c.countsName, countsOf(c.countsText), c.timelineName, timeline), c.error)
        << c.countsText << c.timelineName;
  }
}

// The points attribute holds "x,y" pairs separated by blanks. Stream extraction splits at the
// blanks, and each pair is then cut at its comma.
std::vector<std::pair<double, double>> pointsOf(const XmlElement& polyline) {
  std::vector<std::pair<double, double>> points;
  std::istringstream in(polyline.attribute("points"));
  for (std::string pair; in >> pair;) {
    const std::size_t comma = pair.find(',');
    points.emplace_back(std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1)));
  }
  return points;
}

TEST(TimelineChart, PicksTheMostFrequentCodesAndTheWidthOfTheBins) {
  const std::vector<TimelineRow> rows = timelineOf(kTimeline);
  // The totals over all bins decide, 8, 4 and 2, and not the highest single bin. A limit above the
  // number of codes returns all of them.
  EXPECT_EQ(mostFrequentTimelineCodes(rows, 2), (std::vector<std::string>{"12", "1212"}));
  EXPECT_EQ(mostFrequentTimelineCodes(rows, 8), (std::vector<std::string>{"12", "1212", "1223"}));
  // Equal totals in byte order.
  EXPECT_EQ(mostFrequentTimelineCodes(timelineOf("start\tcode\tcount\n0\t1223\t1\n0\t1212\t1\n"), 8),
            (std::vector<std::string>{"1212", "1223"}));
  // The starts -20, -10, 20 and 30 lie 10, 30 and 10 apart, and the width is 10: the wide step
  // over the two empty bins must not be taken for it.
  EXPECT_EQ(inferredBinWidth(rows), 10);
  EXPECT_EQ(inferredBinWidth(timelineOf("start\tcode\tcount\n5\t12\t1\n")), 1);
  EXPECT_EQ(inferredBinWidth({}), 1);
  // These starts are 2^64 - 1 apart, more than an int64_t can hold. The result is the same 1 as
  // for a single bin or none, and must not come from a wrapped subtraction.
  EXPECT_EQ(inferredBinWidth(timelineOf("start\tcode\tcount\n-9223372036854775808\t12\t1\n9223372036854775807\t12\t1\n")),
            1);
  // Spans wider than the chart merge bins: 1440 bins of 1 become 720 of 2.
  EXPECT_EQ(timelineChartBinWidth(timelineOf("start\tcode\tcount\n0\t12\t1\n1439\t12\t1\n"), 1), 2);
  // Starts from 0 to 719 fill exactly 720 columns, the most the chart draws, so the width stays 1.
  // The case before it has twice as many.
  EXPECT_EQ(timelineChartBinWidth(timelineOf("start\tcode\tcount\n0\t12\t1\n719\t12\t1\n"), 1), 1);
  EXPECT_EQ(timelineChartBinWidth(rows, 10), 10);
}

TEST(TimelineChart, CountsFallToZeroBetweenBinsAndSharesBreak) {
  const std::vector<TimelineRow> rows = timelineOf(kTimeline);
  const XmlElement counts = parsed(timelineChartSvg(rows, {"12", "1212"}, 10, TimelineScale::counts));
  EXPECT_EQ(counts.attribute("id"), "timeline-counts-chart");
  const auto groups = elementsWithClass(counts, "g", "series-group");
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_TRUE(groups[0]->hasClass("s1"));
  EXPECT_TRUE(groups[1]->hasClass("s2"));
  // The total in the title is that of the code over all its bins, 1 + 3. The classes s1 and s2
  // follow the order of the codes passed in, which ties a line to its colour in the legend.
  EXPECT_EQ(elementsNamed(*groups[1], "title")[0]->text, "1212: 4 graphlets");
  // Six columns from -20 to 40 over 760 units after 64; counts 0..4 over 240 units below 12.
  const auto x = [](double column) { return 64 + (column + 0.5) / 6 * 760; };
  // SVG's y grows downwards: the largest count, 4, lies at 12 and a count of 0 at 252.
  const auto y = [](double count) { return 12 + 240 - count / 4 * 240; };
  // One value for each bin from -20 to 30. The bins 0 and 10 are absent from the file and must be
  // drawn as 0; 1212 is also 0 in the bins -10 and 30, where only other codes occur.
  const std::vector<std::vector<double>> expected = {{2, 4, 0, 0, 1, 1}, {1, 0, 0, 0, 3, 0}};
  for (std::size_t series = 0; series < 2; ++series) {
    const auto lines = elementsNamed(*groups[series], "polyline");
    ASSERT_EQ(lines.size(), 1u);
    const auto points = pointsOf(*lines[0]);
    ASSERT_EQ(points.size(), 6u);
    for (std::size_t column = 0; column < 6; ++column) {
      EXPECT_NEAR(points[column].first, x(static_cast<double>(column)), 0.06);
      EXPECT_NEAR(points[column].second, y(expected[series][column]), 0.06);
    }
  }
  std::vector<std::string> ticks;
  for (const XmlElement* tick : elementsWithClass(counts, "text", "tick")) ticks.push_back(tick->text);
  // The five count labels come first, then seven time labels. Six columns have seven edges, so the
  // last label is 40, the end of the bin that starts at 30.
  EXPECT_EQ(ticks, (std::vector<std::string>{"0", "1", "2", "3", "4", "-20", "-10", "0", "10", "20", "30", "40"}));

  // Shares: 2 of 3, 4 of 6, then 1 of 4 and 1 of 1; no line across the empty bins.
  const XmlElement shares = parsed(timelineChartSvg(rows, {"12"}, 10, TimelineScale::shares));
  const auto lines = elementsNamed(shares, "polyline");
  // A bin without graphlets has no share at all, as 0 of 0 is undefined, so the line is split into
  // the bins -20 and -10 and the bins 20 and 30.
  ASSERT_EQ(lines.size(), 2u);
  const auto share = [](double percent) { return 12 + 240 - percent / 100 * 240; };
  // The whole is everything counted in the bin, codes that are not drawn included: only 12 is
  // asked for, yet its 2 is set against 3. That is 66.67% of 240 units, or 160 above the base line
  // at 252, so y is 92.
  EXPECT_NEAR(pointsOf(*lines[0])[0].second, share(200.0 / 3), 0.06);
  EXPECT_NEAR(pointsOf(*lines[1])[0].second, share(25), 0.06);
  EXPECT_NEAR(pointsOf(*lines[1])[1].second, share(100), 0.06);
  EXPECT_EQ(elementsWithClass(shares, "text", "tick").back()->text, "40");
  // A bin alone is a dot in shares; in counts the line falls to 0 once between bins a bin apart.
  const std::vector<TimelineRow> apart = timelineOf("start\tcode\tcount\n0\t12\t2\n20\t12\t1\n");
  // A polyline with one point draws nothing, so each lone bin needs a circle to be visible.
  EXPECT_EQ(elementsNamed(parsed(timelineChartSvg(apart, {"12"}, 10, TimelineScale::shares)), "circle").size(), 2u);
  const XmlElement apartCounts = parsed(timelineChartSvg(apart, {"12"}, 10, TimelineScale::counts));
  const auto fallen = elementsNamed(apartCounts, "polyline");
  ASSERT_EQ(fallen.size(), 1u);
  // The three points are the counts 2, 0 and 1 in the bins 0, 10 and 20.
  EXPECT_EQ(pointsOf(*fallen[0]).size(), 3u);
}

// The first and last starts span the whole int64_t range with a width of 1, so the number of
// columns cannot be computed as a plain signed difference. An empty timeline has no first bin, no
// largest count and no total to divide by; it must still give well-formed XML, without lines.
TEST(TimelineChart, ExtremeStartsAndEmptyTimelinesStayDrawable) {
  const std::vector<TimelineRow> extreme =
      timelineOf("start\tcode\tcount\n-9223372036854775808\t12\t1\n9223372036854775807\t12\t5\n");
  for (const TimelineScale scale : {TimelineScale::counts, TimelineScale::shares}) {
    const XmlElement chart = parsed(timelineChartSvg(extreme, {"12"}, 1, scale));
    EXPECT_EQ(elementsWithClass(chart, "g", "series-group").size(), 1u);
    for (const XmlElement* tick : elementsWithClass(chart, "text", "tick")) EXPECT_FALSE(tick->text.empty());
    const XmlElement empty = parsed(timelineChartSvg({}, {}, 5, scale));
    EXPECT_TRUE(elementsNamed(empty, "polyline").empty());
  }
}

// The common starting point of the page tests, which change single members before rendering. The
// limits are read from the name, as they are not part of the counts text.
ReportInput workplaceReport() {
  ReportInput input;
  input.countsFileName = "results/w_dcounts_3_3_300.txt";
  input.counts = countsOf(kWorkplaceCounts);
  input.limits = runLimitsFromCountsFileName(input.countsFileName);
  return input;
}

// The result refers into the page passed in, so that page must outlive it. Exactly one element may
// have the id.
const XmlElement& sectionById(const XmlElement& page, const std::string& id) {
  const auto found = findElements(page, [&](const XmlElement& e) { return e.attribute("id") == id; });
  EXPECT_EQ(found.size(), 1u) << id;
  // The function must return a reference even when nothing was found, and this element outlives
  // the call. The failure is already recorded above.
  static const XmlElement empty;
  return found.empty() ? empty : *found[0];
}

// Each table row becomes a list of cell texts, with the heading row as row 0, so data rows start
// at index 1. innerText also takes in the text of nested elements, such as the title inside a
// drawing.
std::vector<std::vector<std::string>> tableCells(const XmlElement& table) {
  std::vector<std::vector<std::string>> rows;
  for (const XmlElement* row : elementsNamed(table, "tr")) {
    std::vector<std::string> cells;
    for (const XmlElement& cell : row->children) cells.push_back(cell.innerText);
    rows.push_back(cells);
  }
  return rows;
}

TEST(ReportPage, ShowsLimitsTotalsTopGraphletsAndCharts) {
  ReportInput input = workplaceReport();
  input.top = 5;
  const XmlElement page = parsed(renderReportPage(input));
  EXPECT_EQ(page.name, "html");
  EXPECT_EQ(elementsNamed(page, "title")[0]->text, "Temporal graphlets of w");
  EXPECT_TRUE(elementsNamed(page, "script").empty());
  // The page must show in full when opened from disk without a network. The test on href bars
  // ordinary links as well as style sheets.
  EXPECT_TRUE(findElements(page, [](const XmlElement& e) {
                return !e.attribute("src").empty() || !e.attribute("href").empty() || e.name == "link";
              }).empty())
      << "nothing is fetched";

  const std::string run = sectionById(page, "run").innerText;
  for (const char* shown : {"at most 3", "at most 300", "all graphlets", "551,764", "w_dcounts_3_3_300.txt"}) {
    EXPECT_NE(run.find(shown), std::string::npos) << shown;
  }

  // Rows stand for the number of events and columns for the number of nodes. Two events give
  // 42,443 + 16,838 = 59,281, which is 10.74% of 551,764. One event joins just two nodes, so its
  // cell for 3 nodes is empty and not "0".
  const auto totals = tableCells(*elementsNamed(sectionById(page, "totals"), "table")[0]);
  const std::vector<std::vector<std::string>> expectedTotals = {
      {"events", "2 nodes", "3 nodes", "all", "share"},
      {"1", "9,827", "", "9,827", "1.78%"},
      {"2", "42,443", "16,838", "59,281", "10.74%"},
      {"3", "290,304", "192,352", "482,656", "87.48%"},
      {"all", "342,574", "209,190", "551,764", "100%"},
  };
  EXPECT_EQ(totals, expectedTotals);

  const XmlElement& top = sectionById(page, "top");
  auto rows = tableCells(*elementsNamed(top, "table")[0]);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"rank", "graphlet", "code", "count", "share of its size"}));
  // Drawings carry their title as text; compare the other cells.
  for (auto& row : rows) row.erase(row.begin() + 1);
  // The share is taken among codes with the same number of events: 290,304 of 482,656 is 60.15%.
  // The ranking goes across all sizes, so 1212, first among codes of two events with 42,443 of
  // 59,281, is fifth here.
  EXPECT_EQ(rows[1], (std::vector<std::string>{"1", "121212", "290,304", "60.15%"}));
  EXPECT_EQ(rows[5], (std::vector<std::string>{"5", "1212", "42,443", "71.60%"}));
  const auto drawings = elementsWithClass(top, "svg", "graphlet");
  ASSERT_EQ(drawings.size(), 5u);
  EXPECT_EQ(drawings[0]->attribute("aria-label"), "graphlet 121212");
  EXPECT_TRUE(elementsNamed(*drawings[0], "style").empty()) << "drawings take the page's colours";

  EXPECT_EQ(elementsWithClass(page, "svg", "chart").size(), 1u);
  // All eight codes appear here although the table above stops at five. No group has more than
  // five codes, so a limit of 5 for each group cuts none.
  EXPECT_EQ(elementsWithClass(sectionById(page, "counts"), "g", "bar-row").size(), 8u);
  EXPECT_TRUE(findElements(page, [](const XmlElement& e) { return e.attribute("id") == "significance"; }).empty());
}

// A directed counts file: read with directed codes (its name says so), drawn with arrows.
TEST(ReportPage, ReadsTheModeFromTheCountsFileName) {
  // A real file is needed because readCountsFile takes the mode from the name: the same text
  // parses under one name and fails under the other.
  const testing_support::ScratchDir dir;
  const std::string text = "12\t4\n1213\t1\n1221\t1\n1223\t1\n122321\t1\n";
  const std::string directedName = dir.write("w_dDcounts_3_3_5.txt", text);
  const CountsFileContent counts = readCountsFile(directedName);
  ASSERT_EQ(counts.error, "");
  ASSERT_EQ(counts.rows.size(), 5u);
  EXPECT_TRUE(counts.rows[2].directed);
  // In a directed code the order of the two digits matters: 1221 is an event from 1 to 2 and one
  // back from 2 to 1.
  EXPECT_EQ(counts.rows[2].directedEvents, (std::vector<DirectedCodeEvent>{{1, 2}, {2, 1}}));
  EXPECT_EQ(counts.rows[4].eventCount(), 3u);
  // The same lines under an undirected name hold codes no undirected count writes.
  EXPECT_NE(readCountsFile(dir.write("w_dcounts_3_3_5.txt", text)).error, "");

  ReportInput input;
  input.countsFileName = directedName;
  input.counts = counts.rows;
  input.limits = runLimitsFromCountsFileName(directedName);
  const XmlElement page = parsed(renderReportPage(input));
  EXPECT_EQ(elementsNamed(page, "title")[0]->text, "Directed temporal graphlets of w");
  EXPECT_NE(sectionById(page, "run").innerText.find("all directed graphlets"), std::string::npos);
  const auto drawings = elementsWithClass(sectionById(page, "top"), "svg", "graphlet");
  ASSERT_EQ(drawings.size(), 5u);
  for (const XmlElement* drawing : drawings) {
    // rfind with position 0 can match only at the start, so this tests that the label begins with
    // these words.
    EXPECT_EQ(drawing->attribute("aria-label").rfind("directed graphlet ", 0), 0u);
    EXPECT_FALSE(elementsWithClass(*drawing, "polygon", "arrow").empty());
  }
  // A significance file of an undirected run does not go with it.
  EXPECT_NE(significanceNameMismatch(directedName, "w_dsignificance_3_3_5.txt"), "");
  // The directed mode is compared like the other limits: names that differ only in the D do not go
  // together, and with the D in both they do.
  EXPECT_EQ(significanceNameMismatch(directedName, "w_dDsignificance_3_3_5.txt"), "");
}

TEST(ReportPage, WithZScoresAddsTheirChartAndColumn) {
  ReportInput input = workplaceReport();
  input.significanceFileName = "sig.tsv";
  input.significance = significanceOf(kWorkplaceSignificance);
  const XmlElement page = parsed(renderReportPage(input));
  EXPECT_EQ(elementsWithClass(page, "svg", "chart").size(), 2u);
  EXPECT_EQ(elementsWithClass(page, "svg", "graphlet").size(), 8u);
  const XmlElement& significance = sectionById(page, "significance");
  EXPECT_EQ(elementsWithClass(significance, "g", "z-row").size(), 7u);
  // The codes that stand out are those with |z| of at least 2: 11.301, 9.856, -4.877 and exactly
  // -2. The code 12 is named apart, so that its absence from the chart is explained.
  EXPECT_NE(significance.innerText.find("4 codes stand out"), std::string::npos) << significance.innerText;
  EXPECT_NE(significance.innerText.find("No z-score (sd 0 in the randomized networks): 12"), std::string::npos);

  const auto rows = tableCells(*elementsNamed(sectionById(page, "top"), "table")[0]);
  EXPECT_EQ(rows[0].back(), "z");
  EXPECT_EQ(rows[1].back(), "11.30");
  // With the smallest count, 9,827, 12 is last of the eight rows. A dash stands in its cell, since
  // an empty cell or a 0 could be misread.
  EXPECT_EQ(rows[8].back(), "\u2013");  // 12 has no z-score
  const auto marked = findElements(sectionById(page, "top"), [](const XmlElement& e) {
    return e.name == "td" && e.hasClass("stands-out");
  });
  std::vector<std::string> markedValues;
  for (const XmlElement* cell : marked) markedValues.push_back(cell->text);
  // The marked cells come in table order, by falling count and not by z: 121212, 1212, 122313 and
  // 1223. Hence -2.00 stands before -4.88.
  EXPECT_EQ(markedValues, (std::vector<std::string>{"11.30", "9.86", "-2.00", "-4.88"}));
}

TEST(ReportPage, SharesTooSmallToShowAreEscaped) {
  ReportInput input;
  input.countsFileName = "counts.txt";
  // The three counts add up to 2^64 + 5, so the page must sum them in the wide type; a wrapped
  // total of 5 would make nonsense of each share.
  input.counts = readCountsText("12\t5\n1212\t18446744073709551615\n1223\t1\n", "counts.txt").rows;
  const XmlElement page = parsed(renderReportPage(input));
  const auto totals = tableCells(*elementsNamed(sectionById(page, "totals"), "table")[0]);
  ASSERT_EQ(totals.size(), 4u);
  // The shown text begins with '<'. Written without escaping it would break the page for the
  // parser, so reading it back intact proves that percentages are escaped as well as names.
  EXPECT_EQ(totals[1].back(), "<0.01%");
  EXPECT_EQ(totals[2].back(), "100.00%");
  const auto rows = tableCells(*elementsNamed(sectionById(page, "top"), "table")[0]);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1].back(), "100.00%");
  EXPECT_EQ(rows[3].back(), "<0.01%");
}

TEST(ReportPage, UnknownLimitsEmptyCountsAndTitlesAreShownSafely) {
  ReportInput input;
  input.countsFileName = "counts.txt";
  input.title = "<b>Office & \"friends\"</b>";
  const std::string html = renderReportPage(input);
  const XmlElement page = parsed(html);
  // Reading back exactly the title given shows that it was escaped once: without escaping, the b
  // element checked for below would appear, and escaping twice would leave "&lt;" in the text.
  EXPECT_EQ(elementsNamed(page, "title")[0]->text, input.title);
  EXPECT_EQ(elementsNamed(page, "h1")[0]->text, input.title);
  EXPECT_TRUE(elementsNamed(page, "b").empty());
  EXPECT_NE(sectionById(page, "run").innerText.find("Limits"), std::string::npos);
  EXPECT_NE(sectionById(page, "totals").innerText.find("no graphlets"), std::string::npos);
  EXPECT_TRUE(elementsWithClass(page, "svg", "graphlet").empty());
  EXPECT_TRUE(elementsWithClass(page, "svg", "chart").empty());
  ReportInput untitled;
  untitled.countsFileName = "some/dir/counts.txt";
  // With neither a title nor limits from the name, the heading falls back to the counts file's
  // name without its directory.
  EXPECT_EQ(elementsNamed(parsed(renderReportPage(untitled)), "title")[0]->text, "Temporal graphlets of counts.txt");
}

TEST(ReportPage, WithATimelineShowsTheMostFrequentCodesOverTime) {
  ReportInput input = workplaceReport();
  // The workplace counts are replaced so that they agree with the small timeline, 8, 4 and 2. The
  // limits still come from the workplace name and match those in the timeline's name.
  input.counts = countsOf("12\t8\n1212\t4\n1223\t2\n");
  input.timelineFileName = "t_dtimeline_3_3_300_10.txt";
  input.timeline = timelineOf(kTimeline);
  input.binWidth = 10;
  input.top = 2;
  const XmlElement page = parsed(renderReportPage(input));
  const XmlElement& timeline = sectionById(page, "timeline");
  const auto legend = elementsWithClass(timeline, "div", "legend");
  ASSERT_EQ(legend.size(), 1u);
  std::vector<std::string> entries;
  for (const XmlElement* entry : elementsNamed(*legend[0], "figcaption")) entries.push_back(entry->innerText);
  // Each entry shows the code and its total over all bins. A top of 2 leaves out 1223.
  EXPECT_EQ(entries, (std::vector<std::string>{"12 8", "1212 4"}));
  const auto drawings = elementsWithClass(*legend[0], "svg", "graphlet");
  ASSERT_EQ(drawings.size(), 2u);
  EXPECT_EQ(drawings[1]->attribute("aria-label"), "graphlet 1212");
  EXPECT_EQ(elementsWithClass(*legend[0], "span", "swatch").size(), 2u);
  const auto charts = elementsWithClass(timeline, "svg", "chart");
  ASSERT_EQ(charts.size(), 2u);
  EXPECT_EQ(charts[0]->attribute("id"), "timeline-counts-chart");
  EXPECT_EQ(charts[1]->attribute("id"), "timeline-shares-chart");
  // Only bins that hold graphlets are counted, so the empty ones at 0 and 10 are missing from the
  // 4.
  for (const char* shown : {"t_dtimeline_3_3_300_10.txt", "bins of 10 time units", "4 bins hold graphlets"}) {
    EXPECT_NE(timeline.innerText.find(shown), std::string::npos) << shown;
  }
  EXPECT_NE(elementsNamed(page, "footer")[0]->innerText.find("t_dtimeline_3_3_300_10.txt"), std::string::npos);

  // No more lines than colours, whatever -n says; an empty timeline says so.
  input.top = 30;
  input.timeline.clear();
  // Ten distinct codes, made by putting 0 to 9 ones between "12" and "2", all in one bin. They go
  // straight into the rows without the reader, which would refuse some of them; only their number
  // matters here.
  for (int i = 0; i < 10; ++i) input.timeline.push_back(TimelineRow{0, "12" + std::string(static_cast<std::size_t>(i), '1') + "2", 1});
  const XmlElement many = parsed(renderReportPage(input));
  // Each series has a group in the counts chart and another in the shares chart, so half of the
  // groups is the number of series.
  EXPECT_EQ(elementsWithClass(many, "g", "series-group").size() / 2, kTimelineSeries);
  EXPECT_NE(sectionById(many, "timeline").innerText.find("1 bin holds graphlets"), std::string::npos);
  input.timeline.clear();
  EXPECT_NE(sectionById(parsed(renderReportPage(input)), "timeline").innerText.find("no bins"), std::string::npos);
}

}  // namespace
