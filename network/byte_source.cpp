#include "network/byte_source.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#if EVTMOTIF_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <vector>

#include "network/huge_pages.h"
#include "platform/thread_group.h"

namespace text {

struct ByteSource::Inflater {
  z_stream stream{};
  std::vector<unsigned char> input = std::vector<unsigned char>(std::size_t{1} << 18);
  bool memberEnded = false;  // the last gzip member is complete
  bool finished = false;
};

ByteSource::ByteSource(const std::string& fileName, std::size_t largestWholeText)
    : file_(std::fopen(fileName.c_str(), "rb")) {
  if (file_ == nullptr) return;
  // A directory opens but holds no text: it is refused like a missing file.
  struct stat status {};
  if (::fstat(::fileno(file_), &status) == 0 && S_ISDIR(status.st_mode)) {
    std::fclose(file_);
    file_ = nullptr;
    return;
  }
  unsigned char magic[2] = {0, 0};
  const std::size_t got = std::fread(magic, 1, 2, file_);
  if (got == 2 && magic[0] == 0x1f && magic[1] == 0x8b) {
    compressed_ = true;
    if (S_ISREG(status.st_mode) && decompressWhole(static_cast<std::size_t>(status.st_size), largestWholeText)) return;
    if (!startInflater(magic)) damaged_ = true;
    return;
  }
  // Plain text: start again from the first byte. Streams that cannot seek
  // (pipes) are read as plain text from their third byte on, so keep the two.
  if (std::fseek(file_, 0, SEEK_SET) != 0) {
    pendingSize_ = got;
    std::memcpy(pending_, magic, got);
    return;
  }
  positioned_ = S_ISREG(status.st_mode);
}

bool ByteSource::startInflater(const unsigned char* magic) {
  auto inflater = std::make_unique<Inflater>();
  // 16 + window bits: a gzip header and trailer, checked.
  if (inflateInit2(&inflater->stream, 16 + MAX_WBITS) != Z_OK) return false;
  inflater->input[0] = magic[0];
  inflater->input[1] = magic[1];
  inflater->stream.next_in = inflater->input.data();
  inflater->stream.avail_in = 2;
  inflater_ = std::move(inflater);
  return true;
}

bool ByteSource::decompressWhole(std::size_t fileSize, std::size_t largestWholeText) {
#if EVTMOTIF_HAVE_LIBDEFLATE
  // The smallest gzip member: a 10-byte header, an empty block, the 8-byte trailer.
  if (fileSize < 20 || fileSize > largestWholeText) return false;
  std::vector<unsigned char> compressed(fileSize);
  const int descriptor = ::fileno(file_);
  for (std::size_t read = 0; read < fileSize;) {
    const ssize_t n = ::pread(descriptor, compressed.data() + read, fileSize - read, static_cast<off_t>(read));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    read += static_cast<std::size_t>(n);
  }
  // The last member's trailer ends in its text's length (mod 2^32): the whole
  // text of a file of one member, a first guess for several.
  const std::size_t lastLength = std::size_t{compressed[fileSize - 4]} | std::size_t{compressed[fileSize - 3]} << 8 |
                                 std::size_t{compressed[fileSize - 2]} << 16 | std::size_t{compressed[fileSize - 1]} << 24;
  if (lastLength > largestWholeText) return false;
  std::size_t capacity = std::max<std::size_t>(lastLength, 1);
  // Not zeroed: the text is written over it. Its first touch costs a page
  // fault per 4 KiB page; huge pages take a few hundred times fewer.
  std::unique_ptr<char[]> text(new char[capacity]);
  adviseHugePages(text.get(), capacity);
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  if (decompressor == nullptr) return false;
  std::size_t consumed = 0;
  std::size_t size = 0;
  bool whole = true;
  while (whole && consumed < fileSize) {
    std::size_t memberIn = 0;
    std::size_t memberOut = 0;
    const libdeflate_result result =
        libdeflate_gzip_decompress_ex(decompressor, compressed.data() + consumed, fileSize - consumed, text.get() + size,
                                      capacity - size, &memberIn, &memberOut);
    if (result == LIBDEFLATE_SUCCESS) {
      consumed += memberIn;
      size += memberOut;
    } else if (result == LIBDEFLATE_INSUFFICIENT_SPACE && capacity < largestWholeText) {
      // Several members: room for twice as much, and this member again.
      capacity = std::min(2 * capacity, largestWholeText);
      std::unique_ptr<char[]> larger(new char[capacity]);
      adviseHugePages(larger.get(), capacity);
      std::memcpy(larger.get(), text.get(), size);
      text = std::move(larger);
    } else {
      whole = false;  // too long, or damaged: zlib reads it as it always has
    }
  }
  libdeflate_free_decompressor(decompressor);
  if (!whole) return false;
  wholeText_ = std::move(text);
  wholeSize_ = size;
  return true;
#else
  (void)fileSize;
  (void)largestWholeText;
  return false;
#endif
}

std::size_t ByteSource::sizeHint() const {
  struct stat status {};
  if (file_ == nullptr || compressed_ || ::fstat(::fileno(file_), &status) != 0) return 0;
  return S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) : 0;
}

ByteSource::~ByteSource() {
  if (inflater_ != nullptr) inflateEnd(&inflater_->stream);
  if (file_ != nullptr) std::fclose(file_);
}

std::size_t ByteSource::read(char* out, std::size_t capacity, unsigned threads) {
  if (file_ == nullptr || damaged_ || capacity == 0) return 0;
  if (wholeText_ != nullptr) {
    const std::size_t given = std::min(capacity, wholeSize_ - wholeOffset_);
    std::memcpy(out, wholeText_.get() + wholeOffset_, given);
    wholeOffset_ += given;
    return given;
  }
  if (inflater_ != nullptr) return readCompressed(out, capacity);
  if (positioned_) return readAt(out, capacity, threads);
  std::size_t filled = 0;
  if (pendingSize_ > 0) {
    filled = std::min(pendingSize_, capacity);
    std::memcpy(out, pending_, filled);
    std::memmove(pending_, pending_ + filled, pendingSize_ - filled);
    pendingSize_ -= filled;
  }
  return filled + std::fread(out + filled, 1, capacity - filled, file_);
}

std::size_t ByteSource::readAt(char* out, std::size_t capacity, unsigned threads) {
  // Parts of at least 4 MiB: smaller ones gain nothing from a thread of their own.
  constexpr std::size_t kSmallestPart = std::size_t{4} << 20;
  // Parts are cut from what the file holds, not from the buffer, which is often much larger.
  const std::size_t size = sizeHint();
  const std::size_t expected = size > offset_ ? std::min(capacity, size - offset_) : capacity;
  const std::size_t parts = std::clamp<std::size_t>(expected / kSmallestPart, 1, std::max(1u, threads));
  std::vector<std::size_t> got(parts, 0);
  const int descriptor = ::fileno(file_);
  parallel::forEachRange(capacity, parts, static_cast<unsigned>(parts), [&](std::size_t part, std::size_t begin,
                                                                            std::size_t end) {
    while (begin + got[part] < end) {
      const std::size_t at = begin + got[part];
      const ssize_t n = ::pread(descriptor, out + at, end - at, static_cast<off_t>(offset_ + at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the end of the file, or a read error, which ends the text the same way
      got[part] += static_cast<std::size_t>(n);
    }
  });
  // The text read is what came whole from the start: a part cut short ends it.
  std::size_t filled = 0;
  for (std::size_t part = 0; part < parts; ++part) {
    filled += got[part];
    if (got[part] < capacity * (part + 1) / parts - capacity * part / parts) break;
  }
  offset_ += filled;
  return filled;
}

std::size_t ByteSource::readCompressed(char* out, std::size_t capacity) {
  Inflater& inflater = *inflater_;
  z_stream& stream = inflater.stream;
  if (inflater.finished) return 0;
  // zlib counts in 32 bits.
  const std::size_t limit = std::min<std::size_t>(capacity, std::size_t{1} << 30);
  stream.next_out = reinterpret_cast<unsigned char*>(out);
  stream.avail_out = static_cast<uInt>(limit);
  auto readInput = [&] {
    const std::size_t got = std::fread(inflater.input.data(), 1, inflater.input.size(), file_);
    stream.next_in = inflater.input.data();
    stream.avail_in = static_cast<uInt>(got);
    return got > 0;
  };
  while (stream.avail_out > 0) {
    if (inflater.memberEnded) {
      // A complete member: the file may end here, or the next member follows.
      if (stream.avail_in == 0 && !readInput()) {
        inflater.finished = true;
        break;
      }
      if (inflateReset(&stream) != Z_OK) {
        damaged_ = true;
        break;
      }
      inflater.memberEnded = false;
    }
    // Inflate before reading more: zlib may hold decoded bytes not yet handed out.
    const int status = inflate(&stream, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      inflater.memberEnded = true;
    } else if (status == Z_BUF_ERROR && stream.avail_in == 0) {
      // No progress without more input; the file ending here cuts the member short.
      if (!readInput()) {
        damaged_ = true;
        break;
      }
    } else if (status != Z_OK) {
      damaged_ = true;
      break;
    }
  }
  if (damaged_) inflater.finished = true;
  return limit - stream.avail_out;
}

}  // namespace text
