// streams.cpp: the session, its input buffer and bit reader, the output
// flush with its CRC-32, the message pump and the progress report.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <cstring>

#include "unzip/crc_tables.h"
#include "unzip/crcfold.h"
#include "unzip/zip_format.h"
#include "unzip/session.h"
#include "unzip/unzip.h"

namespace unzip {

UnzipSession Session;

void UpdateCrc(const uint8_t* data, int32_t count) {
  if (count <= 0) return;
  uint32_t crc = Session.Crc;
  const auto& t = CrcTables.t;
  // Long runs (every window flush) go 64 bytes per step through the
  // processor's carry-less multiply where it has one; same register.
  if (count >= 64 && CrcFoldAvailable()) {
    const int32_t folded = count & ~63;
    crc = CrcFold(crc, data, folded);
    data += folded;
    count -= folded;
  }
  // Sixteen bytes per step: the first four are XORed into the register,
  // the other twelve are independent of it; each byte then goes through
  // the table that accounts for the bytes still following it in the group.
  while (count >= 16) {
    const uint32_t a = crc ^ Le32(data);
    const uint32_t b = Le32(data + 4);
    const uint32_t c = Le32(data + 8);
    const uint32_t d = Le32(data + 12);
    crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^
          t[12][a >> 24] ^ t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^
          t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^ t[7][c & 0xFF] ^
          t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
          t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^
          t[0][d >> 24];
    data += 16;
    count -= 16;
  }
  while (count-- > 0) crc = t[0][(crc ^ *data++) & 0xFF] ^ (crc >> 8);
  Session.Crc = crc;
}

void PumpMessages() {
  Session.LastPumpTick = platform::TickCount();
  platform::Message message;
  while (platform::TakeMessage(&message)) {
    // Read the handle each time: a dispatched handler may run a nested
    // extraction attempt, which leaves the session's window as it was.
    if (Session.ProgressWindow != 0 &&
        platform::HandleDialogMessage(Session.ProgressWindow, &message))
      continue;
    platform::DispatchTaken(&message);
  }
}

void ReportProgress() {
  if (Session.CompressedSize == 0) return;
  uint16_t percent;
  if (Session.BytesRead <= ProgressIntegerLimit) {
    // BytesRead is at most 1,000,000 here, so the product fits 32 bits.
    percent =
        static_cast<uint16_t>(Session.BytesRead * 100 / Session.CompressedSize);
  } else {
    // Truncated toward zero, then cut to 16 bits. The quotient can exceed
    // 32 bits (a tiny or negative size), so go through 64 bits.
    const double quotient = Session.BytesRead * 100.0 / Session.CompressedSize;
    percent = static_cast<uint16_t>(static_cast<int64_t>(quotient));
  }
  if (percent > 100) percent = 100;
  if (static_cast<int16_t>(percent) == Session.LastPercent) return;
  Session.LastPercent = static_cast<int16_t>(percent);
  if (Session.ProgressWindow != 0) {
    uint16_t word = percent;
    platform::SendProgressMessage(Session.ProgressWindow, Session.ProgressId,
                                  &word);
    Session.AbortRequested = word == ProgressAbortReply;
  } else if (Session.ProgressId != 0) {
    Session.AbortRequested = platform::KeyIsDown(Session.ProgressId);
  }
}

void FillInput() {
  // The limit is summed in 64 bits: a size near 2^31 must not wrap around
  // into a negative limit.
  if (static_cast<int64_t>(Session.BytesRead) >
      static_cast<int64_t>(Session.CompressedSize) + 2) {
    Session.InputExhausted = true;
    Session.InputLast = InputBufferSize - 1;  // hand out the old bytes again
    Session.InputPos = 0;
    return;
  }
  // The same 2 bytes of look-ahead past the central directory's size; a
  // stream that asks for more than that is longer than declared.
  if (Session.InputLimit != NoLimit &&
      static_cast<int64_t>(Session.BytesRead) > Session.InputLimit + 2) {
    Session.LimitExceeded = true;
    Session.InputExhausted = true;
    Session.InputLast = InputBufferSize - 1;
    Session.InputPos = 0;
    return;
  }
  PumpMessages();
  ReportProgress();
  uint32_t got = 0;
  const uint32_t error = platform::ReadBytes(
      Session.ArchiveFile, Session.InputBuffer, InputBufferSize, &got);
  if (error != platform::ErrorSuccess || got == 0) {
    Session.InputExhausted = true;
    got = InputBufferSize;
  }
  Session.BytesRead += got;
  Session.InputLast = static_cast<int32_t>(got) - 1;
  Session.InputPos = 0;
}

bool FlushOutput(const uint8_t* bytes, uint16_t n) {
  if (n == 0) return true;
  // Nothing is written past the declared size: a bomb stops here.
  if (Session.BytesWritten + n > Session.OutputLimit) {
    Session.LimitExceeded = true;
    return false;
  }
  Session.BytesWritten += n;
  uint32_t written = 0;
  const uint32_t error =
      platform::WriteBytes(Session.OutputFile, bytes, n, &written);
  // The CRC covers every byte handed over, written or not.
  UpdateCrc(bytes, n);
  return error == platform::ErrorSuccess && written == n;
}

int32_t FlushRun(const uint8_t* run, int32_t size, int32_t pos, uint8_t* next) {
  if (!FlushOutput(run, static_cast<uint16_t>(size))) return RunWriteFailed;
  const int32_t carried = pos - size;
  const uint8_t* const beyond = run + size;
  if (carried > 0 && next != beyond)
    std::memmove(next, beyond, static_cast<size_t>(carried));
  return carried;
}

}  // namespace unzip
