/*
 * Reads the tab-separated result files of the counting programs (counts or estimates,
 * significance, timeline) and checks whether two of them belong to the same run. Each file reader
 * loads the whole text, learns from the file's name whether its codes are directed, and passes
 * both to the matching text reader, which checks line by line. The first bad line ends the
 * reading: the result then carries a message and no rows. The mismatch functions work on rows
 * already read and return an empty string when nothing contradicts. The limits in a file's name
 * are parsed from its end, since the base in front of them is free text.
 */
#include "drawing/report_input.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>

#include "drawing/html_text.h"
#include "network/text_parsing.h"

// Compared with the whole first line, so order and spelling of the columns must match exactly.
const char* const kSignificanceHeader = "code\tobserved\tmean\tsd\tz\tp_ge\tp_le";
const char* const kEstimatesHeader = "code\testimate\tse\tlow\thigh";

namespace {

// The lines of a file's text, read as the loaders read theirs: a byte order
// mark at the start is dropped, and so is the carriage return of a CR LF line
// end; a final line feed ends the last line rather than starting an empty one.
// The views point into `content`.
std::vector<std::string_view> splitLines(std::string& content) {
  // Changes the string itself, so it has to run before any view is taken. After that the caller
  // must keep `content` alive and unchanged for as long as it uses the lines.
  text::skipByteOrderMark(content);
  std::vector<std::string_view> lines;
  const std::string_view rest = content;
  std::size_t start = 0;
  // An empty text gives no lines at all, while an empty line in the middle is kept, so that line
  // numbers in messages stay right: "a", line feed, line feed, "b" gives three lines.
  while (start < rest.size()) {
    std::size_t end = rest.find('\n', start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view line = rest.substr(start, end - start);
    text::stripCarriageReturn(line);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Returns at least one field, an empty one for an empty line, and keeps empty fields between or
// after tabs. The significance reader needs that for a z-score left blank.
std::vector<std::string_view> splitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = line.find('\t', start);
    fields.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return fields;
    start = end + 1;
  }
}

// Decimal digits only, within 64 bits.
std::optional<uint64_t> parseCount(std::string_view text) {
  // The largest 64-bit value has 20 digits. Longer text is refused even if its leading digits are
  // zeros.
  if (text.empty() || text.size() > 20) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, since unsigned overflow would wrap silently. For
    // 18446744073709551616 the last digit 6 gives the bound 1844674407370955160, which the value
    // 1844674407370955161 exceeds; with a last digit of 5 the bound equals the value and the
    // number passes.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// A plain decimal as "%f" writes it: optional minus, digits, optional
// fraction; within the range of a double, so that charts can place it.
std::optional<double> parseDecimal(std::string_view text) {
  std::size_t at = text.substr(0, 1) == "-" ? 1 : 0;
  const std::size_t digitsStart = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  // At least one digit must come before the point, so "", "-" and ".5" are refused.
  if (at == digitsStart) return std::nullopt;
  if (at < text.size() && text[at] == '.') {
    const std::size_t fractionStart = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == fractionStart) return std::nullopt;
  }
  // Anything left over makes the field invalid. The scan comes before strtod because strtod would
  // also take "inf", "nan", exponents and leading spaces.
  if (at != text.size()) return std::nullopt;
  // Copied into a string because strtod reads up to a terminating zero, and a view into the file's
  // text has none at the end of the field.
  const double value = std::strtod(std::string(text).c_str(), nullptr);
  // A number with too many digits for a double comes back as infinity.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// Every parse message starts with this; callers pass i + 1 because lines are numbered from 1.
std::string where(const std::string& fileName, std::size_t lineNumber) {
  return "'" + fileName + "' line " + std::to_string(lineNumber) + ": ";
}

std::string quotedExcerpt(std::string_view text) {
  // Built by appending: g++ 12 warns falsely on "'" + string + "'".
  std::string out(1, '\'');
  out += printableExcerpt(text);
  out += '\'';
  return out;
}

std::string fieldCount(std::size_t count) { return std::to_string(count) + (count == 1 ? " field" : " fields"); }

// `text` is assigned only on success, so a failed read leaves the caller's string alone.
bool readWholeFile(const std::string& fileName, std::string& text) {
  // A folder opens as a stream that reads as empty; it is no file to read.
  std::error_code ignored;
  if (std::filesystem::is_directory(fileName, ignored)) return false;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  // For an empty file this insertion marks `content` as failed because no character arrived. The
  // check below therefore asks the input stream, and an empty file counts as read.
  content << in.rdbuf();
  if (in.bad()) return false;
  text = content.str();
  return true;
}

std::string unableToOpen(const std::string& fileName) { return "Unable to open file '" + fileName + "'"; }

// A code must be a graphlet code and appear once; returns the problem, if any.
std::string checkCode(std::string_view code, bool directed, std::set<std::string, std::less<>>& seen,
                      GraphletCountRow& row) {
  // Fills the parsed events and the number of nodes of `row`; code and count remain for the
  // caller. Directed and undirected codes have separate parsers and separate fields.
  row.directed = directed;
  if (directed) {
    auto events = parseDirectedGraphletCode(code);
    if (!events) return quotedExcerpt(code) + " is not a directed graphlet code";
    row.directedEvents = std::move(*events);
    row.nodes = graphletCodeNodeCount(row.directedEvents);
  } else {
    auto events = parseGraphletCode(code);
    if (!events) return quotedExcerpt(code) + " is not a graphlet code";
    row.events = std::move(*events);
    row.nodes = graphletCodeNodeCount(row.events);
  }
  // Reached by valid codes only, so a malformed code is reported as malformed even if it occurs
  // twice. The scope of the uniqueness rule is set by the caller through the lifetime of `seen`.
  if (!seen.emplace(code).second) return "the code " + quotedExcerpt(code) + " appears a second time";
  return "";
}

// The rows of an estimates file, after its header line.
CountsFileContent readEstimatesLines(const std::vector<std::string_view>& lines, const std::string& fileName,
                                     bool directed) {
  CountsFileContent content;
  content.estimates = true;
  // Drops the rows read so far, so that a result with an error has none, and returns a copy of the
  // captured content.
  const auto fail = [&content](std::string message) {
    content.error = std::move(message);
    content.rows.clear();
    return content;
  };
  std::set<std::string, std::less<>> seen;
  // Starts after the header; i + 1 is still the line's number in the file.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string at = where(fileName, i + 1);
    const std::vector<std::string_view> fields = splitTabs(lines[i]);
    if (fields.size() != 5) {
      return fail(at + (lines[i].empty() ? std::string("the line is empty") : "has " + fieldCount(fields.size())) +
                  ", expected 5: code, estimate, se, low, high");
    }
    GraphletCountRow row;
    if (const std::string problem = checkCode(fields[0], directed, seen, row); !problem.empty()) {
      return fail(at + problem);
    }
    EstimatedCount estimated;
    struct NumberField {
      const char* name;
      std::size_t index;
      double* value;
    };
    // Each entry ties a column to its name in messages and to the member it fills, so the loop
    // reports the leftmost bad number. The pointers refer to `estimated`, which must outlive the
    // loop.
    for (const NumberField& field : {NumberField{"estimate", 1, &estimated.estimate}, NumberField{"se", 2, &estimated.se},
                                     NumberField{"low", 3, &estimated.low}, NumberField{"high", 4, &estimated.high}}) {
      const std::optional<double> value = parseDecimal(fields[field.index]);
      if (!value || *value < 0) {
        return fail(at + "the " + field.name + " " + quotedExcerpt(fields[field.index]) + " is not a number of at least 0");
      }
      *field.value = *value;
    }
    // Equality is allowed at both ends, so an estimate without any spread, with low, estimate and
    // high all the same, passes.
    if (!(estimated.low <= estimated.estimate && estimated.estimate <= estimated.high)) {
      return fail(at + "the estimate lies outside its interval [low, high]");
    }
    row.code = std::string(fields[0]);
    // Rounded, for the totals and the order of the rows.
    row.count = roundedCount(estimated.estimate);
    // The unrounded numbers stay beside the rounded count; the chart draws its error bars from
    // them.
    row.estimated = estimated;
    content.rows.push_back(std::move(row));
  }
  return content;
}

}  // namespace

// `text` is taken by value because the lines are views into it and must stay valid until the last
// row is built.
CountsFileContent readCountsText(std::string text, const std::string& fileName, bool directed) {
  CountsFileContent content;
  std::set<std::string, std::less<>> seen;
  const std::vector<std::string_view> lines = splitLines(text);
  // A counts file has no header of its own, so the first line tells the two formats apart. An
  // empty text is a valid counts file without rows.
  if (!lines.empty() && lines[0] == kEstimatesHeader) return readEstimatesLines(lines, fileName, directed);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string at = where(fileName, i + 1);
    const std::vector<std::string_view> fields = splitTabs(lines[i]);
    // An empty line arrives as one empty field, so it ends up here too and gets its own wording.
    if (fields.size() != 2) {
      content.error = at + (lines[i].empty() ? std::string("the line is empty")
                                             : "has " + fieldCount(fields.size())) +
                      ", expected a graphlet code, a tab and a count";
      content.rows.clear();
      return content;
    }
    GraphletCountRow row;
    if (const std::string problem = checkCode(fields[0], directed, seen, row); !problem.empty()) {
      content.error = at + problem;
      content.rows.clear();
      return content;
    }
    const std::optional<uint64_t> count = parseCount(fields[1]);
    if (!count) {
      content.error = at + "the count " + quotedExcerpt(fields[1]) + " is not a whole number from 0 to " +
                      std::to_string(std::numeric_limits<uint64_t>::max());
      content.rows.clear();
      return content;
    }
    row.code = std::string(fields[0]);
    row.count = *count;
    content.rows.push_back(std::move(row));
  }
  return content;
}

CountsFileContent readCountsFile(const std::string& fileName) {
  std::string text;
  if (!readWholeFile(fileName, text)) {
    CountsFileContent content;
    content.error = unableToOpen(fileName);
    return content;
  }
  // A name that does not follow the pattern gives no limits, and the codes are then read as
  // undirected.
  const std::optional<RunLimits> limits = runLimitsFromCountsFileName(fileName);
  return readCountsText(std::move(text), fileName, limits && limits->directed);
}

SignificanceFileContent readSignificanceText(std::string text, const std::string& fileName, bool directed) {
  SignificanceFileContent content;
  const auto fail = [&content](std::string message) {
    content.error = std::move(message);
    content.rows.clear();
    return content;
  };
  const std::vector<std::string_view> lines = splitLines(text);
  if (lines.empty() || lines[0] != kSignificanceHeader) {
    return fail(where(fileName, 1) +
                "expected the header code, observed, mean, sd, z, p_ge, p_le separated by tabs");
  }
  std::set<std::string, std::less<>> seen;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string at = where(fileName, i + 1);
    const std::vector<std::string_view> fields = splitTabs(lines[i]);
    if (fields.size() != 7) {
      return fail(at + (lines[i].empty() ? std::string("the line is empty") : "has " + fieldCount(fields.size())) +
                  ", expected 7: code, observed, mean, sd, z, p_ge, p_le");
    }
    // Needed only because checkCode stores what it parses; the significance row keeps the code as
    // text.
    GraphletCountRow read;
    if (const std::string problem = checkCode(fields[0], directed, seen, read); !problem.empty()) {
      return fail(at + problem);
    }
    SignificanceRow row;
    row.code = std::string(fields[0]);
    const std::optional<uint64_t> observed = parseCount(fields[1]);
    if (!observed) return fail(at + "the observed count " + quotedExcerpt(fields[1]) + " is not a whole number");
    row.observed = *observed;
    struct NumberField {
      const char* name;
      std::size_t index;
      double* value;
    };
    // Column 4 is missing from the list on purpose: the z-score is the one number that may be
    // empty, and it is handled below.
    for (const NumberField& field : {NumberField{"mean", 2, &row.mean}, NumberField{"sd", 3, &row.sd},
                                     NumberField{"p_ge", 5, &row.pAtLeast}, NumberField{"p_le", 6, &row.pAtMost}}) {
      const std::optional<double> value = parseDecimal(fields[field.index]);
      if (!value) return fail(at + "the " + field.name + " " + quotedExcerpt(fields[field.index]) + " is not a number");
      *field.value = *value;
    }
    // An empty z-score stands for a spread of 0, where z is undefined.
    if (!fields[4].empty()) {
      // The field is known to hold text here, so a result without a value means malformed text.
      // After this step a row without z always stands for an empty field.
      row.z = parseDecimal(fields[4]);
      if (!row.z) return fail(at + "the z-score " + quotedExcerpt(fields[4]) + " is neither a number nor empty");
    }
    content.rows.push_back(std::move(row));
  }
  return content;
}

SignificanceFileContent readSignificanceFile(const std::string& fileName) {
  std::string text;
  if (!readWholeFile(fileName, text)) {
    SignificanceFileContent content;
    content.error = unableToOpen(fileName);
    return content;
  }
  const std::optional<RunLimits> limits = runLimitsFromSignificanceFileName(fileName);
  return readSignificanceText(std::move(text), fileName, limits && limits->directed);
}

namespace {

// A whole number as the counting program writes it: optional minus, digits.
std::optional<int64_t> parseLimit(std::string_view text) {
  // The sign is split off so that parseCount can check the digits; "-" alone leaves an empty
  // magnitude, which is refused.
  const bool negative = text.substr(0, 1) == "-";
  const std::optional<uint64_t> magnitude = parseCount(text.substr(negative ? 1 : 0));
  if (!magnitude) return std::nullopt;
  // -2^63 is the one value whose magnitude passes the positive range.
  constexpr auto kMost = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // The negative side reaches one further: 9223372036854775808 is refused, -9223372036854775808 is
  // accepted.
  if (*magnitude > kMost + (negative ? 1 : 0)) return std::nullopt;
  // Returned directly, because this magnitude does not fit int64_t and so cannot be converted and
  // then negated. A positive number cannot get here after the check above.
  if (*magnitude == kMost + 1) return std::numeric_limits<int64_t>::min();
  const auto value = static_cast<int64_t>(*magnitude);
  return negative ? -value : value;
}

}  // namespace

const char* const kTimelineHeader = "start\tcode\tcount";

TimelineFileContent readTimelineText(std::string text, const std::string& fileName, std::optional<int64_t> binWidth,
                                     bool directed) {
  TimelineFileContent content;
  const auto fail = [&content](std::string message) {
    content.error = std::move(message);
    content.rows.clear();
    return content;
  };
  const std::vector<std::string_view> lines = splitLines(text);
  if (lines.empty() || lines[0] != kTimelineHeader) {
    return fail(where(fileName, 1) + "expected the header start, code, count separated by tabs");
  }
  // A code may return in another bin but not within the same one, so the set is emptied whenever
  // the start changes.
  std::set<std::string, std::less<>> seenInBin;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string at = where(fileName, i + 1);
    const std::vector<std::string_view> fields = splitTabs(lines[i]);
    if (fields.size() != 3) {
      return fail(at + (lines[i].empty() ? std::string("the line is empty") : "has " + fieldCount(fields.size())) +
                  ", expected 3: start, code, count");
    }
    const std::optional<int64_t> start = parseLimit(fields[0]);
    if (!start) return fail(at + "the start " + quotedExcerpt(fields[0]) + " is not a whole number");
    // A width given here must not be 0, as it divides. The remainder test works for negative
    // starts as well: -600 fits a width of 300, -500 does not.
    if (binWidth && *start % *binWidth != 0) {
      return fail(at + "the start " + std::to_string(*start) + " is not a whole multiple of the bin width " +
                  std::to_string(*binWidth) + " in the file's name");
    }
    // Starts may repeat or grow but not fall. This order lets one set find duplicates per bin, and
    // the timeline chart relies on it when it takes the span from the first and last row.
    if (!content.rows.empty() && *start != content.rows.back().start) {
      if (*start < content.rows.back().start) {
        return fail(at + "the start " + std::to_string(*start) + " comes after the start " +
                    std::to_string(content.rows.back().start) + ": bins must be in time order");
      }
      seenInBin.clear();
    }
    GraphletCountRow read;
    if (const std::string problem = checkCode(fields[1], directed, seenInBin, read); !problem.empty()) {
      // Recognises the duplicate message by its ending, so rewording that message in checkCode
      // would silently lose the name of the bin here.
      return fail(at + problem + (problem.ends_with("a second time") ? " in the bin " + std::to_string(*start) : ""));
    }
    const std::optional<uint64_t> count = parseCount(fields[2]);
    if (!count) {
      return fail(at + "the count " + quotedExcerpt(fields[2]) + " is not a whole number from 0 to " +
                  std::to_string(std::numeric_limits<uint64_t>::max()));
    }
    content.rows.push_back(TimelineRow{*start, std::string(fields[1]), *count});
  }
  return content;
}

TimelineFileContent readTimelineFile(const std::string& fileName) {
  std::string text;
  if (!readWholeFile(fileName, text)) {
    TimelineFileContent content;
    content.error = unableToOpen(fileName);
    return content;
  }
  const std::optional<TimelineLimits> named = runLimitsFromTimelineFileName(fileName);
  // Without a readable name there is no width to check the starts against; the rows are then read
  // without that test and as undirected.
  return readTimelineText(std::move(text), fileName, named ? std::optional<int64_t>(named->binWidth) : std::nullopt,
                          named && named->limits.directed);
}

namespace {

// The limits in "<base>_d[D][c]<kind>_<k_max>_<n_max>_<delta_t>.txt", the name
// every run file of the counting programs has; with `more`, as many numbers
// as it holds follow delta_t (the bin width of a timeline file) and land in it.
std::optional<RunLimits> runLimitsFromRunFileName(const std::string& path, std::string_view kind,
                                                  std::vector<int64_t>* more = nullptr) {
  // The size of `more` is a request: with one slot the name must end in four numbers, as in
  // "..._3_3_300_60.txt".
  const std::size_t numberCount = 3 + (more == nullptr ? 0 : more->size());
  const std::size_t slash = path.find_last_of('/');
  // Folders are cut off first, so a directory that happens to contain the marker cannot be taken
  // for the base.
  const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  constexpr std::string_view kExtension = ".txt";
  if (name.size() < kExtension.size() || name.substr(name.size() - kExtension.size()) != kExtension) {
    return std::nullopt;
  }
  const std::string_view stem = name.substr(0, name.size() - kExtension.size());
  const std::string marker = std::string(kind) + "_";
  // The base may itself hold "_d<kind>_", so the marker is the last one that
  // is followed by exactly three numbers.
  for (std::size_t at = stem.rfind(marker); at != std::string_view::npos && at > 0;
       at = stem.rfind(marker, at - 1)) {
    // The mode letters between "_d" and the kind: D (directed), then c (causal).
    const auto endsWith = [&](std::string_view marker) {
      // Looks at the characters just before the kind. The length test comes first, since the
      // subtraction would otherwise wrap around.
      return at >= marker.size() && stem.substr(at - marker.size(), marker.size()) == marker;
    };
    std::size_t markerLength = 0;
    for (const std::string_view mode : {"_dDc", "_dD", "_dc", "_d"}) {
      if (endsWith(mode)) {
        markerLength = mode.size();
        break;
      }
    }
    // The kind stands here without a mode marker in front of it, for instance as part of the base,
    // so the search goes on to the left.
    if (markerLength == 0) continue;
    // Skips the two characters "_d". In "mail_dDccounts_3_4_300" the kind starts at 8 and the
    // marker "_dDc" is 4 long, so the mode is the 2 characters from 6, "Dc": directed and causal,
    // with base "mail" and the numbers 3, 4 and 300.
    const std::string_view mode = stem.substr(at - markerLength + 2, markerLength - 2);
    const bool causal = mode.find('c') != std::string_view::npos;
    const bool directed = mode.find('D') != std::string_view::npos;
    const std::vector<std::string_view> numbers = [&] {
      std::vector<std::string_view> parts;
      std::string_view rest = stem.substr(at + marker.size());
      for (std::size_t cut; (cut = rest.find('_')) != std::string_view::npos; rest = rest.substr(cut + 1)) {
        parts.push_back(rest.substr(0, cut));
      }
      // The rest after the last underscore is always added, so there is one part more than there
      // are underscores, and an empty part fails later as a number.
      parts.push_back(rest);
      return parts;
    }();
    if (numbers.size() != numberCount) continue;
    std::vector<int64_t> values;
    for (const std::string_view number : numbers) {
      const std::optional<int64_t> value = parseLimit(number);
      // Stopping early leaves `values` too short, which the size test after the loop turns into a
      // failed match.
      if (!value) break;
      values.push_back(*value);
    }
    if (values.size() != numberCount) continue;
    // Written only once the whole name has matched, so a rejected name leaves the caller's values
    // as they were. The extra numbers follow the three limits.
    if (more != nullptr) std::copy(values.begin() + 3, values.end(), more->begin());
    RunLimits limits;
    limits.base = std::string(stem.substr(0, at - markerLength));
    limits.k_max = values[0];
    limits.n_max = values[1];
    limits.delta_t = values[2];
    limits.causal = causal;
    limits.directed = directed;
    return limits;
  }
  return std::nullopt;
}

// "k_max 3, n_max 3, delta_t 300, all graphlets", in the page's words.
std::string limitsText(const RunLimits& limits) {
  // With both modes set, the text ends in "causal directed graphlets only"; with directed alone,
  // in "all directed graphlets".
  return "k_max " + std::to_string(limits.k_max) + ", n_max " + std::to_string(limits.n_max) + ", delta_t " +
         std::to_string(limits.delta_t) + ", " + (limits.causal ? "causal " : "all ") +
         (limits.directed ? "directed " : "") + (limits.causal ? "graphlets only" : "graphlets");
}

std::string notTheSignificanceFileOf(const std::string& significanceFileName, const std::string& countsFileName) {
  return "'" + significanceFileName + "' is not the significance file of '" + countsFileName + "': ";
}

}  // namespace

std::optional<RunLimits> runLimitsFromCountsFileName(const std::string& path) {
  // Both kinds of file go through readCountsFile, so either name is accepted, the exact counts
  // first.
  if (std::optional<RunLimits> limits = runLimitsFromRunFileName(path, "counts")) return limits;
  return runLimitsFromRunFileName(path, "estimates");
}

std::optional<RunLimits> runLimitsFromSignificanceFileName(const std::string& path) {
  return runLimitsFromRunFileName(path, "significance");
}

std::optional<TimelineLimits> runLimitsFromTimelineFileName(const std::string& path) {
  // One slot asks the parser for exactly one number after delta_t.
  std::vector<int64_t> width(1);
  std::optional<RunLimits> limits = runLimitsFromRunFileName(path, "timeline", &width);
  // A count by bins always has a positive width; another name is no timeline file's.
  if (!limits || width[0] < 1) return std::nullopt;
  return TimelineLimits{std::move(*limits), width[0]};
}

// Compares the three limits and both modes but not the base, so files of one run that were saved
// under different bases still fit.
std::string significanceNameMismatch(const std::string& countsFileName, const std::string& significanceFileName) {
  const std::optional<RunLimits> counted = runLimitsFromCountsFileName(countsFileName);
  const std::optional<RunLimits> compared = runLimitsFromSignificanceFileName(significanceFileName);
  // A renamed file has no limits to compare. That is not treated as a contradiction;
  // significanceCountsMismatch can still compare the rows.
  if (!counted || !compared) return "";
  if (counted->k_max == compared->k_max && counted->n_max == compared->n_max &&
      counted->delta_t == compared->delta_t && counted->causal == compared->causal &&
      counted->directed == compared->directed) {
    return "";
  }
  return notTheSignificanceFileOf(significanceFileName, countsFileName) + "its name says " + limitsText(*compared) +
         "; the counts file's says " + limitsText(*counted);
}

// Checks in both directions. Each code of the significance file must have the same count in the
// counts file, and each code counted at least once must appear in the significance file. The first
// difference is reported.
std::string significanceCountsMismatch(const std::string& countsFileName, const std::vector<GraphletCountRow>& counts,
                                       const std::string& significanceFileName,
                                       const std::vector<SignificanceRow>& significance) {
  // The keys are views of the codes in `counts`, so nothing is copied; they stay valid because the
  // rows outlive the call.
  std::map<std::string_view, uint64_t> counted;
  for (const GraphletCountRow& row : counts) counted.emplace(row.code, row.count);
  std::set<std::string_view> observed;
  const std::string start = notTheSignificanceFileOf(significanceFileName, countsFileName);
  for (const SignificanceRow& row : significance) {
    observed.insert(row.code);
    const auto found = counted.find(row.code);
    // A missing code counts as 0, so a code with observed count 0 fits a counts file that does not
    // list it.
    const uint64_t count = found == counted.end() ? 0 : found->second;
    if (count == row.observed) continue;
    const std::string gives =
        start + "it gives the code " + quotedExcerpt(row.code) + " the observed count " + std::to_string(row.observed);
    if (found == counted.end()) return gives + ", which the counts file lacks";
    return gives + ", the counts file the count " + std::to_string(count);
  }
  for (const GraphletCountRow& row : counts) {
    // A code counted 0 times may be missing from the significance file, the mirror image of the
    // rule above.
    if (row.count != 0 && !observed.contains(row.code)) {
      return start + "it lacks the code " + quotedExcerpt(row.code) + ", whose count in the counts file is " +
             std::to_string(row.count);
    }
  }
  return "";
}

// Compares the names first, if both can be read, because a difference in limits explains more than
// a difference in some count. Then the bins of each code must add up to its total count.
std::string timelineCountsMismatch(const std::string& countsFileName, const std::vector<GraphletCountRow>& counts,
                                   const std::string& timelineFileName, const std::vector<TimelineRow>& timeline) {
  const std::string start = "'" + timelineFileName + "' is not the timeline file of '" + countsFileName + "': ";
  const std::optional<RunLimits> counted = runLimitsFromCountsFileName(countsFileName);
  const std::optional<TimelineLimits> binned = runLimitsFromTimelineFileName(timelineFileName);
  if (counted && binned &&
      (counted->k_max != binned->limits.k_max || counted->n_max != binned->limits.n_max ||
       counted->delta_t != binned->limits.delta_t || counted->causal != binned->limits.causal ||
       counted->directed != binned->limits.directed)) {
    return start + "its name says " + limitsText(binned->limits) + "; the counts file's says " + limitsText(*counted);
  }
  std::map<std::string_view, WideCount> sums;
  // Summed in 128 bits, so that bins adding up past 2^64 show as a mismatch instead of wrapping to
  // a number that might fit.
  for (const TimelineRow& row : timeline) sums[row.code] += row.count;
  const auto graphlets = [](WideCount sum) { return groupedCount(sum) + (sum == 1 ? " graphlet" : " graphlets"); };
  for (const GraphletCountRow& row : counts) {
    const auto found = sums.find(row.code);
    const WideCount sum = found == sums.end() ? 0 : found->second;
    // Bins of 3, 4 and 5 fit a count of 12. A code without bins sums to 0 and fits a count of 0.
    if (sum == row.count) continue;
    return start + "its bins give the code " + quotedExcerpt(row.code) + " " + graphlets(sum) + ", the counts file " +
           groupedCount(row.count);
  }
  std::set<std::string_view> countedCodes;
  for (const GraphletCountRow& row : counts) countedCodes.insert(row.code);
  for (const auto& [code, sum] : sums) {
    // The other direction: a code that has graphlets in its bins must be known to the counts file,
    // while one whose bins are all 0 may be absent.
    if (sum != 0 && !countedCodes.contains(code)) {
      return start + "its bins give the code " + quotedExcerpt(code) + " " + graphlets(sum) +
             ", which the counts file lacks";
    }
  }
  return "";
}
