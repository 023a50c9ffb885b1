#include "network/line_parser.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/thread_group.h"
#include "network/text_parsing.h"

namespace loading {

namespace {

// Eight bytes of text as one word, the first byte in the lowest place.
uint64_t wordAt(const char* p) {
  uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, p, 8);
  } else {
    for (std::size_t b = 0; b < 8; ++b) word |= uint64_t{static_cast<unsigned char>(p[b])} << (8 * b);
  }
  return word;
}

// Decimal digits read eight at a time: a line holds about twenty of them, and
// one by one they cost as much as finding the line's fields.
class DecimalDigits {
 public:
  // Text up to `readableEnd` may be read past a field's end (nullptr: none).
  explicit DecimalDigits(const char* readableEnd) : readableEnd_(readableEnd) {}

  // The value of the n digits at p (1 <= n <= 18), or false when a byte is not a digit.
  bool parse(const char* p, std::size_t n, uint64_t& value) const {
    if (n <= 16 && readableEnd_ != nullptr && readableEnd_ - p >= 8) {
      if (n <= 8) return padded(wordAt(p), n, value);
      uint64_t high = 0;
      uint64_t low = 0;
      if (!padded(wordAt(p), n - 8, high) || !padded(wordAt(p + n - 8), 8, low)) return false;
      value = high * 100'000'000 + low;
      return true;
    }
    value = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const auto digit = static_cast<unsigned char>(p[i] - '0');
      if (digit > 9) return false;
      value = value * 10 + digit;
    }
    return true;
  }

 private:
  static constexpr uint64_t kZeros = 0x3030303030303030ULL;  // "00000000"
  static constexpr uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0ULL;

  // The first n bytes of `word` as a number: shifted up behind leading zeros
  // to eight digits, checked to be digits, then folded pairwise.
  static bool padded(uint64_t word, std::size_t n, uint64_t& value) {
    if (n < 8) word = word << (8 * (8 - n)) | kZeros >> (8 * n);
    if ((word & kHighNibbles) != kZeros || ((word + 0x0606060606060606ULL) & kHighNibbles) != kZeros) return false;
    uint64_t v = word - kZeros;
    v = v * 10 + (v >> 8);
    v = ((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32)) +
         ((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32))) >> 32;
    value = v;
    return true;
  }

  const char* readableEnd_;
};

// The time field: plain digits take the short road, anything else the C
// library's rules.
int64_t parseTime(std::string_view field, const DecimalDigits& digits) {
  uint64_t value = 0;
  if (!field.empty() && field.size() <= 18 && digits.parse(field.data(), field.size(), value)) {
    return static_cast<int64_t>(value);
  }
  return text::parseLongLong(field);
}

constexpr uint32_t kNotKnown = UINT32_MAX;
constexpr uint32_t kNoValue = UINT32_MAX;

// The value of a label written as a plain decimal number, 1 to 9 digits
// without a leading zero (so that "7" and "07" stay different labels), or
// kNoValue.
uint32_t plainDecimalValue(std::string_view label, const DecimalDigits& digits) {
  if (label.empty() || label.size() > 9 || (label[0] == '0' && label.size() > 1)) return kNoValue;
  uint64_t value = 0;
  return digits.parse(label.data(), label.size(), value) ? static_cast<uint32_t>(value) : kNoValue;
}

// The number of a label already in the piece, found by its value, or kNotKnown.
uint32_t knownNumber(const ParsedPiece& piece, uint32_t value) {
  return value < piece.numberOfValue.size() && piece.numberOfValue[value] != 0 ? piece.numberOfValue[value] - 1
                                                                                : kNotKnown;
}

// The number of a label, numbering it next when it is new to the piece.
uint32_t numberOf(ParsedPiece& piece, std::string_view label, uint64_t hash, uint32_t value) {
  bool inserted = false;
  const uint32_t number = piece.labels.findOrInsert(label, hash, inserted);
  if (value != kNoValue) {
    // Values spread far beyond the number of labels stay with the hash table:
    // the array holds at most a few dozen bytes per label.
    const std::size_t limit = std::max<std::size_t>(std::size_t{1} << 16, 16 * piece.labels.size());
    if (value < limit) {
      if (value >= piece.numberOfValue.size()) piece.numberOfValue.resize(std::bit_ceil(std::size_t{value} + 1), 0);
      piece.numberOfValue[value] = number + 1;
    }
  }
  return number;
}

// Lines are looked up a few lines behind their parsing: the array entries or
// table slots of a line's labels are fetched into the cache when it is
// parsed, and the labels are looked up, in line order, when the queue is full.
class LineQueue {
 public:
  LineQueue(ParsedPiece& piece, const DecimalDigits& digits) : piece_(piece), digits_(digits) {}
  ~LineQueue() { flush(); }
  LineQueue(const LineQueue&) = delete;
  LineQueue& operator=(const LineQueue&) = delete;

  void add(std::string_view label1, std::string_view label2, int64_t time) {
    if (size_ == kLines) {
      store(lines_[first_]);
      first_ = (first_ + 1) % kLines;
      --size_;
    }
    Line& line = lines_[(first_ + size_) % kLines];
    line.time = time;
    // The array entry or the table slot of each label is fetched into the
    // cache now, and read when the line's turn comes.
    prepare(label1, line.ends[0]);
    prepare(label2, line.ends[1]);
    ++size_;
  }

  void flush() {
    for (; size_ > 0; --size_, first_ = (first_ + 1) % kLines) store(lines_[first_]);
  }

 private:
  static constexpr std::size_t kLines = 16;
  struct End {
    std::string_view label;
    uint32_t value;  // or kNoValue
    bool hashed;     // looked up in the table: a label without a value, or one past the array
    uint64_t hash;   // when hashed
  };
  struct Line {
    End ends[2];
    int64_t time;
  };

  void prepare(std::string_view label, End& end) {
    end.label = label;
    end.value = plainDecimalValue(label, digits_);
    end.hashed = end.value >= piece_.numberOfValue.size();  // kNoValue is past every array
    if (!end.hashed) {
      __builtin_prefetch(&piece_.numberOfValue[end.value]);
    } else {
      end.hash = labels::hashLabel(label);
      piece_.labels.prefetch(end.hash);
    }
  }

  // A label first seen earlier in the queue is known by the time its turn comes.
  uint32_t number(const End& end) {
    if (!end.hashed) {
      const uint32_t known = knownNumber(piece_, end.value);
      if (known != kNotKnown) return known;
    }
    return numberOf(piece_, end.label, end.hashed ? end.hash : labels::hashLabel(end.label), end.value);
  }

  void store(const Line& line) {
    // In line order, node1 before node2: new labels are numbered in order of first appearance.
    const uint32_t number1 = number(line.ends[0]);
    const uint32_t number2 = number(line.ends[1]);
    if (number1 == number2) {
      piece_.selfLoops.push_back(number1);
    } else {
      if (piece_.events.empty()) {
        piece_.firstEventLine = piece_.lines;
      } else if (line.time < piece_.events.back().time && piece_.firstDisorderLine == kNoLine) {
        piece_.firstDisorderLine = piece_.lines;
      }
      piece_.events.push_back(TEvent{line.time, static_cast<int32_t>(number1), static_cast<int32_t>(number2)});
    }
    ++piece_.lines;
  }

  ParsedPiece& piece_;
  const DecimalDigits& digits_;
  Line lines_[kLines];
  std::size_t first_ = 0;
  std::size_t size_ = 0;
};

// Finds the line feeds and delimiter bytes of a text in order, marking 64
// bytes at a time in a bit mask: a line has a few of them, and finding each
// one by its own search costs more than the whole window once.
class SpecialBytes {
 public:
  SpecialBytes(char delimiter, const char* begin, const char* end)
      : delimiter_(delimiter), window_(begin), end_(end), marks_(marksAt(begin)) {}

  // The first line feed or delimiter at or after `p`, or the end of the text.
  // Each call's `p` is at most one past what the call before returned.
  const char* next(const char* p) {
    for (;;) {
      // `p` may lie before the window: the window before it held nothing after `p`.
      const std::ptrdiff_t offset = p - window_;
      const uint64_t ahead = offset <= 0                                       ? marks_
                             : offset < static_cast<std::ptrdiff_t>(kWindow) ? marks_ & (~uint64_t{0} << offset)
                                                                             : 0;
      if (ahead != 0) return window_ + std::countr_zero(ahead);
      if (end_ - window_ <= static_cast<std::ptrdiff_t>(kWindow)) return end_;
      window_ += kWindow;
      marks_ = marksAt(window_);
    }
  }

 private:
  static constexpr std::size_t kWindow = 64;

  // Bit i set: byte window + i is special. Bytes past the end are not.
  uint64_t marksAt(const char* window) const {
    const auto left = static_cast<std::size_t>(end_ - window);
    if (left >= kWindow) return marksOfWhole(window);
    char copy[kWindow] = {};
    std::memcpy(copy, window, left);
    const uint64_t inText = left == 0 ? 0 : ~uint64_t{0} >> (kWindow - left);
    return marksOfWhole(copy) & inText;
  }

  uint64_t marksOfWhole(const char* window) const {
#if defined(__SSE2__)
    const __m128i lineFeeds = _mm_set1_epi8('\n');
    const __m128i delimiters = _mm_set1_epi8(delimiter_);
    uint64_t marks = 0;
    for (std::size_t i = 0; i < kWindow; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + i));
      const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, lineFeeds), _mm_cmpeq_epi8(bytes, delimiters));
      marks |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(hits))} << i;
    }
    return marks;
#else
    // Eight bytes at a time: the high bit of each byte equal to the pattern,
    // then those eight bits packed in byte order.
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    auto equalBytes = [](uint64_t word, uint64_t pattern) {
      const uint64_t x = word ^ pattern;
      return ~(((x & kLow7) + kLow7) | x | kLow7);
    };
    uint64_t marks = 0;
    for (std::size_t i = 0; i < kWindow; i += 8) {
      const uint64_t word = wordAt(window + i);
      const uint64_t high =
          equalBytes(word, kOnes * '\n') | equalBytes(word, kOnes * static_cast<unsigned char>(delimiter_));
      marks |= (((high >> 7) * 0x0102040810204080ULL) >> 56) << i;
    }
    return marks;
#endif
  }

  char delimiter_;
  const char* window_;
  const char* end_;
  uint64_t marks_;
};

}  // namespace

void addEvent(ParsedPiece& piece, std::string_view label1, std::string_view label2, int64_t time) {
  const DecimalDigits digits(nullptr);
  LineQueue(piece, digits).add(label1, label2, time);
}

void parsePiece(std::string_view text, const LineFormat& format, ParsedPiece& piece) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const std::size_t wanted = format.snapshot ? 1 : 2;
  auto markBad = [&](const char* lineBegin, const char* lineEnd, std::size_t delimiters) {
    piece.badLine = true;
    piece.badLineText = std::string_view(lineBegin, static_cast<std::size_t>(lineEnd - lineBegin));
    piece.badLineDelimiters = delimiters;
  };
  auto lineEndOf = [&](const char* q) {
    const void* newline = std::memchr(q, '\n', static_cast<std::size_t>(end - q));
    return newline != nullptr ? static_cast<const char*>(newline) : end;
  };
  // A snapshot line's second label is the rest of the line: a CR LF line end
  // must not become part of it.
  auto contentEnd = [&](const char* lineBegin, const char* lineEnd) {
    return format.snapshot && lineEnd > lineBegin && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
  };
  // Lines before a bad one are stored when the queue goes.
  const DecimalDigits digits(end);
  LineQueue queue(piece, digits);
  if (format.delimiter.size() == 1) {
    // One pass over each line finds its end and its delimiters. The general
    // loop below gives the same lines, but its search for the line end and
    // then for each field parses a tab-separated file about an eighth slower.
    SpecialBytes special(format.delimiter[0], p, end);
    while (p < end) {
      const char* at[3] = {nullptr, nullptr, nullptr};
      std::size_t found = 0;
      const char* q = p;
      for (;; ++q) {
        q = special.next(q);
        if (q == end || *q == '\n') break;
        if (found < 3) at[found] = q;
        ++found;
      }
      const char* lineEnd = contentEnd(p, q);
      // A delimiter that is the stripped carriage return itself does not count.
      if (lineEnd != q && found > 0 && found <= 3 && at[found - 1] == lineEnd) --found;
      if (found != wanted) {
        markBad(p, lineEnd, found);
        return;
      }
      const std::string_view label1(p, static_cast<std::size_t>(at[0] - p));
      if (format.snapshot) {
        queue.add(label1, std::string_view(at[0] + 1, static_cast<std::size_t>(lineEnd - at[0] - 1)),
                  format.snapshotTime);
      } else {
        queue.add(label1, std::string_view(at[0] + 1, static_cast<std::size_t>(at[1] - at[0] - 1)),
                  parseTime(std::string_view(at[1] + 1, static_cast<std::size_t>(lineEnd - at[1] - 1)), digits));
      }
      p = q < end ? q + 1 : end;
    }
    return;
  }
  // An empty delimiter cuts no line: the first line is already wrong.
  while (p < end) {
    const char* newline = lineEndOf(p);
    const char* lineEnd = contentEnd(p, newline);
    std::string_view rest(p, static_cast<std::size_t>(lineEnd - p));
    std::string_view first;
    std::string_view second;
    const std::size_t found = text::cutFields(rest, format.delimiter, first, second);
    if (found != wanted) {
      markBad(p, lineEnd, found);
      return;
    }
    if (format.snapshot) {
      queue.add(first, rest, format.snapshotTime);
    } else {
      queue.add(first, second, parseTime(rest, digits));
    }
    p = newline < end ? newline + 1 : end;
  }
}

std::string selfLoopNotice(std::string_view label) {
  std::string notice(evtmotif::kSelfLoopNotice);
  notice += label;
  notice += '\n';
  return notice;
}

std::string networkSummary(std::size_t nodes, std::size_t events) {
  return "Network initialized: " + std::to_string(nodes) + " nodes and " + std::to_string(events) + " events\n";
}

NodeNumbering::NodeNumbering(unsigned threads)
    : threads_(std::max(1u, threads)), groups_(std::min(threads_, kShards)), shards_(kShards), idsOf_(kShards) {}

void NodeNumbering::number(const std::vector<ParsedPiece>& pieces, std::size_t pieceCount) {
  if (work_.size() < pieceCount) work_.resize(pieceCount);
  std::vector<PieceWork>& work = work_;
  auto groupOf = [&](uint64_t hash) { return shardOf(hash) % groups_; };
  // The labels of one piece (a small input) are numbered on this thread alone.
  const unsigned threads = pieceCount > 1 ? threads_ : 1u;

  // Each piece's new labels sorted by group, in order of first appearance within a group.
  std::vector<uint32_t> firstNewOf(pieceCount);
  parallel::forEachTask(pieceCount, threads, [&](std::size_t p) {
    const labels::LabelIndex& local = pieces[p].labels;
    PieceWork& w = work[p];
    // The labels numbered before are the piece's numbers below the ids it holds.
    const uint32_t first = firstNewOf[p] = static_cast<uint32_t>(w.id.size());
    const auto labelCount = static_cast<uint32_t>(local.size());
    w.groupBegin.assign(groups_ + 1, 0);
    for (uint32_t l = first; l < labelCount; ++l) ++w.groupBegin[groupOf(local.hashOf(l)) + 1];
    for (unsigned g = 0; g < groups_; ++g) w.groupBegin[g + 1] += w.groupBegin[g];
    std::vector<uint32_t> cursor(w.groupBegin.begin(), w.groupBegin.end() - 1);
    w.byGroup.resize(labelCount - first);
    for (uint32_t l = first; l < labelCount; ++l) w.byGroup[cursor[groupOf(local.hashOf(l))]++] = l;
    w.place.resize(labelCount - first);
    w.isNew.assign(labelCount - first, 0);
    w.id.resize(labelCount);
  });

  // Each group looks up its labels, pieces in order, so a label is new in
  // exactly the piece of its first appearance.
  std::vector<std::size_t> sizeBefore(kShards);
  for (unsigned s = 0; s < kShards; ++s) sizeBefore[s] = shards_[s].size();
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> newOrigin(kShards);  // (piece, label) per new entry
  parallel::forEachTask(groups_, threads, [&](std::size_t g) {
    for (std::size_t p = 0; p < pieceCount; ++p) {
      const labels::LabelIndex& local = pieces[p].labels;
      PieceWork& w = work[p];
      for (uint32_t k = w.groupBegin[g]; k < w.groupBegin[g + 1]; ++k) {
        const uint32_t l = w.byGroup[k];
        const uint64_t hash = local.hashOf(l);
        const unsigned s = shardOf(hash);
        bool inserted = false;
        w.place[l - firstNewOf[p]] = shards_[s].findOrInsert(local.labelOf(l), hash, inserted);
        if (inserted) {
          w.isNew[l - firstNewOf[p]] = 1;
          newOrigin[s].emplace_back(static_cast<uint32_t>(p), l);
        }
      }
    }
  });

  // Labels new to all take ids in piece order, and within a piece in order of first appearance.
  std::vector<int32_t> newInPiece(pieceCount, 0);
  parallel::forEachTask(pieceCount, threads, [&](std::size_t p) {
    PieceWork& w = work[p];
    int32_t rank = 0;
    for (std::size_t j = 0; j < w.isNew.size(); ++j) {
      if (w.isNew[j] != 0) w.id[firstNewOf[p] + j] = rank++;
    }
    newInPiece[p] = rank;
  });
  std::vector<int32_t> firstNewId(pieceCount, 0);
  for (std::size_t p = 0; p < pieceCount; ++p) {
    firstNewId[p] = nextId_;
    nextId_ += newInPiece[p];
  }
  parallel::forEachTask(groups_, threads, [&](std::size_t g) {
    for (std::size_t s = g; s < kShards; s += groups_) {
      idsOf_[s].resize(shards_[s].size());
      for (std::size_t j = 0; j < newOrigin[s].size(); ++j) {
        const auto [p, l] = newOrigin[s][j];
        idsOf_[s][sizeBefore[s] + j] = firstNewId[p] + work[p].id[l];
      }
    }
  });

  parallel::forEachTask(pieceCount, threads, [&](std::size_t p) {
    const labels::LabelIndex& local = pieces[p].labels;
    PieceWork& w = work[p];
    for (uint32_t l = firstNewOf[p]; l < w.id.size(); ++l) {
      w.id[l] = idsOf_[shardOf(local.hashOf(l))][w.place[l - firstNewOf[p]]];
    }
  });
}

std::map<std::string, int32_t, std::less<>> NodeNumbering::labelMap() const {
  std::vector<std::pair<std::string_view, int32_t>> all;
  all.reserve(size());
  for (unsigned s = 0; s < kShards; ++s) {
    for (uint32_t k = 0; k < shards_[s].size(); ++k) all.emplace_back(shards_[s].labelOf(k), idsOf_[s][k]);
  }
  std::sort(all.begin(), all.end());
  std::map<std::string, int32_t, std::less<>> map;
  for (const auto& [label, id] : all) map.emplace_hint(map.end(), std::string(label), id);
  return map;
}

LineBatches::LineBatches(text::ByteSource& source, std::size_t batchSize, unsigned threads)
    : source_(source), threads_(threads), whole_(source.wholeText()) {
  // A small file needs no more room than itself (and one byte to see its end).
  capacity_ = std::max<std::size_t>(1, batchSize);
  if (source.sizeHint() > 0) capacity_ = std::min(capacity_, source.sizeHint() + 1);
  // A text the source holds whole is handed out where it lies.
  if (whole_.data() == nullptr) buffer_.reset(new char[capacity_]);
}

bool LineBatches::nextOfWhole(std::string_view& batch) {
  if (atStart_ && whole_.starts_with(text::kByteOrderMark)) whole_.remove_prefix(text::kByteOrderMark.size());
  atStart_ = false;
  if (whole_.empty()) return false;
  // As from a buffer of the batch size: up to the last line end in it, or
  // past the end of a line longer than the buffer.
  std::size_t length = whole_.size();
  if (capacity_ < whole_.size()) {
    const void* newline = memrchr(whole_.data(), '\n', capacity_);
    if (newline == nullptr) newline = std::memchr(whole_.data() + capacity_, '\n', whole_.size() - capacity_);
    if (newline != nullptr) length = static_cast<std::size_t>(static_cast<const char*>(newline) - whole_.data()) + 1;
  }
  batch = whole_.substr(0, length);
  whole_.remove_prefix(length);
  return true;
}

bool LineBatches::next(std::string_view& batch) {
  if (whole_.data() != nullptr) return nextOfWhole(batch);
  if (ended_) return false;
  const std::size_t carried = carryEnd_ - carryBegin_;
  if (carried > 0 && carryBegin_ > 0) std::memmove(buffer_.get(), buffer_.get() + carryBegin_, carried);
  carryBegin_ = carryEnd_ = 0;
  std::size_t filled = carried;
  std::size_t skip = 0;
  for (;;) {
    bool atEnd = false;
    while (filled < capacity_) {
      const std::size_t got = source_.read(buffer_.get() + filled, capacity_ - filled, threads_);
      if (got == 0) {
        atEnd = true;
        break;
      }
      filled += got;
    }
    // The mark is looked for once, when the first batch is handed out: by
    // then it is all in, or the text does not start with it.
    auto skipMark = [&] {
      if (!atStart_) return;
      atStart_ = false;
      if (std::string_view(buffer_.get(), filled).starts_with(text::kByteOrderMark)) skip = text::kByteOrderMark.size();
    };
    if (atEnd) {
      skipMark();
      ended_ = true;
      std::size_t length = filled;
      if (source_.damaged()) {
        // The line that damage cut short is not handed out.
        const void* last = filled == 0 ? nullptr : memrchr(buffer_.get(), '\n', filled);
        length = last == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(last) - buffer_.get()) + 1;
      }
      if (length <= skip) return false;
      batch = std::string_view(buffer_.get() + skip, length - skip);
      return true;
    }
    const void* last = memrchr(buffer_.get(), '\n', filled);
    if (last != nullptr) {
      skipMark();
      const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(last) - buffer_.get()) + 1;
      batch = std::string_view(buffer_.get() + skip, length - skip);
      carryBegin_ = length;
      carryEnd_ = filled;
      return true;
    }
    // One line fills the whole buffer.
    std::unique_ptr<char[]> bigger(new char[2 * capacity_]);
    std::memcpy(bigger.get(), buffer_.get(), filled);
    buffer_ = std::move(bigger);
    capacity_ *= 2;
  }
}

std::vector<std::string_view> cutAtLineEnds(std::string_view text, std::size_t pieces) {
  std::vector<std::string_view> cut;
  pieces = std::max<std::size_t>(1, pieces);
  std::size_t begin = 0;
  for (std::size_t p = 1; p <= pieces && begin < text.size(); ++p) {
    std::size_t end = text.size();
    if (p < pieces) {
      const std::size_t target = std::max(begin, text.size() * p / pieces);
      const void* newline = std::memchr(text.data() + target, '\n', text.size() - target);
      if (newline != nullptr) end = static_cast<std::size_t>(static_cast<const char*>(newline) - text.data()) + 1;
    }
    cut.push_back(text.substr(begin, end - begin));
    begin = end;
  }
  return cut;
}

namespace {

// Parsing on more threads than the machine runs at once gains nothing and
// costs a batch of text each.
unsigned parsingThreads(unsigned wanted) {
  const unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp(wanted, 1u, cpus);
}

}  // namespace

EventLoader::EventLoader(const evtmotif::MessageSink& messages, unsigned threads, PieceSizes sizes)
    : messages_(messages), threads_(parsingThreads(threads)), sizes_(sizes), numbering_(threads_) {}

bool EventLoader::loadLines(text::ByteSource& source, const LineFormat& format) {
  LineBatches batches(source, sizes_.batchBytesPerThread * threads_, threads_);
  linesBefore_ = 0;
  std::string_view batch;
  bool first = true;
  while (batches.next(batch)) {
    const std::size_t pieceCount =
        std::min<std::size_t>(threads_, std::max<std::size_t>(1, batch.size() / std::max<std::size_t>(1, sizes_.smallestPiece)));
    const std::vector<std::string_view> texts = cutAtLineEnds(batch, pieceCount);
    if (pieces_.size() < texts.size()) pieces_.resize(texts.size());
    parallel::forEachTask(texts.size(), threads_, [&](std::size_t p) {
      pieces_[p].clear();
      // Room for every line of a fresh piece: growing the events as they
      // come costs a copy and fresh pages each time, and on many threads at
      // once those serialise in the kernel (SFHH's 40 MB on 15 threads: 9.5 ms
      // of parsing, 5.5 ms with room made first). A piece of a later batch
      // has the room of the first.
      if (pieces_[p].events.capacity() == 0) {
        pieces_[p].events.reserve(static_cast<std::size_t>(std::count(texts[p].begin(), texts[p].end(), '\n')) + 1);
      }
      parsePiece(texts[p], format, pieces_[p]);
    });
    if (first) reserveFor(source, batch.size(), texts.size());
    first = false;
    if (!take(texts.size())) return false;
  }
  return !source.damaged();
}

void EventLoader::addEvent(std::string_view label1, std::string_view label2, int64_t time) {
  if (pieces_.empty()) pieces_.resize(1);
  loading::addEvent(pieces_[0], label1, label2, time);
}

void EventLoader::flushAdded() {
  if (pieces_.empty()) return;
  take(1);
  pieces_[0].clear();
}

bool EventLoader::take(std::size_t count) {
  std::size_t taken = 0;
  while (taken < count && !pieces_[taken].badLine) ++taken;
  const bool complete = taken == count;
  if (!complete) ++taken;  // the bad line's piece keeps the lines before it
  numbering_.number(pieces_, taken);
  // The pieces' events go to their places in the list at once, with node ids.
  std::vector<std::size_t> placeOf(taken + 1, loaded_.size());
  for (std::size_t p = 0; p < taken; ++p) placeOf[p + 1] = placeOf[p] + pieces_[p].events.size();
  parallel::resizeTouchingPages(loaded_, placeOf[taken], threads_);
  parallel::forEachTask(taken, threads_, [&](std::size_t p) {
    const std::vector<int32_t>& id = numbering_.idsOf(p);
    TEvent* out = loaded_.data() + placeOf[p];
    for (const TEvent& e : pieces_[p].events) {
      *out++ = TEvent{e.time, id[static_cast<std::size_t>(e.node1)], id[static_cast<std::size_t>(e.node2)]};
    }
  });
  for (std::size_t p = 0; p < taken; ++p) {
    const ParsedPiece& piece = pieces_[p];
    for (const uint32_t label : piece.selfLoops) messages_(selfLoopNotice(piece.labels.labelOf(label)));
    if (!piece.events.empty()) {
      if (firstOutOfOrderLine_ == 0) {
        if (storedAny_ && piece.events.front().time < previousTime_) {
          firstOutOfOrderLine_ = linesBefore_ + piece.firstEventLine + 1;
        } else if (piece.firstDisorderLine != kNoLine) {
          firstOutOfOrderLine_ = linesBefore_ + piece.firstDisorderLine + 1;
        }
      }
      previousTime_ = piece.events.back().time;
      storedAny_ = true;
    }
    linesBefore_ += piece.lines;
    if (piece.badLine) {
      badLine_ = BadLine{linesBefore_ + 1, std::string(piece.badLineText), piece.badLineDelimiters};
    }
  }
  return complete;
}

std::vector<TEvent> EventLoader::takeEvents() {
  pieces_.clear();
  return std::move(loaded_);
}

// Room for all the events of a plain file, judged by its first batch, so
// that the list grows without copies.
void EventLoader::reserveFor(const text::ByteSource& source, std::size_t batchBytes, std::size_t pieceCount) {
  std::size_t events = 0;
  for (std::size_t p = 0; p < pieceCount; ++p) events += pieces_[p].events.size();
  const std::size_t fileBytes = source.sizeHint();
  if (fileBytes <= batchBytes || batchBytes == 0) return;
  const double perByte = static_cast<double>(events) / static_cast<double>(batchBytes);
  const auto expected = static_cast<std::size_t>(perByte * static_cast<double>(fileBytes) * 1.02) + 1024;
  if (expected <= loaded_.capacity()) return;
  std::vector<TEvent> room;
  room.reserve(loaded_.size() + expected);
  room.insert(room.end(), loaded_.begin(), loaded_.end());
  loaded_.swap(room);
}

}  // namespace loading
