#pragma once

// The bytes of an input file, read in large blocks. A file whose first two
// bytes are 1f 8b is a gzip stream and is handed out decompressed (several
// gzip members one after another read as one text, as gzip -d gives them).
// A directory does not open.
//
// Where libdeflate is there, a compressed file whose text fits in
// `largestWholeText` bytes is decompressed whole when it opens, in one pass
// of libdeflate (twice zlib's speed: SFHH's 23 MB in 13 ms against 29), and
// its text is handed out from memory. Anything else is inflated by zlib as
// it is read, a block at a time: a larger text, a stream that is not a
// regular file, and a file libdeflate finds damaged, so that damage ends the
// text where zlib finds it.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace text {

class ByteSource {
 public:
  // 256 MiB: the text of about ten million events, held beside them while they load.
  static constexpr std::size_t kLargestWholeText = std::size_t{256} << 20;

  explicit ByteSource(const std::string& fileName, std::size_t largestWholeText = kLargestWholeText);
  ~ByteSource();
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  bool isOpen() const { return file_ != nullptr; }
  bool isCompressed() const { return compressed_; }
  // The whole text of a compressed file decompressed when it opened, or an
  // empty view; it lives as long as the source. Reading goes on after it.
  std::string_view wholeText() const { return {wholeText_.get(), wholeSize_}; }
  // The size of a plain file in bytes; 0 when it is compressed or unknown.
  std::size_t sizeHint() const;
  // Fills up to `capacity` bytes of `out`; returns how many, 0 at the end of
  // the text or after damage. A plain file is read in parts on up to
  // `threads` threads at once when `capacity` is large: one thread copying
  // from the page cache into fresh memory is slower than parsing on many.
  std::size_t read(char* out, std::size_t capacity, unsigned threads = 1);
  // True once a compressed stream turned out damaged or cut short: the text
  // handed out so far is all that could be read, and its last line may be cut.
  bool damaged() const { return damaged_; }

 private:
  struct Inflater;
  bool startInflater(const unsigned char* magic);
  bool decompressWhole(std::size_t fileSize, std::size_t largestWholeText);
  std::size_t readCompressed(char* out, std::size_t capacity);
  std::size_t readAt(char* out, std::size_t capacity, unsigned threads);

  std::FILE* file_ = nullptr;
  // A plain file that can seek is read with pread from this offset, in parts at once.
  bool positioned_ = false;
  std::size_t offset_ = 0;
  std::unique_ptr<Inflater> inflater_;
  bool compressed_ = false;
  std::unique_ptr<char[]> wholeText_;
  std::size_t wholeSize_ = 0;
  std::size_t wholeOffset_ = 0;  // the part of the whole text handed out by read
  bool damaged_ = false;
  // Bytes read to look for the gzip mark that a stream could not take back.
  char pending_[2] = {0, 0};
  std::size_t pendingSize_ = 0;
};

}  // namespace text
