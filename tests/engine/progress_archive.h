// progress_archive.h: the archive that the progress suites extract from,
// through the host seams (driver_host_test.cpp) and through a real window
// (driver_window_test.cpp), so that both check the same sequences.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/zip_builder.h"
#include "tests/support/test_support.h"

namespace ziptest {

// Entry 0 is stored, 100000 bytes: three full 32768-byte chunks and a
// tail. Entry 1 is deflated, 9995 bytes: a few 2048-byte input refills.
// Entry 2 is stored, "small". Writes the archive at path and their local
// headers' offsets in offsets; false when it cannot be written.
inline bool WriteProgressArchive(const std::string& path,
                                 std::vector<uint32_t>* offsets) {
  const std::vector<Entry> entries = {
      Stored("stored", Pattern(100000, 1)),
      Deflated("deflated", Pattern(10000 - 5, 2)),
      Stored("small", "small"),
  };
  return testsupport::WriteAll(path, BuildZip(entries, offsets));
}

}  // namespace ziptest
