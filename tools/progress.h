// progress.h: the one updating line unpack draws on a terminal while it
// extracts or tests (current entry, percent of the whole work, MB/s).
//
// The line appears only when standard error is a terminal and the work has
// lasted more than a second; it is wiped before any other line is written,
// so messages and results never mix with it.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace progress {

// True when standard error is a terminal (never on Windows builds, which
// have no progress receiver).
bool StderrIsTerminal();

class Meter {
 public:
  // show: the user did not ask for quiet (-q) and standard error is a
  // terminal (StderrIsTerminal).
  explicit Meter(bool show);
  ~Meter();
  Meter(const Meter&) = delete;
  Meter& operator=(const Meter&) = delete;

  // The decoded bytes of all the entries the work will run over, so that
  // the percent shown is of the whole work, not of one entry (which flips
  // between 0 and 100 over an archive of small files). Without it, the
  // entry's own percent is shown.
  void SetTotal(uint64_t bytes);

  // Brackets one engine run over an entry of `size` bytes once decoded;
  // the rate shown is of decoded bytes, counted in proportion to the
  // percent of the entry's compressed data read.
  void BeginEntry(const std::string& name, uint64_t size);
  void EndEntry();

  // The progress window to give the engine: 0 when no line is wanted, so
  // the engine reports nothing.
  platform::WindowHandle Window() const;

  // Writes text and a newline to stream, the progress line wiped first.
  void Line(FILE* stream, const std::string& text);
  // Wipes the progress line if one is shown.
  void Clear();
  // Wipes the line for good: the work is over.
  void Done();

  // Called by the engine's progress report with the entry's percent.
  void Report(unsigned percent);

 private:
  void Draw(bool force);

  bool active_ = false;     // a line may be drawn
  bool receiving_ = false;  // the engine's reports come to Report
  bool shown_ = false;      // a line is on the screen now
  uint32_t start_ = 0;      // tick count at the start
  uint32_t lastDraw_ = 0;   // tick count of the last drawing
  uint64_t before_ = 0;     // decoded bytes of finished entries
  uint64_t size_ = 0;       // decoded bytes of the current entry
  unsigned percent_ = 0;    // of the current entry
  uint64_t total_ = 0;      // decoded bytes of the whole work, if known
  std::string name_;
};

}  // namespace progress
