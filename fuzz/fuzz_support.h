#pragma once

// Helpers shared by the fuzz targets: a scratch directory of the process's own
// (loaders read files, so every input is written to a file first), console
// capture, and a check that reports and aborts so that libFuzzer keeps the input.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzing {

// A directory under the temporary directory ($TMPDIR, else /tmp) that belongs
// to this process; it is removed when the process exits normally.
inline const std::string& scratchDir() {
  static const std::string* dir = [] {
    auto* path = new std::string(
        (std::filesystem::temp_directory_path() / ("evtmotif-fuzz-" + std::to_string(::getpid())))
            .string());
    std::filesystem::create_directories(*path);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*dir, ignored);
    });
    return path;
  }();
  return *dir;
}

inline std::string scratchFile(const std::string& name) { return scratchDir() + "/" + name; }

inline void writeFile(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) {
    std::fprintf(stderr, "fuzz harness: cannot write %s\n", path.c_str());
    std::abort();
  }
}

inline void removeFile(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Collects what is written to std::cout while it lives.
class ConsoleCapture {
 public:
  ConsoleCapture() : saved_(std::cout.rdbuf(buffer_.rdbuf())) {}
  ~ConsoleCapture() { std::cout.rdbuf(saved_); }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
  std::string text() const { return buffer_.str(); }

 private:
  std::ostringstream buffer_;
  std::streambuf* saved_;
};

// Printable form of a byte string: escapes for control bytes and bytes >= 0x7f.
inline std::string escaped(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (u < 0x20 || u >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

// Takes settings bytes off the front of a fuzz input; the rest is file content.
class InputBytes {
 public:
  InputBytes(const uint8_t* data, std::size_t size)
      : bytes_(reinterpret_cast<const char*>(data), size) {}
  // The next byte, or 0 when none is left.
  uint8_t next() {
    if (bytes_.empty()) return 0;
    const auto byte = static_cast<uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return byte;
  }
  // A field delimiter: a length code byte (0 gives the empty delimiter, then
  // mostly one byte, sometimes two or three) followed by the delimiter's bytes.
  std::string delimiter() {
    static constexpr std::size_t kLengthOfCode[8] = {0, 1, 1, 1, 1, 2, 2, 3};
    const std::size_t length = kLengthOfCode[next() % 8];
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(next());
    return text;
  }
  std::string rest() const { return std::string(bytes_); }

 private:
  std::string_view bytes_;
};

// Cuts `content` into `count` file contents at the byte 0xFF: each of the first
// count - 1 parts ends at the next 0xFF, the last part takes everything left.
// Missing parts are empty.
inline std::vector<std::string> splitParts(const std::string& content, std::size_t count) {
  std::vector<std::string> parts;
  std::size_t begin = 0;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    const std::size_t end = begin < content.size() ? content.find('\xff', begin) : std::string::npos;
    if (end == std::string::npos) {
      parts.push_back(begin < content.size() ? content.substr(begin) : std::string());
      begin = content.size();
    } else {
      parts.push_back(content.substr(begin, end - begin));
      begin = end + 1;
    }
  }
  parts.push_back(begin < content.size() ? content.substr(begin) : std::string());
  return parts;
}

template <typename Event>
std::string eventText(const Event& e) {
  return "(" + std::to_string(e.time) + ", " + std::to_string(e.node1) + ", " +
         std::to_string(e.node2) + ")";
}

template <typename Events>
std::string eventsText(const Events& events) {
  std::string text;
  for (const auto& e : events) text += eventText(e) + " ";
  return text;
}

// Per-node lists (node -> (time, other) pairs), one node per line.
template <typename Adjacency>
std::string adjacencyText(const Adjacency& adjacency) {
  std::string text;
  for (const auto& [node, list] : adjacency) {
    text += std::to_string(node) + ":";
    for (const auto& [time, other] : list) {
      text += " (" + std::to_string(time) + "," + std::to_string(other) + ")";
    }
    text += "\n";
  }
  return text;
}

[[noreturn]] inline void fail(const char* where, int line, const char* what, const std::string& detail) {
  std::fprintf(stderr, "\n%s:%d: check failed: %s\n%s\n", where, line, what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzzing

// Aborts with `detail` (a std::string expression, evaluated only on failure).
#define FUZZ_CHECK(condition, detail)                                     \
  do {                                                                    \
    if (!(condition)) fuzzing::fail(__FILE__, __LINE__, #condition, (detail)); \
  } while (false)
