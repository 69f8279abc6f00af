// legacy_pack: a small encoder of the historic methods, for the benchmark
// only. Makes a one-entry archive of one file, shrunk (method 1), reduced
// with factor 1 to 4 (methods 2 to 5) or imploded (method 6, 8 KB
// dictionary with a literal table).
//
//   legacy_pack shrink|reduce1..reduce4|implode INPUT ARCHIVE [NAME]
//
// The output aims at being realistic to decode, not at being small: greedy
// parsing over a hash chain, one set of code tables per entry. bench/run
// checks that the other extractors that know the method give back the very
// same bytes, so the streams are known to be sound independently of unpack.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <queue>
#include <string>
#include <vector>

#include "tests/support/zip_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- Output bits, least significant first ---------------------------------

class BitSink {
 public:
  void Put(uint32_t value, int count) {
    acc_ |= static_cast<uint64_t>(value & ((1u << count) - 1)) << used_;
    used_ += count;
    while (used_ >= 8) {
      out_.push_back(static_cast<uint8_t>(acc_));
      acc_ >>= 8;
      used_ -= 8;
    }
  }
  void PutByte(uint8_t b) { Put(b, 8); }
  Bytes Finish() {
    if (used_ > 0) out_.push_back(static_cast<uint8_t>(acc_));
    acc_ = 0;
    used_ = 0;
    return std::move(out_);
  }

 private:
  Bytes out_;
  uint64_t acc_ = 0;
  int used_ = 0;
};

// ---- CRC-32 and the archive ------------------------------------------------

uint32_t Crc32(const Bytes& data) {
  static uint32_t table[256];
  if (table[1] == 0)
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : data) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

bool WriteArchive(const char* path, const std::string& name, uint16_t method,
                  uint16_t flags, const Bytes& raw, const Bytes& packed) {
  ziptest::Entry e;
  e.name = name;
  e.method = method;
  e.flags = flags;
  e.dosTime = 0x57216000;  // 2023-09-01 12:00
  e.crc = Crc32(raw);
  e.compressed = static_cast<uint32_t>(packed.size());
  e.uncompressed = static_cast<uint32_t>(raw.size());
  e.external = 0100644u << 16;
  e.data.assign(packed.begin(), packed.end());
  const std::string archive = ziptest::BuildZip({e});
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool ok =
      std::fwrite(archive.data(), 1, archive.size(), f) == archive.size();
  return std::fclose(f) == 0 && ok;
}

// ---- Shrink ----------------------------------------------------------------

// The encoder keeps the very table the decoder will hold (prefix links, free
// list, partial clear) and only ever sends codes the decoder has defined by
// the time it reads them.
Bytes Shrink(const Bytes& in) {
  constexpr int32_t First = 257, Last = 8192, NoFree = 8193;
  std::vector<int32_t> parent(Last + 1, 0);  // <0: free, -(next free)
  std::vector<uint8_t> suffix(Last + 1, 0);
  std::vector<bool> usable(Last + 1, false);  // in the dictionary
  // child[(p << 8) | byte]: the usable code for string(p) + byte, or 0.
  std::vector<uint16_t> child(static_cast<size_t>(Last + 1) << 8, 0);
  for (int32_t c = First; c <= Last; ++c) parent[c] = -(c + 1);
  int32_t freeHead = First;
  size_t pos = 0;
  int codeSize = 9;
  BitSink out;
  if (in.empty()) return out.Finish();

  auto emit = [&](int32_t code) {
    while (code >= (1 << codeSize)) {
      out.Put(256, codeSize);
      out.Put(1, codeSize);
      ++codeSize;
    }
    out.Put(static_cast<uint32_t>(code), codeSize);
  };
  auto clear = [&]() {
    out.Put(256, codeSize);
    out.Put(2, codeSize);
    const int32_t hi = freeHead - 1;
    std::vector<bool> isParent(Last + 1, false);
    for (int32_t c = First; c <= hi; ++c)
      if (parent[c] > 256 && parent[c] <= hi) isParent[parent[c]] = true;
    int32_t last = 0;
    for (int32_t c = First; c <= hi; ++c) {
      if (isParent[c]) continue;
      if (usable[c])
        child[(static_cast<size_t>(parent[c]) << 8) | suffix[c]] = 0;
      usable[c] = false;
      if (last == 0)
        freeHead = c;
      else
        parent[last] = -c;
      last = c;
    }
    if (last != 0) parent[last] = -(hi + 1);
  };

  auto match = [&]() {
    int32_t code = in[pos++];
    while (pos < in.size()) {
      const uint16_t next = child[(static_cast<size_t>(code) << 8) | in[pos]];
      if (next == 0) break;
      code = next;
      ++pos;
    }
    return code;
  };

  int32_t previous = match();
  emit(previous);
  while (pos < in.size()) {
    const uint8_t first = in[pos];
    const int32_t code = match();
    emit(code);
    if (freeHead != NoFree) {
      const int32_t k = freeHead;
      freeHead = -parent[k];
      // A previous code freed by a clear names another string once it is
      // reused: a code defined on it is never sent.
      const bool sound = parent[previous] >= 0 || previous < First;
      parent[k] = previous;
      suffix[k] = first;
      if (sound && k < Last) {
        usable[k] = true;
        child[(static_cast<size_t>(previous) << 8) | first] =
            static_cast<uint16_t>(k);
      }
    }
    previous = code;
    // Cleared before code 8192 is ever defined: the other extractors keep
    // their table to 8191, and with 8192 defined their clear frees one code
    // more than ours (its prefix), after which the two tables part.
    if (freeHead >= Last) clear();
  }
  return out.Finish();
}

// ---- Greedy matches over a hash chain ---------------------------------------

struct Item {
  uint32_t length;    // 0: a literal
  uint32_t distance;  // or the literal byte
};

std::vector<Item> Parse(const Bytes& in, uint32_t window, uint32_t minLength,
                        uint32_t maxLength, int depth,
                        bool (*allowed)(uint32_t, uint32_t)) {
  constexpr int HashBits = 16;
  std::vector<int32_t> head(1 << HashBits, -1);
  std::vector<int32_t> prev(in.size(), -1);
  auto hash = [&](size_t i) {
    return ((in[i] << 10) ^ (in[i + 1] << 5) ^ in[i + 2]) &
           ((1 << HashBits) - 1);
  };
  auto insert = [&](size_t i) {
    if (i + 2 >= in.size()) return;
    const uint32_t h = hash(i);
    prev[i] = head[h];
    head[h] = static_cast<int32_t>(i);
  };
  std::vector<Item> items;
  size_t i = 0;
  while (i < in.size()) {
    uint32_t bestLength = 0, bestDistance = 0;
    if (i + 2 < in.size()) {
      int32_t cand = head[hash(i)];
      const uint32_t limit =
          static_cast<uint32_t>(std::min<size_t>(maxLength, in.size() - i));
      for (int d = 0; d < depth && cand >= 0; ++d, cand = prev[cand]) {
        const uint32_t distance = static_cast<uint32_t>(i - cand);
        if (distance > window) break;
        uint32_t n = 0;
        while (n < limit && in[cand + n] == in[i + n]) ++n;
        if (n > bestLength && allowed(n, distance)) {
          bestLength = n;
          bestDistance = distance;
          if (n == limit) break;
        }
      }
    }
    if (bestLength >= minLength) {
      items.push_back({bestLength, bestDistance});
      for (uint32_t k = 0; k < bestLength; ++k) insert(i + k);
      i += bestLength;
    } else {
      items.push_back({0, in[i]});
      insert(i);
      ++i;
    }
  }
  return items;
}

// ---- Reduce -----------------------------------------------------------------

// A match whose length field and high distance bits would both be 0 reads
// as the escaped marker byte: such a match is not sent.
bool ReduceAllows(uint32_t length, uint32_t distance) {
  return !(length == 3 && ((distance - 1) >> 8) == 0);
}

uint32_t IndexBits(uint32_t n) {
  uint32_t bits = 1;
  while ((1u << bits) < n) ++bits;
  return bits;
}

Bytes Reduce(const Bytes& in, int factor) {
  const uint32_t lengthMask = (1u << (8 - factor)) - 1;
  const uint32_t window = 256u << factor;
  const uint32_t maxLength = lengthMask + 255 + 3;
  const std::vector<Item> items =
      Parse(in, window, 3, maxLength, 16, ReduceAllows);
  // The escaped symbol stream.
  Bytes symbols;
  symbols.reserve(in.size());
  for (const Item& it : items) {
    if (it.length == 0) {
      symbols.push_back(static_cast<uint8_t>(it.distance));
      if (it.distance == 144) symbols.push_back(0);
      continue;
    }
    const uint32_t len = it.length - 3;
    const uint32_t high = (it.distance - 1) >> 8;
    symbols.push_back(144);
    if (len < lengthMask) {
      symbols.push_back(static_cast<uint8_t>(high << (8 - factor) | len));
    } else {
      symbols.push_back(
          static_cast<uint8_t>(high << (8 - factor) | lengthMask));
      symbols.push_back(static_cast<uint8_t>(len - lengthMask));
    }
    symbols.push_back(static_cast<uint8_t>((it.distance - 1) & 0xFF));
  }
  // Follower sets: per previous symbol, the most frequent followers, as
  // many as pays.
  std::vector<uint64_t> counts(256 * 256, 0);
  uint8_t last = 0;
  for (uint8_t s : symbols) {
    ++counts[last * 256 + s];
    last = s;
  }
  std::vector<std::vector<uint8_t>> sets(256);
  for (int x = 0; x < 256; ++x) {
    std::vector<int> order(256);
    for (int i = 0; i < 256; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return counts[x * 256 + a] > counts[x * 256 + b];
    });
    uint64_t total = 0;
    for (int i = 0; i < 256; ++i) total += counts[x * 256 + i];
    uint64_t bestCost = total * 8;
    uint32_t best = 0;
    uint64_t in_set = 0;
    for (uint32_t n = 1; n <= 32; ++n) {
      in_set += counts[x * 256 + order[n - 1]];
      const uint64_t cost =
          in_set * (1 + IndexBits(n)) + (total - in_set) * 9 + n * 8;
      if (cost < bestCost) {
        bestCost = cost;
        best = n;
      }
    }
    for (uint32_t i = 0; i < best; ++i)
      sets[x].push_back(static_cast<uint8_t>(order[i]));
  }
  BitSink out;
  for (int x = 255; x >= 0; --x) {
    out.Put(static_cast<uint32_t>(sets[x].size()), 6);
    for (uint8_t b : sets[x]) out.Put(b, 8);
  }
  last = 0;
  for (uint8_t s : symbols) {
    const auto& set = sets[last];
    if (set.empty()) {
      out.Put(s, 8);
    } else {
      const auto at = std::find(set.begin(), set.end(), s);
      if (at == set.end()) {
        out.Put(1, 1);
        out.Put(s, 8);
      } else {
        out.Put(0, 1);
        out.Put(static_cast<uint32_t>(at - set.begin()),
                static_cast<int>(IndexBits(static_cast<uint32_t>(set.size()))));
      }
    }
    last = s;
  }
  return out.Finish();
}

// ---- Implode ----------------------------------------------------------------

bool AnyMatch(uint32_t, uint32_t) { return true; }

// Code lengths of a Huffman code over every symbol (each gets a code), at
// most 16 bits: the counts are flattened until the code fits.
std::vector<int> CodeLengths(std::vector<uint64_t> freq) {
  const size_t n = freq.size();
  for (;;) {
    using Node = std::pair<uint64_t, int>;
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> q;
    std::vector<int> up(2 * n, -1);
    for (size_t i = 0; i < n; ++i) q.push({freq[i] + 1, static_cast<int>(i)});
    int next = static_cast<int>(n);
    while (q.size() > 1) {
      const Node a = q.top();
      q.pop();
      const Node b = q.top();
      q.pop();
      up[a.second] = next;
      up[b.second] = next;
      q.push({a.first + b.first, next++});
    }
    std::vector<int> lengths(n);
    int longest = 0;
    for (size_t i = 0; i < n; ++i) {
      int d = 0;
      for (int j = static_cast<int>(i); up[j] >= 0; j = up[j]) ++d;
      lengths[i] = d;
      longest = std::max(longest, d);
    }
    if (longest <= 16) return lengths;
    for (auto& f : freq) f >>= 1;
  }
}

// Canonical codes: shorter first, then by symbol; each stored bit-reversed
// (first bit lowest) and complemented, as imploded data sends them.
std::vector<uint32_t> ImplodeCodes(const std::vector<int>& lengths) {
  std::vector<uint32_t> codes(lengths.size());
  uint32_t code = 0;
  for (int len = 1; len <= 16; ++len) {
    for (size_t s = 0; s < lengths.size(); ++s) {
      if (lengths[s] != len) continue;
      uint32_t rev = 0;
      for (int b = 0; b < len; ++b) rev |= ((code >> b) & 1) << (len - 1 - b);
      codes[s] = ~rev & ((1u << len) - 1);
      ++code;
    }
    code <<= 1;
  }
  return codes;
}

void PutLengthList(BitSink& out, const std::vector<int>& lengths) {
  Bytes runs;
  for (size_t i = 0; i < lengths.size();) {
    size_t j = i;
    while (j < lengths.size() && lengths[j] == lengths[i] && j - i < 16) ++j;
    runs.push_back(static_cast<uint8_t>((j - i - 1) << 4 | (lengths[i] - 1)));
    i = j;
  }
  out.PutByte(static_cast<uint8_t>(runs.size() - 1));
  for (uint8_t r : runs) out.PutByte(r);
}

Bytes Implode(const Bytes& in) {
  const std::vector<Item> items = Parse(in, 8192, 3, 321, 16, AnyMatch);
  std::vector<uint64_t> lit(256, 0), len(64, 0), dist(64, 0);
  for (const Item& it : items) {
    if (it.length == 0) {
      ++lit[it.distance];
    } else {
      ++len[std::min<uint32_t>(it.length - 3, 63)];
      ++dist[(it.distance - 1) >> 7];
    }
  }
  const auto litLengths = CodeLengths(lit), lenLengths = CodeLengths(len),
             distLengths = CodeLengths(dist);
  const auto litCodes = ImplodeCodes(litLengths),
             lenCodes = ImplodeCodes(lenLengths),
             distCodes = ImplodeCodes(distLengths);
  BitSink out;
  PutLengthList(out, litLengths);
  PutLengthList(out, lenLengths);
  PutLengthList(out, distLengths);
  for (const Item& it : items) {
    if (it.length == 0) {
      out.Put(1, 1);
      out.Put(litCodes[it.distance], litLengths[it.distance]);
      continue;
    }
    out.Put(0, 1);
    out.Put((it.distance - 1) & 127, 7);
    const uint32_t d = (it.distance - 1) >> 7;
    out.Put(distCodes[d], distLengths[d]);
    const uint32_t l = std::min<uint32_t>(it.length - 3, 63);
    out.Put(lenCodes[l], lenLengths[l]);
    if (l == 63) out.Put(it.length - 3 - 63, 8);
  }
  return out.Finish();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: legacy_pack shrink|reduce1..4|implode INPUT "
                 "ARCHIVE [NAME]\n");
    return 2;
  }
  const std::string how = argv[1];
  FILE* f = std::fopen(argv[2], "rb");
  if (!f) {
    std::perror(argv[2]);
    return 2;
  }
  Bytes raw;
  uint8_t buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    raw.insert(raw.end(), buf, buf + n);
  std::fclose(f);
  std::string name = argc > 4 ? argv[4] : argv[2];
  if (argc <= 4 && name.find('/') != std::string::npos)
    name = name.substr(name.rfind('/') + 1);

  Bytes packed;
  uint16_t method, flags = 0;
  if (how == "shrink") {
    method = 1;
    packed = Shrink(raw);
  } else if (how.size() == 7 && how.compare(0, 6, "reduce") == 0 &&
             how[6] >= '1' && how[6] <= '4') {
    const int factor = how[6] - '0';
    method = static_cast<uint16_t>(1 + factor);
    packed = Reduce(raw, factor);
  } else if (how == "implode") {
    method = 6;
    flags = 6;  // 8 KB dictionary, literal table
    packed = Implode(raw);
  } else {
    std::fprintf(stderr, "unknown method %s\n", how.c_str());
    return 2;
  }
  if (!WriteArchive(argv[3], name, method, flags, raw, packed)) {
    std::perror(argv[3]);
    return 1;
  }
  std::printf("%s: %zu -> %zu bytes\n", how.c_str(), raw.size(), packed.size());
  return 0;
}
