// evtmotif_report: turns the counts file of one run (and, optionally, its
// significance file) into a self-contained HTML page of tables, drawings and
// charts.

#include <unistd.h>

#include <cstddef>
#include <iostream>
#include <optional>
#include <string>

#include "drawing/replace_file.h"
#include "drawing/report_input.h"
#include "drawing/report_page.h"

namespace {

constexpr int kExitError = 1;

void printUsage(const char* program) {
  std::cout << "usage: " << program
            << " <counts file> <output.html> [-z <significance file>] [-n <top>] [-T <title>] [-q]" << std::endl;
}

void printHelp(const char* program) {
  printUsage(program);
  std::cout << "  -z <significance file>  also chart the z-scores of this file\n"
               "  -n <top>                graphlets in the table and bars per chart group (default 30)\n"
               "  -T <title>              title of the page (default: from the counts file's name)\n"
               "  -q                      quiet, as for the other programs; the report prints only its last line anyway"
            << std::endl;
}

// A plain positive decimal number.
std::optional<std::size_t> parseTop(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::size_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  if (value == 0) return std::nullopt;
  return value;
}

bool isHelp(const std::string& argument) { return argument == "-h" || argument == "--help"; }

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 2 && isHelp(argv[1])) {
    printHelp(argv[0]);
    return 0;
  }
  if (argc < 3) {
    printUsage(argv[0]);
    return kExitError;
  }
  ReportInput input;
  input.countsFileName = argv[1];
  const std::string outputFileName = argv[2];

  // Options follow the two file names.
  optind = 3;
  int option = 0;
  while ((option = getopt(argc, argv, "+z:n:T:qh")) != -1) {
    switch (option) {
      case 'z':
        input.significanceFileName = optarg;
        break;
      case 'n': {
        const std::optional<std::size_t> top = parseTop(optarg);
        if (!top) {
          std::cout << "ERROR: -n wants a positive whole number of graphlets, got '" << optarg << "'" << std::endl;
          return kExitError;
        }
        input.top = *top;
        break;
      }
      case 'T':
        input.title = optarg;
        break;
      case 'q':  // the same habits work for every program; there is nothing to leave out
        break;
      case 'h':
        printHelp(argv[0]);
        return 0;
      default:  // getopt has printed its diagnostic
        printUsage(argv[0]);
        return kExitError;
    }
  }
  if (optind != argc) {
    printUsage(argv[0]);
    return kExitError;
  }

  CountsFileContent counts = readCountsFile(input.countsFileName);
  if (!counts.error.empty()) {
    std::cout << "ERROR: " << counts.error << std::endl;
    return kExitError;
  }
  input.counts = std::move(counts.rows);
  input.limits = runLimitsFromCountsFileName(input.countsFileName);
  if (!input.significanceFileName.empty()) {
    SignificanceFileContent significance = readSignificanceFile(input.significanceFileName);
    if (!significance.error.empty()) {
      std::cout << "ERROR: " << significance.error << std::endl;
      return kExitError;
    }
    input.significance = std::move(significance.rows);
  }

  if (!replaceFileContent(outputFileName, renderReportPage(input))) {
    std::cout << "ERROR: Unable to write file '" << outputFileName << "'" << std::endl;
    return kExitError;
  }
  std::cout << "Wrote the report of " << input.counts.size() << (input.counts.size() == 1 ? " graphlet code" : " graphlet codes")
            << " to '" << outputFileName << "'" << std::endl;
  return 0;
}
