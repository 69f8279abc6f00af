// unshrink.h: test seam of the shrunk-entry decoder.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

namespace unzip {

// false makes Unshrink expand every string on its stack and clear with the
// marks kept in the table's own entries: the reference that the length-
// guided walk and the faster clear must agree with. true (the default)
// restores them.
void SetUnshrinkFastPaths(bool enabled);

}  // namespace unzip
