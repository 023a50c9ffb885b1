#pragma once

// Straightforward models of what the programs do with each input file, written
// from the documented behaviour with plain strings and no shortcuts. The fuzz
// targets compare the product with them on every input. They share no code with
// the product.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "network/event.h"

namespace reference {

__extension__ typedef __int128 WideTime;

using Adjacency = std::map<int32_t, std::vector<std::pair<int64_t, int32_t>>>;

// split(): the items between separators; a trailing separator adds no item.
inline std::vector<std::string> splitItems(const std::string& text, char separator) {
  std::vector<std::string> items;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = text.find(separator, begin);
    if (end == std::string::npos) {
      items.push_back(text.substr(begin));
      break;
    }
    items.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return items;
}

// The lines of a text as std::getline hands them out: a final line feed does
// not start an empty line; a last line without one is a line.
inline std::vector<std::string> linesOf(const std::string& content) { return splitItems(content, '\n'); }

// A UTF-8 byte order mark at the very start of a file is not part of its text.
inline std::string withoutByteOrderMark(const std::string& content) {
  return content.rfind("\xEF\xBB\xBF", 0) == 0 ? content.substr(3) : content;
}

// isspace() in the C locale.
inline bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Tokens separated by runs of C white space.
inline std::vector<std::string> tokensOf(const std::string& content) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < content.size()) {
    while (i < content.size() && isSpace(content[i])) ++i;
    if (i == content.size()) break;
    std::size_t j = i;
    while (j < content.size() && !isSpace(content[j])) ++j;
    tokens.push_back(content.substr(i, j - i));
    i = j;
  }
  return tokens;
}

// The time field: strtoll, base 10, on the text up to its first NUL byte.
inline int64_t readTime(const std::string& field) {
  errno = 0;
  return std::strtoll(field.c_str(), nullptr, 10);
}

// A node id of the reduced program: the integer as strtoll reads it, held to
// the 32-bit range (atoi leaves values outside it undefined).
inline int32_t readNodeId(const std::string& token) {
  const int64_t value = readTime(token);
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

struct Network {
  std::map<std::string, int32_t> nodeIds;
  Adjacency adjacency;
  bool directed = false;
  std::string console;
  bool partial = false;  // an open or a format error was reported
  std::size_t formatErrorLine = 0;      // line (from 1) of its file where loading stopped; 0: none
  std::size_t firstOutOfOrderLine = 0;  // event list: first stored event earlier than the one before
};

class Builder {
 public:
  explicit Builder(Network& network) : network_(network) {}
  int32_t idOf(const std::string& label) {
    auto found = network_.nodeIds.find(label);
    if (found != network_.nodeIds.end()) return found->second;
    network_.nodeIds[label] = next_;
    return next_++;
  }
  // Returns false for a self loop, which is not stored.
  bool store(const std::string& label1, const std::string& label2, int64_t time) {
    const int32_t a = idOf(label1);
    const int32_t b = idOf(label2);
    if (a == b) {
      network_.console += "self loop is found. node-" + label1 + "\n";
      return false;
    }
    network_.adjacency[a].emplace_back(time, b);
    if (!network_.directed) network_.adjacency[b].emplace_back(time, a);
    return true;
  }

 private:
  Network& network_;
  int32_t next_ = 1;
};

// Cuts fields off the front of `line` at each occurrence of `delimiter`; returns
// their number and leaves the rest in `line`. An empty delimiter cuts nothing.
inline int cutFields(std::string& line, const std::string& delimiter, std::string& first,
                     std::string& second) {
  if (delimiter.empty()) return 0;
  int count = 0;
  for (std::size_t at = line.find(delimiter); at != std::string::npos; at = line.find(delimiter)) {
    if (count == 0) first = line.substr(0, at);
    if (count == 1) second = line.substr(0, at);
    line.erase(0, at + delimiter.size());
    ++count;
  }
  return count;
}

// The events of a full network as its event list holds them (before sorting).
inline std::vector<TEvent> eventsOf(const Network& network) {
  std::vector<TEvent> events;
  for (const auto& [node, list] : network.adjacency) {
    for (const auto& [time, other] : list) {
      if (!network.directed && node >= other) continue;
      events.push_back(TEvent{time, node, other});
    }
  }
  return events;
}

inline void summarize(Network& network) {
  network.console += "Network initialized: " + std::to_string(network.nodeIds.size()) +
                     " nodes and " + std::to_string(eventsOf(network).size()) + " events\n";
}

inline Network loadEventList(const std::string& content, const std::string& delimiter,
                             bool directed) {
  Network network;
  network.directed = directed;
  network.console = "Initializing temporal network...";
  Builder builder(network);
  std::size_t lineNumber = 0;
  std::optional<int64_t> previous;
  for (std::string line : linesOf(withoutByteOrderMark(content))) {
    ++lineNumber;
    std::string label1;
    std::string label2;
    if (cutFields(line, delimiter, label1, label2) != 2) {
      network.console += "ERROR: Incorrect file format\n";
      network.partial = true;
      network.formatErrorLine = lineNumber;
      return network;
    }
    const int64_t time = readTime(line);
    if (!builder.store(label1, label2, time)) continue;
    if (previous && time < *previous && network.firstOutOfOrderLine == 0) network.firstOutOfOrderLine = lineNumber;
    previous = time;
  }
  summarize(network);
  return network;
}

// One snapshot file of a series: its name and, when it can be opened, its content.
struct SnapshotFile {
  std::string name;
  std::optional<std::string> content;
};

inline Network loadSeries(const std::vector<SnapshotFile>& files, const std::string& delimiter,
                          bool directed) {
  Network network;
  network.directed = directed;
  network.console = "Initializing network from " + std::to_string(files.size()) + " snapshots...\n";
  Builder builder(network);
  int64_t snapshot = 0;
  for (const SnapshotFile& file : files) {
    if (!file.content) {
      network.console += "ERROR: Unable to open file '" + file.name + "'\n";
      network.partial = true;
      continue;
    }
    std::size_t lineNumber = 0;
    for (std::string line : linesOf(withoutByteOrderMark(*file.content))) {
      ++lineNumber;
      // A CR LF line end does not make the second label a different node.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::string label1;
      std::string unused;
      if (cutFields(line, delimiter, label1, unused) != 1) {
        network.console += "ERROR: Incorrect file format\n";
        network.partial = true;
        network.formatErrorLine = lineNumber;
        return network;
      }
      builder.store(label1, line, snapshot);
    }
    ++snapshot;
  }
  summarize(network);
  return network;
}

// Successors of e in a full network, pass by pass and pair by pair.
inline std::vector<TEvent> nextEvents(const Network& network, TEvent e, int64_t d, bool causal) {
  using Wide = WideTime;
  const int64_t t0 = e.time;
  std::vector<TEvent> result;
  for (int pass = 0; pass < 2; ++pass) {
    const int32_t x = pass == 0 ? e.node1 : e.node2;
    const int32_t y = pass == 0 ? e.node2 : e.node1;
    auto list = network.adjacency.find(x);
    if (list == network.adjacency.end()) continue;
    std::set<int32_t> blocked;
    for (const auto& [t, v] : list->second) {
      const bool inWindow = t > t0 && Wide{t} <= Wide{t0} + d;
      if (inWindow) {
        if (pass == 1 && !network.directed && v == e.node1) continue;
        if (causal && blocked.count(v) != 0) continue;
        result.push_back(TEvent{t, x, v});
      } else if (causal && v != y && Wide{t} > Wide{t0} - d && t <= t0) {
        blocked.insert(v);
      } else if (Wide{t} > Wide{t0} + d) {
        break;
      }
    }
  }
  return result;
}

// The reduced program's network: node1 -> (time, node2), nothing else.
struct LiteNetwork {
  Adjacency adjacency;
  std::string console;
  bool partial = false;
};

inline LiteNetwork loadLiteEventList(const std::string& content) {
  LiteNetwork network;
  const std::vector<std::string> tokens = tokensOf(withoutByteOrderMark(content));
  for (std::size_t i = 0; i + 3 <= tokens.size(); i += 3) {
    network.adjacency[readNodeId(tokens[i + 1])].emplace_back(readTime(tokens[i]),
                                                             readNodeId(tokens[i + 2]));
  }
  return network;
}

inline LiteNetwork loadLiteSeries(const std::vector<SnapshotFile>& files) {
  LiteNetwork network;
  int64_t snapshot = 0;
  for (const SnapshotFile& file : files) {
    if (!file.content) {
      network.console += "ERROR: Unable to open file '" + file.name + "'\n";
      network.partial = true;
      continue;
    }
    const std::vector<std::string> tokens = tokensOf(withoutByteOrderMark(*file.content));
    for (std::size_t i = 0; i + 2 <= tokens.size(); i += 2) {
      network.adjacency[readNodeId(tokens[i])].emplace_back(snapshot, readNodeId(tokens[i + 1]));
    }
    ++snapshot;
  }
  return network;
}

inline std::vector<TEvent> liteEvents(const LiteNetwork& network) {
  std::vector<TEvent> events;
  for (const auto& [node, list] : network.adjacency) {
    for (const auto& [time, other] : list) events.push_back(TEvent{time, node, other});
  }
  return events;
}

inline std::vector<TEvent> liteNextEvents(const LiteNetwork& network, TEvent e, int64_t d) {
  using Wide = WideTime;
  std::vector<TEvent> result;
  for (const int32_t x : {e.node1, e.node2}) {
    auto list = network.adjacency.find(x);
    if (list == network.adjacency.end()) continue;
    for (const auto& [t, v] : list->second) {
      if (t > e.time && Wide{t} <= Wide{e.time} + d) result.push_back(TEvent{t, x, v});
    }
  }
  return result;
}


// An orbit list: every line that carries a key (its text before the first tab,
// without trailing blanks, tabs and carriage returns) is one column; empty
// lines, with or without a carriage return, are skipped.
struct OrbitList {
  std::map<std::string, std::vector<std::size_t>> columnsOf;
  std::size_t columns = 0;
};

inline OrbitList readOrbitList(const std::string& content) {
  OrbitList list;
  for (std::string line : linesOf(withoutByteOrderMark(content))) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::string key = line.substr(0, line.find('\t'));
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t' || key.back() == '\r')) key.pop_back();
    list.columnsOf[key].push_back(list.columns++);
  }
  return list;
}

// The gdv file over an orbit list's content, from the orbit counts of a count
// ((node id, orbit key) -> count, every counted pair) and the node labels by
// id: per counted node, in id order, its label, a blank, and one count per
// column of the list, blank-separated (0 where the node never took the key).
// `mismatches` is the number of counted pairs whose key the list lacks: one
// console line each.
struct GdvFile {
  std::string text;
  std::size_t mismatches = 0;
};

inline GdvFile gdvFile(const std::map<std::pair<int32_t, std::string>, int64_t>& orbitCounts,
                       const std::map<int32_t, std::string>& labelOf, const std::string& listContent) {
  const OrbitList list = readOrbitList(listContent);
  std::map<int32_t, std::vector<int64_t>> vectors;
  GdvFile gdv;
  for (const auto& [entry, count] : orbitCounts) {
    std::vector<int64_t>& vector = vectors[entry.first];
    vector.resize(list.columns, 0);
    auto columns = list.columnsOf.find(entry.second);
    if (columns == list.columnsOf.end()) {
      ++gdv.mismatches;
      continue;
    }
    for (const std::size_t column : columns->second) vector[column] = count;
  }
  for (const auto& [node, vector] : vectors) {
    auto label = labelOf.find(node);
    if (label != labelOf.end()) gdv.text += label->second;
    gdv.text += ' ';
    for (std::size_t j = 0; j < vector.size(); ++j) {
      if (j > 0) gdv.text += ' ';
      gdv.text += std::to_string(vector[j]);
    }
    gdv.text += '\n';
  }
  return gdv;
}

// The graphlet vector file made from a graphlet list and a counts file, each
// given as its content or as missing.
inline std::string vectorFile(const std::optional<std::string>& listContent,
                              const std::optional<std::string>& countsContent) {
  std::vector<std::string> entries;
  if (listContent) {
    for (std::string line : linesOf(withoutByteOrderMark(*listContent))) {
      while (!line.empty() && (line.back() == ' ' || line.back() == '\n' || line.back() == '\r' ||
                               line.back() == '\t')) {
        line.pop_back();
      }
      entries.push_back(line);
    }
  }
  std::map<std::string, std::string> countText;
  if (countsContent) {
    for (const std::string& line : linesOf(*countsContent)) {
      const std::vector<std::string> tokens = tokensOf(line);
      countText[tokens.size() > 0 ? tokens[0] : std::string()] =
          tokens.size() > 1 ? tokens[1] : std::string();
    }
  }
  std::string out;
  for (const std::string& entry : entries) {
    auto found = countText.find(entry);
    out += found == countText.end() ? std::string("0") : found->second;
    out += '\n';
  }
  return out;
}

inline bool tripleLess(const TEvent& a, const TEvent& b) {
  return std::tie(a.time, a.node1, a.node2) < std::tie(b.time, b.node1, b.node2);
}

}  // namespace reference
