/*
 * Pins down how the reduced program reads its input, finds successors and counts graphlets, on
 * inputs small enough to work out by hand. The network tests write files into a scratch directory,
 * load them through one of the two constructors and compare events, printed text or the count file
 * with literal values. Loading prints its errors straight away, so stdout capture has to begin
 * before the network is constructed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "counting/lite_graphlet_count.h"
#include "network/lite_temporal_network.h"
#include "tests/test_support.h"

namespace {

using testing_support::ScratchDir;

TEST(LiteLoader, ReadsTimeFirstTripletsAcrossLinesWithAtoiRules) {
  const ScratchDir dir;
  // Tokens run across lines; "3x" reads as 3, "x" as 0; the trailing pair adds nothing.
  const std::string path = dir.write("events.txt", "5 1\n2 7\t3x 2\n x 4 4\n9 1");
  testing::internal::CaptureStdout();
  lite::TemporalNetwork network(path);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Events stay in reading order, not time order: the one at time 0 comes last.
  EXPECT_EQ(network.getEvents(), (std::vector<TEvent>{{5, 1, 2}, {7, 3, 2}, {0, 4, 4}}));
  EXPECT_FALSE(network.loadReportedError());
}

TEST(LiteLoader, SeriesNumbersTheFilesThatOpen) {
  const ScratchDir dir;
  const std::vector<std::string> names = {dir.write("a", "1 2\n2 3"), dir.file("missing"),
                                          dir.write("b", "3 1 4")};
  testing::internal::CaptureStdout();
  lite::TemporalNetwork network(names);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ERROR: Unable to open file '" + dir.file("missing") + "'\n");
  // The missing file uses up no time step, so the second file that opens gets time 1. Its leftover
  // "4" has no partner and is dropped.
  EXPECT_EQ(network.getEvents(), (std::vector<TEvent>{{0, 1, 2}, {0, 2, 3}, {1, 3, 1}}));
  EXPECT_TRUE(network.loadReportedError());
}

TEST(LiteLoader, ByteOrderMarkIsSkipped) {
  const ScratchDir dir;
  // The literal is split because a hex escape takes in every hex digit that follows, so "\xBF5"
  // would be read as one escape.
  const std::string path = dir.write("events.txt", "\xEF\xBB\xBF" "5 1 2\n");
  lite::TemporalNetwork network(path);
  EXPECT_EQ(network.getEvents(), (std::vector<TEvent>{{5, 1, 2}}));
}

TEST(LiteLoader, DirectoryIsReportedLikeAMissingFile) {
  const ScratchDir dir;
  const std::string path = dir.path().string();
  testing::internal::CaptureStdout();
  lite::TemporalNetwork single(path);
  lite::TemporalNetwork series(std::vector<std::string>{path});
  const std::string message = "ERROR: Unable to open file '" + path + "'\n";
  // Each constructor reports the path once, hence the message twice.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), message + message);
  EXPECT_TRUE(single.loadReportedError());
  EXPECT_TRUE(series.loadReportedError());
}

TEST(LiteSplit, PrintsTheItemCountAndABlankLine) {
  testing::internal::CaptureStdout();
  // The separator at the end adds no empty item.
  EXPECT_EQ(lite::split("a,b,", ','), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "2\n\n");
}

TEST(LiteSuccessors, FoundOnlyUnderTheFirstNodeAndScannedToTheEnd) {
  const ScratchDir dir;
  // 1's list: (10,2) (30,3) (12,4); 2's list: (13,5). (11, 6 -> 1) is filed under 6 only.
  const std::string path = dir.write("events.txt", "10 1 2\n30 1 3\n12 1 4\n13 2 5\n11 6 1\n");
  lite::TemporalNetwork network(path);
  // The window covers times 11 to 15. Time 10 is not later than the event, and time 30 is too late
  // but does not end the scan, so 12 behind it is still found.
  EXPECT_EQ(network.getNextEvents(TEvent{10, 1, 2}, 5), (std::vector<TEvent>{{12, 1, 4}, {13, 2, 5}}));
}

TEST(LiteSuccessors, SelfLoopEventGetsEverySuccessorTwice) {
  const ScratchDir dir;
  lite::TemporalNetwork network(dir.write("events.txt", "10 1 1\n11 1 2\n"));
  EXPECT_EQ(network.getNextEvents(TEvent{10, 1, 1}, 5), (std::vector<TEvent>{{11, 1, 2}, {11, 1, 2}}));
}

TEST(LiteCount, CountsWholeSequencesAndKeepsSelfLoops) {
  const ScratchDir dir;
  // The self loop (1, 1-1) finds (2, 1-2) in both of its passes, so "1112" counts twice.
  lite::TemporalNetwork network(dir.write("events.txt", "1 1 1\n2 1 2\n"));
  const std::string out = dir.file("counts.txt");
  {
    // The block closes the stream so that the counts are written out before the file is read.
    std::ofstream stream(out);
    lite::graphletCount(&network, 3, 2, 1, &stream);
  }
  // Lines are in text order of the codes, which puts "1112" before "12".
  EXPECT_EQ(testing_support::readFile(out), "11\t1\n1112\t2\n12\t1\n");
}

}  // namespace
