# targets.cmake: the fuzz targets, one per file fuzz/targets/<name>.cpp.
# Read by the libFuzzer build (fuzz/CMakeLists.txt) and by the replay suite
# of the host builds (tests/fuzz).
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
set(ORV_FUZZ_TARGETS directory_walk huffman_table decoders extract_entry unix_extract)
