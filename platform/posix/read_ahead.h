// read_ahead.h: a read-ahead buffer for files opened for reading.
//
// The engine reads an archive 2048 bytes at a time, and the directory walk
// and the driver read a header or a name at a time; one system call per such
// read costs more than the decoding of what it brings. A ReadAhead serves
// those reads from a buffer refilled with one larger read, so the callers
// see the very same bytes, counts and errors, only fewer system calls. It
// starts small after each seek (a small entry then costs one read, not a
// large one) and grows while the reads go on in order; a read at least as
// large as the next refill bypasses it once it is empty (the stored copy's
// 32768-byte reads go straight to their place, not through a copy). A seek
// to a byte the buffer holds moves inside it, without a system call: the
// engine reads a local header and then seeks to the data just after it.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

namespace platform::posix {

class ReadAhead {
 public:
  // The system's read: returns the bytes read, 0 at the end, -1 on error
  // (errno set), as read() does.
  using SystemRead = long (*)(int fd, void* buffer, unsigned long count);

  static constexpr uint32_t FirstRefill = 4096;
  static constexpr uint32_t Capacity = 65536;

  // Reads up to count bytes into out; stops early only at the end of the
  // file or on an error. Returns false on an error (errno set), with
  // *transferred the bytes handed over before it.
  bool Read(int fd, SystemRead read, uint8_t* out, uint32_t count,
            uint32_t* transferred) {
    *transferred = 0;
    while (*transferred < count) {
      if (pos_ < len_) {
        uint32_t n = len_ - pos_;
        if (n > count - *transferred) n = count - *transferred;
        std::memcpy(out + *transferred, buffer_.get() + pos_, n);
        pos_ += n;
        *transferred += n;
        continue;
      }
      const uint32_t wanted = count - *transferred;
      long got;
      if (wanted >= refill_) {
        got = read(fd, out + *transferred, wanted);
        if (got > 0) *transferred += static_cast<uint32_t>(got);
        len_ = pos_ = 0;  // the buffer no longer ends where the file is
      } else {
        if (!buffer_) buffer_.reset(new uint8_t[Capacity]);
        got = read(fd, buffer_.get(), refill_);
        pos_ = 0;
        len_ = got > 0 ? static_cast<uint32_t>(got) : 0;
        if (refill_ < Capacity) refill_ *= 2;
      }
      if (got < 0) return false;
      if (got == 0) break;
      if (end_ >= 0) end_ += got;
    }
    return true;
  }

  // Bytes read from the file but not handed over yet: the file's position
  // as the caller sees it is the system's minus these.
  uint32_t Unread() const { return len_ - pos_; }

  // After a seek to `position` (-1: not known): nothing buffered, and the
  // next refill small again.
  void Forget(int64_t position) {
    pos_ = len_ = 0;
    refill_ = FirstRefill;
    end_ = position;
  }

  // Moves to `position` when the buffer holds the byte there (or it is the
  // byte the next refill starts at); false, and nothing changed, when not.
  bool SeekWithin(int64_t position) {
    if (end_ < 0) return false;
    const int64_t start = end_ - len_;
    if (position < start || position > end_) return false;
    pos_ = static_cast<uint32_t>(position - start);
    return true;
  }

 private:
  std::unique_ptr<uint8_t[]> buffer_;
  uint32_t pos_ = 0;
  uint32_t len_ = 0;
  uint32_t refill_ = FirstRefill;
  int64_t end_ = -1;  // the file's offset just past the buffered bytes
};

}  // namespace platform::posix
