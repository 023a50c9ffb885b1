// evtmotif_report: turns the counts file of one run (and, optionally, its
// significance file and its timeline file) into a self-contained HTML page of
// tables, drawings and charts.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "drawing/report_charts.h"
#include "drawing/report_input.h"
#include "drawing/report_page.h"
#include "run/arguments.h"
#include "run/exit_status.h"
#include "run/messages.h"
#include "run/result_files.h"

namespace {

// Prints to standard output for both a help request and a usage error; the callers choose the exit
// status, so the same text can end a run with 0 or with kExitUsageOrOutput.
void printUsage(const char* program) {
  std::cout << "usage: " << program
            << " <counts file> <output.html> [-z <significance file>] [-l <timeline file>] [-n <top>] [-T <title>]"
               " [-e <fraction>] [-q]"
            << std::endl;
}

void printHelp(const char* program) {
  printUsage(program);
  std::cout << "  -z <significance file>  also chart the z-scores of this file\n"
               "  -l <timeline file>      also chart the most frequent codes over time (the file of evtmotif -w)\n"
               "  -n <top>                graphlets in the table and bars per chart group (default 30)\n"
               "  -T <title>              title of the page (default: from the counts file's name)\n"
               "  -e <fraction>           the fraction given to evtmotif -e, for an estimates file in place of\n"
               "                          the counts file: the page says its figures are estimates from that sample\n"
               "  -q                      quiet, as for the other programs; the report prints only its last line anyway"
            << std::endl;
}

}  // namespace

// Checks run from cheap to costly: the command line, then the file names, then the contents of the
// files, and only then is the output opened. Each failed check returns at once, so a later step
// can rely on all the earlier ones.
int main(int argc, char* argv[]) {
  run::ignoreBrokenPipe();
  run::removeResultsOnSignals(argv[0]);
  // Tested before the argument count, because a lone -h gives argc 2 and would otherwise end below
  // as a usage error.
  if (run::onlyArgumentAsksForHelp(argc, argv)) {
    printHelp(argv[0]);
    return 0;
  }
  if (run::onlyArgumentAsksForVersion(argc, argv)) return run::printVersion("evtmotif_report");
  if (argc < 3) {
    printUsage(argv[0]);
    return run::kExitUsageOrOutput;
  }
  // Gathers everything the page needs; renderReportPage receives nothing else, so a new option has
  // to leave its value here.
  ReportInput input;
  input.countsFileName = argv[1];
  const std::string outputFileName = argv[2];

  // Options follow the two file names.
  optind = 3;
  // An int and not a char, so that the -1 that ends the loop stays distinct from every option
  // letter.
  int option = 0;
  // The leading '+' stops parsing at the first word that is not an option, which leaves optind on
  // it. With "counts out.html -n 5 extra", argc is 6 and optind stops at 5, so the check after the
  // loop refuses the stray word. An option given twice keeps its last value.
  while ((option = getopt(argc, argv, "+z:l:n:T:e:qh")) != -1) {
    switch (option) {
      case 'z':
        input.significanceFileName = optarg;
        break;
      case 'l':
        input.timelineFileName = optarg;
        break;
      case 'n': {
        // Nine digits at most: far more rows than a page can show.
        const std::optional<uint64_t> top = run::parseDecimal(optarg, 9, 1);
        if (!top) {
          std::cout << "ERROR: -n wants a positive whole number of graphlets, got '" << optarg << "'" << std::endl;
          return run::kExitUsageOrOutput;
        }
        // The cast cannot lose digits: the largest value accepted is 999999999, which fits even a
        // 32-bit size_t.
        input.top = static_cast<std::size_t>(*top);
        break;
      }
      case 'T':
        input.title = optarg;
        break;
      case 'e':
        // Stays unset when -e is absent; the check against exact counts further down depends on
        // that difference.
        input.sampleFraction = run::parseEstimateFraction(optarg);
        if (!input.sampleFraction) return run::refuse(run::kBadEstimateFraction);
        break;
      case 'q':  // the same habits work for every program; there is nothing to leave out
        break;
      case 'h':
        printHelp(argv[0]);
        return 0;
      default:  // getopt has printed its diagnostic
        printUsage(argv[0]);
        return run::kExitUsageOrOutput;
    }
  }
  if (optind != argc) {
    printUsage(argv[0]);
    return run::kExitUsageOrOutput;
  }

  // Before anything is read: a page written over an input would destroy it.
  if (run::namesOneFile(outputFileName, input.countsFileName)) {
    return run::fail(run::outputIsAnInput(outputFileName, "counts file", input.countsFileName));
  }
  if (!input.significanceFileName.empty()) {
    if (run::namesOneFile(outputFileName, input.significanceFileName)) {
      return run::fail(run::outputIsAnInput(outputFileName, "significance file", input.significanceFileName));
    }
    // Compares the two names alone, so a significance file that belongs to another run can be
    // refused before either file is read. An empty string means no objection.
    const std::string otherRun = significanceNameMismatch(input.countsFileName, input.significanceFileName);
    if (!otherRun.empty()) return run::refuse(otherRun);
  }

  if (!input.timelineFileName.empty() && run::namesOneFile(outputFileName, input.timelineFileName)) {
    return run::fail(run::outputIsAnInput(outputFileName, "timeline file", input.timelineFileName));
  }

  // Read before the optional files, since its content decides whether they are allowed at all.
  CountsFileContent counts = readCountsFile(input.countsFileName);
  if (!counts.error.empty()) {
    return run::refuse(counts.error);
  }
  // Whether the figures are estimates comes from the file and not from -e. An estimates file
  // without -e is therefore accepted, while -e with exact counts is refused.
  input.estimates = counts.estimates;
  if (input.estimates && !input.significanceFileName.empty()) {
    return run::refuse("'" + input.countsFileName + "' holds estimates; a significance file (-z) goes with exact counts");
  }
  if (input.estimates && !input.timelineFileName.empty()) {
    return run::refuse("'" + input.countsFileName + "' holds estimates; a timeline file (-l) goes with exact counts");
  }
  if (!input.estimates && input.sampleFraction) {
    return run::refuse("'" + input.countsFileName + "' holds exact counts; -e is for an estimates file of evtmotif -e");
  }
  if (!input.significanceFileName.empty()) {
    SignificanceFileContent significance = readSignificanceFile(input.significanceFileName);
    if (!significance.error.empty()) {
      return run::refuse(significance.error);
    }
    // Compares the rows themselves, which the earlier check of the names could not do. It needs
    // counts.rows intact, so those rows are moved into input only after both optional files have
    // been checked.
    const std::string otherCounts = significanceCountsMismatch(input.countsFileName, counts.rows,
                                                               input.significanceFileName, significance.rows);
    if (!otherCounts.empty()) return run::refuse(otherCounts);
    input.significance = std::move(significance.rows);
  }
  if (!input.timelineFileName.empty()) {
    TimelineFileContent timeline = readTimelineFile(input.timelineFileName);
    if (!timeline.error.empty()) return run::refuse(timeline.error);
    const std::string otherRun =
        timelineCountsMismatch(input.countsFileName, counts.rows, input.timelineFileName, timeline.rows);
    if (!otherRun.empty()) return run::refuse(otherRun);
    // The bin width in the file's name takes precedence; a file whose name yields no limits has
    // its width inferred from the rows. This must come before the rows are moved out of timeline.
    const std::optional<TimelineLimits> named = runLimitsFromTimelineFileName(input.timelineFileName);
    input.binWidth = named ? named->binWidth : inferredBinWidth(timeline.rows);
    input.timeline = std::move(timeline.rows);
  }
  input.counts = std::move(counts.rows);
  input.limits = runLimitsFromCountsFileName(input.countsFileName);

  // Opened only after every input has been read and accepted, so a refused run never gets as far
  // as the output file.
  run::ResultFiles outputs;
  std::ofstream* page = outputs.open(outputFileName);
  if (page == nullptr) return run::fail(run::unableToWrite(outputFileName));
  *page << renderReportPage(input);
  std::string failed;
  // The page counts as written only once commit succeeds; on failure it supplies the name to
  // report, and the closing line is not printed.
  if (!outputs.commit(&failed)) return run::fail(run::unableToWrite(failed));
  // Takes the number from input.counts because counts.rows has been moved from. One row prints "1
  // graphlet code"; 0 or 2 rows print "graphlet codes".
  std::cout << "Wrote the report of " << input.counts.size() << (input.counts.size() == 1 ? " graphlet code" : " graphlet codes")
            << " to '" << outputFileName << "'" << std::endl;
  return 0;
}
