// unshrink.h: test seam of the shrunk-entry decoder.
#pragma once

namespace unzip {

// false makes Unshrink expand every string on its stack and clear with the
// marks kept in the table's own entries: the reference that the length-
// guided walk and the faster clear must agree with. true (the default)
// restores them.
void SetUnshrinkFastPaths(bool enabled);

}  // namespace unzip
