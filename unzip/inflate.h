// inflate.h: switches of the deflate decoder that tests use.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

namespace unzip {

// false makes Inflate take every symbol and every stored byte through the
// plain loops, one stream-service call at a time: the reference its fast
// loops must agree with. true (the default) restores them.
void SetInflateFastLoop(bool enabled);

}  // namespace unzip
