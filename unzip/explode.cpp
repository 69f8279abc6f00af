// explode.cpp: placeholder until the decoder lands; refuses every entry.
#include "unzip/decoders.h"

namespace unzip {

UnzipResult Explode() { return packdefs::ResultUnsupported; }

}  // namespace unzip
