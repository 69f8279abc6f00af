// unreduce.h: test seam of the reduced-entry decoder.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

namespace unzip {

// The nth follower table allocation from now (1 = the next) fails as if
// memory had run out; 0 turns the fault off.
void FailFollowerAllocation(int nth);

}  // namespace unzip
