// unreduce.cpp: placeholder until the decoder lands; refuses every entry.
#include "unzip/decoders.h"

namespace unzip {

UnzipResult Unreduce(int32_t) { return packdefs::ResultUnsupported; }

}  // namespace unzip
