// decoders.h: the decoders the driver dispatches to, one per method family.
// Each returns an UnzipResult; 0 is success.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>

#include "unzip/session.h"

namespace unzip {

// The results the decoders give, by their plain names.
using packdefs::ResultAborted;
using packdefs::ResultBadArchive;
using packdefs::ResultCrcError;
using packdefs::ResultOk;
using packdefs::ResultReadError;
using packdefs::ResultUnsupported;
using packdefs::ResultWriteError;

UnzipResult CopyStored();              // method 0
UnzipResult Inflate();                 // method 8
UnzipResult Unshrink();                // method 1
UnzipResult Unreduce(int32_t method);  // methods 2 to 5
UnzipResult Explode();                 // method 6

}  // namespace unzip
