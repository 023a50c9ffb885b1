// Unit tests of generate_vector_file (the graphlet list, the counts file and
// the vector file written from them), of the orbit list reader and of the
// counts file writer.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "output/counts_file.h"
#include "output/orbit_list.h"
#include "output/progress_line.h"
#include "output/vector_file.h"
#include "tests/test_support.h"

namespace {

using testing_support::fileExists;
using testing_support::readFile;
using testing_support::ScratchDir;

struct VectorCase {
  std::string name;
  std::optional<std::string> list;    // graphlet list file content; nullopt: no such file
  std::optional<std::string> counts;  // counts file content; nullopt: no such file
  std::string expected;               // vector file content
};

const std::vector<VectorCase> kCases = {
    {"WorkedExample", "A\nB\nA\n", "A\t7\n", "7\n0\n7\n"},
    {"DuplicatesKeepTheirPlaces", "12\n1212\n12\n12\n", "12\t4\n1212\t1\n", "4\n1\n4\n4\n"},
    // Every trailing blank, tab, CR or LF goes; only the end of the line.
    {"TrailingWhiteSpaceTrimmed", "12 \n1212\t\n1223\r\n122312 \t\r \n", "12\t4\n1212\t1\n1223\t2\n122312\t3\n",
     "4\n1\n2\n3\n"},
    {"InnerWhiteSpaceKept", "12 12\n", "12\t4\n1212\t1\n", "0\n"},
    {"LeadingBlankNotTrimmed", " 12\n\t12\n12\n", "12\t4\n", "0\n0\n4\n"},
    {"LastLineWithoutNewline", "12\n1212", "12\t4\n1212\t1\n", "4\n1\n"},
    {"EmptyLinesAreEntries", "\n12\n\n", "12\t4\n", "0\n4\n0\n"},
    {"ExactMatchOnly", "1\n122\n012\n", "12\t4\n", "0\n0\n0\n"},
    {"LaterCountsLineWins", "12\n1212\n", "12\t3\n1212\t1\n12\t5\n", "5\n1\n"},
    // A code with no count text maps to the empty text, not to "0".
    {"CodeWithoutCount", "12\n1212\n", "12\n1212\t1\n", "\n1\n"},
    // A blank counts line registers the empty code; an all-blank list line is
    // the empty entry.
    {"BlankCountsLineMatchesEmptyEntries", "\n12\n \t\r\n", "12\t4\n \t\n", "\n4\n\n"},
    {"EmptyCountsLineMatchesEmptyEntries", "\n12\n", "\n12\t4\n", "\n4\n"},
    {"CountTextsVerbatim", "12\n1212\n1223\n122312\n", "12\t007\n1212\t+3\n1223\t-1\n122312\t5x\n",
     "007\n+3\n-1\n5x\n"},
    // Counts lines split at any white space; leading white space and further
    // tokens are ignored.
    {"CountsLineTokens", "12\n1212\n1223\n122312\n", "  12 \t 4 extra\n1212\v1\n1223\f2\r\n122312\t3\r\n",
     "4\n1\n2\n3\n"},
    {"EmptyList", "", "12\t4\n", ""},
    {"MissingList", std::nullopt, "12\t4\n", ""},
    {"MissingCounts", "12\n1212\n", std::nullopt, "0\n0\n"},
    {"BothMissing", std::nullopt, std::nullopt, ""},
    // A byte order mark starts the file, not the first code.
    {"ByteOrderMarkSkipped", "\xEF\xBB\xBF" "12\n1212\n", "12\t4\n1212\t1\n", "4\n1\n"},
    {"OnlyAByteOrderMarkIsAnEmptyList", "\xEF\xBB\xBF", "12\t4\n", ""},
    {"ByteOrderMarkThenEmptyLine", "\xEF\xBB\xBF\n12\n", "12\t4\n", "0\n4\n"},
};

void PrintTo(const VectorCase& c, std::ostream* os) { *os << c.name; }

class VectorFileTest : public testing::TestWithParam<VectorCase> {};

TEST_P(VectorFileTest, WritesOneLinePerListEntry) {
  const VectorCase& c = GetParam();
  const ScratchDir dir;
  const std::string listFile = c.list ? dir.write("list.txt", *c.list) : dir.file("list.txt");
  const std::string countsFile = c.counts ? dir.write("counts.txt", *c.counts) : dir.file("counts.txt");
  // A vector file from an earlier run is replaced, not appended to.
  const std::string vectorFile = dir.write("vector.txt", "stale\n");

  testing::internal::CaptureStdout();
  const bool written = generate_vector_file(listFile, vectorFile, countsFile);
  const std::string console = testing::internal::GetCapturedStdout();

  EXPECT_TRUE(written);
  EXPECT_EQ(console, "Generating output in vector form...\n");
  EXPECT_EQ(readFile(vectorFile), c.expected);
  // The inputs are only read.
  if (c.list) {
    EXPECT_EQ(readFile(listFile), *c.list);
  }
  if (c.counts) {
    EXPECT_EQ(readFile(countsFile), *c.counts);
  }
}

INSTANTIATE_TEST_SUITE_P(output, VectorFileTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<VectorCase>& info) { return info.param.name; });

// Both inputs are read completely before the vector file is created, so the
// vector file may replace either of them.
class VectorFileInPlaceTest : public testing::TestWithParam<std::string> {};

TEST_P(VectorFileInPlaceTest, ReadsInputsBeforeWriting) {
  const ScratchDir dir;
  const std::string listFile = dir.write("list.txt", "12\n1212\n");
  const std::string countsFile = dir.write("counts.txt", "12\t4\n");
  const std::string vectorFile = dir.file(GetParam());
  testing::internal::CaptureStdout();
  EXPECT_TRUE(generate_vector_file(listFile, vectorFile, countsFile));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(readFile(vectorFile), "4\n0\n");
}

INSTANTIATE_TEST_SUITE_P(output, VectorFileInPlaceTest, testing::Values("list.txt", "counts.txt"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param == "list.txt" ? "OverList" : "OverCounts";
                         });

// The banner is printed and false returned when the vector file cannot be
// written: its directory is missing, a directory is in its place, or every
// write fails (a full device).
struct UnwritableTarget {
  std::string name;
  std::string path;  // relative to the scratch directory unless absolute
};

void PrintTo(const UnwritableTarget& t, std::ostream* os) { *os << t.path; }

class VectorFileUnwritableTest : public testing::TestWithParam<UnwritableTarget> {};

TEST_P(VectorFileUnwritableTest, ReturnsFalse) {
  const ScratchDir dir;
  const std::string& target = GetParam().path;
  if (target == "/dev/full" && !fileExists(target)) GTEST_SKIP() << "no /dev/full";
  const std::string listFile = dir.write("list.txt", "12\n");
  const std::string countsFile = dir.write("counts.txt", "12\t4\n");
  std::filesystem::create_directory(dir.file("taken"));
  const std::string vectorFile = target.front() == '/' ? target : dir.file(target);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(generate_vector_file(listFile, vectorFile, countsFile));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Generating output in vector form...\n");
  EXPECT_FALSE(fileExists(dir.file("missing_dir")));
}

INSTANTIATE_TEST_SUITE_P(output, VectorFileUnwritableTest,
                         testing::Values(UnwritableTarget{"MissingDirectory", "missing_dir/vector.txt"},
                                         UnwritableTarget{"DirectoryInItsPlace", "taken"},
                                         UnwritableTarget{"FullDevice", "/dev/full"}),
                         [](const testing::TestParamInfo<UnwritableTarget>& info) { return info.param.name; });

struct OrbitListCase {
  const char* name;
  std::string content;
  std::map<std::string, std::vector<std::size_t>, std::less<>> columnsOf;
  std::size_t columns;
};

class OrbitListTest : public testing::TestWithParam<OrbitListCase> {};

TEST_P(OrbitListTest, EveryLineWithAKeyIsAColumn) {
  const OrbitListCase& c = GetParam();
  const ScratchDir dir;
  const OrbitList list = readOrbitList(dir.write("orbits.txt", c.content));
  EXPECT_TRUE(list.opened);
  EXPECT_EQ(list.columnsOf, c.columnsOf);
  EXPECT_EQ(list.columns, c.columns);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OrbitListTest,
    testing::Values(OrbitListCase{"KeyIsTheFirstField", "12_1\t1\t2\n1223_2\n", {{"12_1", {0}}, {"1223_2", {1}}}, 2},
                    OrbitListCase{"EmptyLinesTakeNoColumn", "\n12_1\n\n1212_1", {{"12_1", {0}}, {"1212_1", {1}}}, 2},
                    OrbitListCase{"RepeatedKeyFillsEachOfItsColumns", "12_1\n1223_1\n12_1\tagain\n",
                                  {{"12_1", {0, 2}}, {"1223_1", {1}}}, 3},
                    // Saved by another editor: CR LF line ends, blanks after a key, a byte order mark.
                    OrbitListCase{"CarriageReturnLeavesTheKey", "12_1\r\n\r\n1212_1\t\r\n",
                                  {{"12_1", {0}}, {"1212_1", {1}}}, 2},
                    OrbitListCase{"TrailingBlanksLeaveTheKey", "12_1  \t\n1212_1 \tx\n",
                                  {{"12_1", {0}}, {"1212_1", {1}}}, 2},
                    OrbitListCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBF" "12_1\n", {{"12_1", {0}}}, 1},
                    OrbitListCase{"LeadingBlankStays", " 12_1\n", {{" 12_1", {0}}}, 1},
                    OrbitListCase{"EmptyFile", "", {}, 0}),
    [](const testing::TestParamInfo<OrbitListCase>& info) { return std::string(info.param.name); });

TEST(OrbitList, MissingFileOrDirectoryReadsAsEmptyAndSaysSo) {
  const ScratchDir dir;
  for (const std::string& path : {dir.file("missing.txt"), dir.path().string()}) {
    SCOPED_TRACE(path);
    const OrbitList list = readOrbitList(path);
    EXPECT_FALSE(list.opened);
    EXPECT_TRUE(list.columnsOf.empty());
    EXPECT_EQ(list.columns, 0u);
  }
}

// The counts file is written in blocks, with the same bytes as line by line,
// and is on disk, whole, when the writer returns with the stream still open.
TEST(CountsFile, LargeTableSameBytesAndOnDiskBeforeClose) {
  evtmotif::CountResult result;
  std::string expected;
  for (uint64_t i = 0; i < 200000; ++i) {
    std::string code = "12" + std::to_string(i);
    const uint64_t count = i * 7919 + (i % 3 == 0 ? UINT64_MAX - i : 1);
    expected += code + "\t" + std::to_string(count) + "\n";
    result.graphletCounts.push_back({std::move(code), count});
  }
  ASSERT_GT(expected.size(), std::size_t{3} << 20);  // several blocks
  const ScratchDir dir;
  const std::string path = dir.file("counts.txt");
  std::ofstream out(path);
  writeCountsFile(result, out);
  EXPECT_EQ(readFile(path), expected);
  out.close();
  EXPECT_EQ(readFile(path), expected);
}

TEST(CountsFile, EmptyTableGivesEmptyFile) {
  const ScratchDir dir;
  const std::string path = dir.file("counts.txt");
  std::ofstream out(path);
  writeCountsFile(evtmotif::CountResult{}, out);
  EXPECT_TRUE(fileExists(path));
  EXPECT_EQ(readFile(path), "");
}

// The progress line is written without printf; it must read exactly as
// printf's "\revent # %5zu (timestamp # %3lld) - %.1f%%  [%lld min elapsed]"
// would, rounding of the percentage included (ties such as 0.25 included).
TEST(ProgressLine, ReadsAsPrintfWouldWriteIt) {
  for (const std::size_t count : {std::size_t{1}, std::size_t{7}, std::size_t{400}, std::size_t{1000}, std::size_t{40000}}) {
    std::vector<TEvent> events(count);
    const int64_t times[] = {-123, -5, 0, 7, 99, 1000, 1234567890123};
    for (std::size_t i = 0; i < count; ++i) events[i].time = times[i % 7];
    std::string expected;
    for (std::size_t i = 0; i < count; ++i) {
      char line[160];
      const double percent = static_cast<double>(static_cast<float>(i)) * 100 / static_cast<double>(count);
      std::snprintf(line, sizeof line, "\revent # %5zu (timestamp # %3lld) - %.1f%%  [0 min elapsed]", i,
                    static_cast<long long>(events[i].time), percent);
      expected += line;
    }
    testing::internal::CaptureStderr();
    {
      ProgressLine progress(events, std::time(nullptr));
      for (std::size_t i = 0; i < count; i += 3) progress.report(i, std::min(count, i + 3));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected) << count << " events";
  }
}

// Ranges reported out of step (as ranks of a distributed count may report
// them) give the lines of those events, numbered as they are.
TEST(ProgressLine, ReportsRangesThatSkipEvents) {
  std::vector<TEvent> events(2000);
  for (std::size_t i = 0; i < events.size(); ++i) events[i].time = static_cast<int64_t>(i / 7);
  const std::pair<std::size_t, std::size_t> ranges[] = {{0, 3}, {8, 11}, {98, 101}, {999, 1002}, {5, 6}};
  std::string expected;
  for (const auto& [first, end] : ranges) {
    for (std::size_t i = first; i < end; ++i) {
      char line[160];
      const double percent = static_cast<double>(static_cast<float>(i)) * 100 / static_cast<double>(events.size());
      std::snprintf(line, sizeof line, "\revent # %5zu (timestamp # %3lld) - %.1f%%  [0 min elapsed]", i,
                    static_cast<long long>(events[i].time), percent);
      expected += line;
    }
  }
  testing::internal::CaptureStderr();
  {
    ProgressLine progress(events, std::time(nullptr));
    for (const auto& [first, end] : ranges) progress.report(first, end);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
}

}  // namespace
