// mutations.cpp: the damage kinds, the IFD scan and the choice of variants (see mutations.h).

#include "tests/host/mutations.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <random>
#include <set>

namespace mutations {

namespace {

// Makes damaged variants of a document, mostly by finding its TIFF directories and changing single
// fields in them. scanIfds lists the directories, and the other functions name a directory by its
// index in that list. mutationsOf, entryChange, nextIfdChange and duplicateIfdChange only describe
// a change as a Mutation, whose offsets are those of the bytes they were given. apply then carries
// one out on a copy, so it must be handed the same bytes.
constexpr uint16_t kTypeLong = 4;
constexpr uint16_t kTypeIfd = 13;
constexpr uint16_t kTagStripOffsets = 273;
constexpr uint16_t kTagSubIfds = 330;
constexpr size_t kMaxIfds = 256;

bool bigEndian(const Bytes& b) {
  return b.size() >= 2 && b[0] == 'M' && b[1] == 'M';
}

// Answers 0 when the two bytes do not fit, so callers may follow damaged offsets without a check
// of their own. The byte order is taken from the document's first two bytes on each call, and
// anything but MM reads as little-endian.
uint32_t rd16(const Bytes& b, uint64_t at) {
  if (at + 2 > b.size()) return 0;
  return bigEndian(b) ? uint32_t{b[at]} << 8 | b[at + 1] : uint32_t{b[at + 1]} << 8 | b[at];
}

// Built from two rd16 halves: in a little-endian file 78 56 34 12 gives hi 0x1234 and lo 0x5678,
// so 0x12345678.
uint32_t rd32(const Bytes& b, uint64_t at) {
  if (at + 4 > b.size()) return 0;
  const uint32_t hi = rd16(b, bigEndian(b) ? at : at + 2), lo = rd16(b, bigEndian(b) ? at + 2 : at);
  return hi << 16 | lo;
}

// Keeps the low 16 bits of v, and does nothing when the field would pass the end, so a write never
// grows the document.
void wr16(Bytes& b, uint64_t at, uint32_t v) {
  if (at + 2 > b.size()) return;
  const bool be = bigEndian(b);
  b[at] = static_cast<uint8_t>(be ? v >> 8 : v);
  b[at + 1] = static_cast<uint8_t>(be ? v : v >> 8);
}

void wr32(Bytes& b, uint64_t at, uint32_t v) {
  if (at + 4 > b.size()) return;
  const bool be = bigEndian(b);
  wr16(b, be ? at : at + 2, v >> 16);
  wr16(b, be ? at + 2 : at, v & 0xFFFF);
}

bool tiffBased(const Bytes& b) {
  return b.size() >= 8 && ((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M')) &&
         rd16(b, 2) == 42;
}

// A directory at offset: a count of 1 to 1000 entries that fit, tags rising.
bool wellFormedIfd(const Bytes& b, uint32_t offset) {
  // An offset below 8 would lie in the header. The sums are made in 64 bits, as an offset near
  // 0xFFFFFFFF would otherwise wrap and pass.
  if (offset < 8 || (offset & 1) != 0 || uint64_t{offset} + 2 > b.size()) return false;
  const uint32_t n = rd16(b, offset);
  if (n == 0 || n > 1000 || uint64_t{offset} + 2 + 12 * n + 4 > b.size()) return false;
  // Only the first four entries are compared, and equal tags fail too. This is what weeds out the
  // many plain numbers that scanIfds tries as offsets.
  for (uint32_t k = 1; k < n && k < 4; ++k) {
    if (rd16(b, offset + 2 + 12 * k) <= rd16(b, offset + 2 + 12 * (k - 1))) return false;
  }
  return true;
}

// An entry is 12 bytes after the 2-byte count: tag at +0, type at +2, count at +4, value or offset
// at +8.
uint32_t entryAt(const IfdAt& ifd, uint32_t k) {
  return ifd.offset + 2 + 12 * k;
}

}  // namespace

std::string describe(const Mutation& m) {
  char text[160];
  switch (m.kind) {
    case Mutation::Kind::kTruncate:
      snprintf(text, sizeof text, "truncate %u", m.at);
      break;
    case Mutation::Kind::kXor:
      snprintf(text, sizeof text, "xor 0x%x 0x%02x", m.at, m.value);
      break;
    case Mutation::Kind::kPut16:
      snprintf(text, sizeof text, "u16 0x%x = 0x%x", m.at, m.value);
      break;
    case Mutation::Kind::kPut32:
      snprintf(text, sizeof text, "u32 0x%x = 0x%x", m.at, m.value);
      break;
    // Here at is the directory to copy, and value is not a new value but the place of the field
    // that will name the copy.
    case Mutation::Kind::kDuplicateIfd:
      snprintf(text, sizeof text, "duplicate IFD 0x%x named at 0x%x", m.at, m.value);
      break;
  }
  std::string out = text;
  if (!m.why.empty()) out += " (" + m.why + ")";
  return out;
}

// A change that does not fit the bytes leaves them as they were, so the result can equal the
// input.
Bytes apply(const Bytes& bytes, const Mutation& m) {
  Bytes out = bytes;
  switch (m.kind) {
    case Mutation::Kind::kTruncate:
      if (m.at < out.size()) out.resize(m.at);
      break;
    case Mutation::Kind::kXor:
      if (m.at < out.size()) out[m.at] ^= static_cast<uint8_t>(m.value);
      break;
    case Mutation::Kind::kPut16:
      wr16(out, m.at, m.value);
      break;
    case Mutation::Kind::kPut32:
      wr32(out, m.at, m.value);
      break;
    case Mutation::Kind::kDuplicateIfd: {
      if (!wellFormedIfd(out, m.at)) break;
      const size_t length = 2 + 12 * size_t{rd16(out, m.at)} + 4;
      // The copy starts at the end of the bytes, and wellFormedIfd refuses odd offsets, so 101
      // bytes are padded to 102 first.
      if (out.size() % 2 != 0) out.push_back(0);
      const uint32_t copy = static_cast<uint32_t>(out.size());
      out.insert(out.end(), out.begin() + m.at, out.begin() + m.at + length);
      wr32(out, m.value, copy);
      break;
    }
  }
  return out;
}

// Breadth first from the header's offset; the list is empty when that first directory is not well
// formed. The order found is the index that the other functions use.
std::vector<IfdAt> scanIfds(const Bytes& b) {
  std::vector<IfdAt> ifds;
  if (!tiffBased(b)) return ifds;
  std::set<uint32_t> seen;
  std::vector<uint32_t> queue = {rd32(b, 4)};
  for (size_t q = 0; q < queue.size() && ifds.size() < kMaxIfds; ++q) {
    const uint32_t offset = queue[q];
    // The seen set ends cycles: a directory that names itself or an earlier one is not listed
    // twice.
    if (!wellFormedIfd(b, offset) || !seen.insert(offset).second) continue;
    IfdAt ifd;
    ifd.offset = offset;
    ifd.entries = static_cast<uint16_t>(rd16(b, offset));
    ifd.nextField = offset + 2 + 12 * uint32_t{ifd.entries};
    ifds.push_back(ifd);
    if (rd32(b, ifd.nextField) != 0) queue.push_back(rd32(b, ifd.nextField));
    for (uint32_t k = 0; k < ifd.entries; ++k) {
      const uint32_t e = entryAt(ifd, k);
      const uint32_t type = rd16(b, e + 2), count = rd32(b, e + 4);
      // Any LONG or IFD entry may hold directory offsets, whatever its tag, so each is tried and
      // wellFormedIfd decides.
      if ((type != kTypeLong && type != kTypeIfd) || count == 0) continue;
      if (count == 1) {
        queue.push_back(rd32(b, e + 8));
        continue;
      }
      // With more than one value the entry holds the place of an array, of which at most 16
      // offsets are followed.
      const uint32_t values = rd32(b, e + 8);
      for (uint32_t i = 0; i < count && i < 16; ++i) {
        if (uint64_t{values} + 4 * (i + 1) > b.size()) break;
        queue.push_back(rd32(b, values + 4 * i));
      }
    }
  }
  return ifds;
}

namespace {

// A negative value counts back from the end: -2 in a document of 1000 bytes gives 998. To write
// 0xFFFFFFFF, pass it as a positive number.
uint32_t resolved(const Bytes& b, int64_t value) {
  return static_cast<uint32_t>(value < 0 ? static_cast<int64_t>(b.size()) + value : value);
}

}  // namespace

// Describes a change to the first entry with this tag. When the directory or the tag is not there
// it answers false and leaves out untouched.
bool entryChange(const Bytes& b, size_t ifd, uint16_t tag, Field field, int64_t value,
                 Mutation* out) {
  const std::vector<IfdAt> ifds = scanIfds(b);
  if (ifd >= ifds.size()) return false;
  for (uint32_t k = 0; k < ifds[ifd].entries; ++k) {
    const uint32_t e = entryAt(ifds[ifd], k);
    if (rd16(b, e) != tag) continue;
    const uint32_t v = resolved(b, value);
    switch (field) {
      case Field::kCount:
        *out = {Mutation::Kind::kPut32, e + 4, v, "count"};
        break;
      case Field::kType:
        *out = {Mutation::Kind::kPut16, e + 2, v, "type"};
        break;
      case Field::kValue16:
        *out = {Mutation::Kind::kPut16, e + 8, v, "value"};
        break;
      case Field::kValue32:
        *out = {Mutation::Kind::kPut32, e + 8, v, "value"};
        break;
    }
    out->why = "IFD " + std::to_string(ifd) + " tag " + std::to_string(tag) + " " + out->why;
    return true;
  }
  return false;
}

bool nextIfdChange(const Bytes& b, size_t ifd, int64_t value, Mutation* out) {
  const std::vector<IfdAt> ifds = scanIfds(b);
  if (ifd >= ifds.size()) return false;
  *out = {Mutation::Kind::kPut32, ifds[ifd].nextField, resolved(b, value),
          "IFD " + std::to_string(ifd) + " next"};
  return true;
}

// With ifd 1 and namedBy 0, the next field of IFD 0 comes to name a copy of IFD 1.
bool duplicateIfdChange(const Bytes& b, size_t ifd, size_t namedBy, Mutation* out) {
  const std::vector<IfdAt> ifds = scanIfds(b);
  if (ifd >= ifds.size() || namedBy >= ifds.size()) return false;
  *out = {Mutation::Kind::kDuplicateIfd, ifds[ifd].offset, ifds[namedBy].nextField,
          "IFD " + std::to_string(ifd) + " copied, named by IFD " + std::to_string(namedBy)};
  return true;
}

// One generator drives the flips and then the shuffles in a fixed order, so the same bytes, seed
// and budget choose the same variants again; a new draw anywhere changes those after it. Empty
// bytes give no variants.
std::vector<Mutation> mutationsOf(const Bytes& b, uint32_t seed, size_t budget) {
  using K = Mutation::Kind;
  const uint32_t size = static_cast<uint32_t>(b.size());
  std::mt19937 rng(seed);
  // The candidates of each kind of damage; each kind gets its share of the budget.
  std::vector<Mutation> cuts, flips, counts, values, chains, duplicates;
  const std::vector<IfdAt> ifds = scanIfds(b);

  std::set<uint32_t> cutAt;
  // Evenly spaced cuts: 100 bytes are cut at 4, 8 and so on up to 96. The set drops places that
  // are named twice.
  for (uint32_t k = 1; k <= 24; ++k) cutAt.insert(static_cast<uint32_t>(uint64_t{size} * k / 25));
  for (uint32_t at : {0u, 4u, 8u, 10u, 18u, size > 0 ? size - 1 : 0}) cutAt.insert(at);
  for (const IfdAt& ifd : ifds) {
    for (uint32_t at :
         {ifd.offset, ifd.offset + 1, ifd.offset + 8, ifd.nextField, ifd.nextField + 2}) {
      cutAt.insert(at);
    }
    for (uint32_t k = 0; k < ifd.entries; ++k) {
      const uint32_t e = entryAt(ifd, k);
      if (rd16(b, e) != kTagStripOffsets) continue;
      // A single strip has its offset in the entry itself; otherwise the first offset is read from
      // the array the entry points to.
      const uint32_t first = rd32(b, e + 4) == 1 ? rd32(b, e + 8) : rd32(b, rd32(b, e + 8));
      for (uint32_t at : {first, first + 1, first + 7, first + 64}) cutAt.insert(at);
    }
  }
  for (uint32_t at : cutAt) {
    // A cut at or past the end would change nothing.
    if (at < size) cuts.push_back({K::kTruncate, at, 0, ""});
  }

  // Four times the budget, so that flips alone can fill whatever the other kinds leave open.
  for (uint32_t i = 0; i < 4 * budget && size > 0; ++i) {
    const uint32_t at = rng() % size;
    // One flip in three or so changes a single bit, the rest use 1 to 255. The mask is never 0, so
    // the byte always changes.
    const uint32_t v = rng() % 3 == 0 ? 1u << (rng() % 8) : 1 + rng() % 255;
    flips.push_back({K::kXor, at, v, ""});
  }

  for (size_t n = 0; n < ifds.size(); ++n) {
    const IfdAt& ifd = ifds[n];
    const std::string name = "IFD " + std::to_string(n);
    for (uint32_t k = 0; k < ifd.entries; ++k) {
      const uint32_t e = entryAt(ifd, k);
      const std::string tag = name + " tag " + std::to_string(rd16(b, e));
      const uint32_t count = rd32(b, e + 4), value = rd32(b, e + 8);
      // A count of 3 becomes 0, 4 and 7, then the large ones.
      for (uint32_t c : {0u, count + 1, count * 2 + 1, 0x10000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        counts.push_back({K::kPut32, e + 4, c, tag + " count"});
      }
      for (uint32_t t : {0u, 7u, 12u, 99u}) counts.push_back({K::kPut16, e + 2, t, tag + " type"});
      for (uint32_t v :
           {0u, 1u, size - 1, size, size + 4096, 0x7FFFFFFFu, 0xFFFFFFFFu, value + 1, value * 2}) {
        values.push_back({K::kPut32, e + 8, v, tag + " value"});
      }
      for (uint32_t v : {0u, 0xFFFFu, (value & 0xFFFF) + 1}) {
        values.push_back({K::kPut16, e + 8, v, tag + " value"});
      }
      if (rd16(b, e) == kTagSubIfds && count == 1) {
        // The sub-directory entry is pointed back at its own parent, which makes a cycle.
        chains.push_back({K::kPut32, e + 8, ifd.offset, tag + ": the page itself"});
        duplicates.push_back({K::kDuplicateIfd, value, e + 8, tag + ": a copy"});
      }
    }
    const uint32_t back = n > 0 ? ifds[n - 1].offset : ifd.offset;
    // The first three make cycles. The others name no directory: past the end, too near the end
    // for the 18 bytes the smallest one takes, and odd inside the header. A listed directory means
    // at least 26 bytes, so size - 2 cannot wrap.
    for (uint32_t v : {ifd.offset, ifds[0].offset, back, size + 16, size - 2, 3u}) {
      chains.push_back({K::kPut32, ifd.nextField, v, name + " next"});
    }
    duplicates.push_back({K::kDuplicateIfd, ifd.offset, ifds.back().nextField, name + " twice"});
    duplicates.push_back({K::kDuplicateIfd, ifd.offset, ifd.nextField, name + " then a copy"});
  }

  struct Share {
    std::vector<Mutation>* from;
    double part;
  } shares[] = {{&cuts, 0.15},   {&counts, 0.2},      {&values, 0.2},
                {&chains, 0.08}, {&duplicates, 0.07}, {&flips, 0.3}};
  std::vector<Mutation> out;
  for (Share& s : shares) {
    std::shuffle(s.from->begin(), s.from->end(), rng);
    // The parts add up to 1, and each share is rounded to the nearest: a budget of 120 gives 18,
    // 24, 24, 10, 8 and 36.
    const size_t take = std::min(s.from->size(), static_cast<size_t>(budget * s.part + 0.5));
    out.insert(out.end(), s.from->begin(), s.from->begin() + static_cast<ptrdiff_t>(take));
    // Those taken are removed, so the filling pass below cannot pick them a second time.
    s.from->erase(s.from->begin(), s.from->begin() + static_cast<ptrdiff_t>(take));
  }
  // What a kind could not fill goes to the others, the flips last.
  for (Share& s : shares) {
    while (out.size() < budget && !s.from->empty()) {
      out.push_back(s.from->back());
      s.from->pop_back();
    }
  }
  return out;
}

}  // namespace mutations
