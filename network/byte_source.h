#pragma once

// The bytes of an input file, read in large blocks. A file whose first two
// bytes are 1f 8b is a gzip stream and is handed out decompressed (several
// gzip members one after another read as one text, as gzip -d gives them).
// A directory does not open.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace text {

class ByteSource {
 public:
  explicit ByteSource(const std::string& fileName);
  ~ByteSource();
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  bool isOpen() const { return file_ != nullptr; }
  bool isCompressed() const { return inflater_ != nullptr; }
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
  std::size_t readCompressed(char* out, std::size_t capacity);
  std::size_t readAt(char* out, std::size_t capacity, unsigned threads);

  std::FILE* file_ = nullptr;
  // A plain file that can seek is read with pread from this offset, in parts at once.
  bool positioned_ = false;
  std::size_t offset_ = 0;
  std::unique_ptr<Inflater> inflater_;
  bool damaged_ = false;
  // Bytes read to look for the gzip mark that a stream could not take back.
  char pending_[2] = {0, 0};
  std::size_t pendingSize_ = 0;
};

}  // namespace text
