#pragma once

// Checks shared by the fuzz targets of the report: the reference reading of
// the numbers of its files, what a reader's message must look like, and the
// page made from what a reader accepts.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/report_page.h"
#include "fuzz/fuzz_support.h"
#include "tests/xml_tree.h"

namespace report_check {

// The lines of a file: a UTF-8 byte order mark at its start is no part of
// the first line, a carriage return before a line feed (or at the very end)
// no part of its line, and a final line feed ends the last line.
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::size_t lineEnd = end;
    if (lineEnd > start && text[lineEnd - 1] == '\r') --lineEnd;
    out.push_back(text.substr(start, lineEnd - start));
    start = end + 1;
  }
  return out;
}

inline std::vector<std::string> tabFields(const std::string& line) {
  std::vector<std::string> out(1);
  for (const char c : line) {
    if (c == '\t') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// A count: 1 to 20 decimal digits, at most 2^64 - 1.
inline std::optional<uint64_t> count(const std::string& text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  unsigned __int128 value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > UINT64_MAX) return std::nullopt;
  return static_cast<uint64_t>(value);
}

// A number as "%f" writes it (optional minus, digits, optional fraction of
// at least one digit) whose value is finite.
inline std::optional<double> decimal(const std::string& text) {
  std::size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
  const std::size_t digits = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  if (at == digits) return std::nullopt;
  if (at < text.size() && text[at] == '.') {
    const std::size_t fraction = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == fraction) return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  const double value = std::strtod(text.c_str(), nullptr);
  if (value - value != 0) return std::nullopt;  // infinite
  return value;
}

// A reader's message names the file and the line, then says what is wrong in
// printable ASCII on the same line.
inline void checkMessage(const std::string& message, const std::string& fileName, std::size_t line,
                         const std::string& context) {
  const std::string start = "'" + fileName + "' line " + std::to_string(line) + ": ";
  FUZZ_CHECK(message.rfind(start, 0) == 0,
             context + "\nmessage '" + fuzzing::escaped(message) + "' should start with '" + start + "'");
  for (std::size_t i = start.size(); i < message.size(); ++i) {
    const auto c = static_cast<unsigned char>(message[i]);
    FUZZ_CHECK(c >= 0x20 && c < 0x7f, context + "\nmessage '" + fuzzing::escaped(message) + "' is not printable");
  }
  FUZZ_CHECK(message.size() > start.size(), context + "\nmessage says nothing after '" + start + "'");
}

// The settings of a page, taken off the front of a fuzz input: the number of
// rows shown (1 to 50) and a title of up to 15 printable characters (none:
// the title made from the file name).
inline void takePageSettings(fuzzing::InputBytes& input, ReportInput& report) {
  report.top = 1 + input.next() % 50;
  const std::size_t titleLength = input.next() % 16;
  for (std::size_t i = 0; i < titleLength; ++i) report.title += static_cast<char>(0x20 + input.next() % 95);
}

// The page of accepted rows is a well-formed document with the title asked for
// and a drawing of at least one code when there is any.
inline void checkPage(const ReportInput& input, const std::string& context) {
  const std::string page = renderReportPage(input);
  FUZZ_CHECK(page.rfind("<!DOCTYPE html>\n", 0) == 0, context + "\npage does not start with the doctype");
  const testing_support::XmlDocument document = testing_support::parseXml(page);
  FUZZ_CHECK(document.root.has_value(), context + "\npage not well formed: " + document.error);
  const auto titles = testing_support::elementsNamed(*document.root, "title");
  FUZZ_CHECK(!titles.empty() && (input.title.empty() || titles[0]->text == input.title),
             context + "\npage title is not '" + fuzzing::escaped(input.title) + "'");
  if (!input.counts.empty()) {
    FUZZ_CHECK(!testing_support::elementsWithClass(*document.root, "svg", "graphlet").empty(),
               context + "\npage draws no graphlet");
  }
}

}  // namespace report_check
