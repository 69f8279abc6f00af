// progress.cpp: the terminal line, fed by the engine's progress report.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "tools/progress.h"

#ifndef _WIN32
#include <unistd.h>

#include "platform/host.h"
#endif

namespace progress {
namespace {

constexpr uint32_t kQuietMs = 1000;  // nothing shown before this
constexpr uint32_t kRedrawMs = 100;  // at most ten drawings a second
constexpr size_t kNameBytes = 48;    // longer names keep their end

// The last kNameBytes bytes of a UTF-8 name, cut at a character boundary.
std::string Tail(const std::string& name) {
  // A 60-byte name starts its tail at byte 12, moved forward past UTF-8 continuation bytes
  // (10xxxxxx) so no character is split; with "..." the result can reach 51 bytes.
  if (name.size() <= kNameBytes) return name;
  size_t from = name.size() - kNameBytes;
  while (from < name.size() &&
         (static_cast<unsigned char>(name[from]) & 0xC0) == 0x80)
    ++from;
  return "..." + name.substr(from);
}

}  // namespace

bool StderrIsTerminal() {
#ifndef _WIN32
  return isatty(STDERR_FILENO) == 1;
#else
  return false;
#endif
}

Meter::Meter(bool show) {
#ifndef _WIN32
  active_ = show;
  receiving_ = active_;
  if (receiving_) {
    // The receiver captures this, so it is removed in the destructor; receiving_ records whether
    // that is needed.
    platform::host::SetProgressReceiver(
        [this](std::uintptr_t, int32_t, uint16_t* percent) {
          Report(*percent);
        });
  }
#else
  static_cast<void>(show);
#endif
  start_ = platform::TickCount();
}

Meter::~Meter() {
  Done();
#ifndef _WIN32
  if (receiving_) platform::host::SetProgressReceiver(nullptr);
#endif
}

platform::WindowHandle Meter::Window() const { return active_ ? 1 : 0; }

void Meter::SetTotal(uint64_t bytes) { total_ = bytes; }

void Meter::BeginEntry(const std::string& name, uint64_t size) {
  name_ = name;
  size_ = size;
  percent_ = 0;
  Draw(false);
}

void Meter::EndEntry() {
  // The whole entry's size counts as done once the run ends, whatever its last report said.
  before_ += size_;
  size_ = 0;
  percent_ = 0;
}

void Meter::Report(unsigned percent) {
  percent_ = percent > 100 ? 100 : percent;
  Draw(false);
}

void Meter::Draw(bool force) {
  if (!active_) return;
  const uint32_t now = platform::TickCount();
  // Unsigned subtraction keeps elapsed right when the tick count wraps.
  const uint32_t elapsed = now - start_;
  if (elapsed < kQuietMs) return;
  // Forcing or having nothing on screen yet skips the ten-a-second limit, but never the quiet
  // first second.
  if (!force && shown_ && now - lastDraw_ < kRedrawMs) return;
  lastDraw_ = now;
  // With before_ 3000000, size_ 2000000 at 50%, done is 4000000; after 2000 ms that is 2.0 MB/s,
  // and 50% of a total of 8000000.
  const double done =
      static_cast<double>(before_) +
      static_cast<double>(size_) * static_cast<double>(percent_) / 100.0;
  const double rate = done / 1e6 / (static_cast<double>(elapsed) / 1000.0);
  unsigned percent = percent_;
  if (total_ > 0) {
    const double whole = 100.0 * done / static_cast<double>(total_);
    percent = whole >= 100.0 ? 100u : static_cast<unsigned>(whole);
  }
  // "\r" returns to the line's start and "\033[K" erases to its end, so a shorter line leaves
  // nothing behind.
  std::fprintf(stderr, "\r\033[K%s %3u%% %7.1f MB/s", Tail(name_).c_str(),
               percent, rate);
  std::fflush(stderr);
  shown_ = true;
}

void Meter::Clear() {
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

void Meter::Line(FILE* stream, const std::string& text) {
  Clear();
  std::fprintf(stream, "%s\n", text.c_str());
  // Flushing stdout while a line may be drawn keeps results from landing after a later drawing on
  // stderr.
  if (stream == stdout && active_) std::fflush(stdout);
}

void Meter::Done() {
  Clear();
  // Once inactive, later reports from the engine draw nothing.
  active_ = false;
}

}  // namespace progress
