// jb2enc.cpp: the test-side JBIG2 segment writer.

#include "jb2enc.h"

#include <algorithm>
#include <cstdlib>

namespace jb2enc {

namespace {

void put32(Bytes& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}
void put16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

}  // namespace

void putSegment(Bytes& out, const Header& h, const Bytes& data) {
  put32(out, h.number);
  out.push_back(static_cast<uint8_t>((h.type & 0x3F) | (h.longPage ? 0x40 : 0)));
  const size_t n = h.referred.size();
  if (n <= 4 && !h.longForm) {
    out.push_back(static_cast<uint8_t>(n << 5 | (h.retain ? 1 : 0)));
  } else {
    put32(out, 0xE0000000u | static_cast<uint32_t>(n));
    Bytes flags((n + 8) / 8, 0);
    if (h.retain) flags[0] |= 1;
    for (size_t b = 0; b < flags.size(); ++b) out.push_back(flags[b]);
  }
  const int width = h.number <= 256 ? 1 : h.number <= 65536 ? 2 : 4;
  for (uint32_t r : h.referred) {
    if (width == 1) {
      out.push_back(static_cast<uint8_t>(r));
    } else if (width == 2) {
      put16(out, r);
    } else {
      put32(out, r);
    }
  }
  if (h.longPage) {
    put32(out, h.page);
  } else {
    out.push_back(static_cast<uint8_t>(h.page));
  }
  put32(out, h.unknownLength ? 0xFFFFFFFFu : static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

Bytes pageInfoData(const PageInfo& p) {
  Bytes d;
  put32(d, p.width);
  put32(d, p.height);
  put32(d, p.xRes);
  put32(d, p.yRes);
  d.push_back(static_cast<uint8_t>((p.defaultPixel & 1) << 2 | (p.defaultCombOp & 3) << 3 |
                                   (p.combOpOverridden ? 0x40 : 0)));
  put16(d, p.striped ? 0x8000u | (p.maxStripe & 0x7FFF) : 0);
  return d;
}

void putRegionInfo(Bytes& out, const Region& r) {
  put32(out, r.width);
  put32(out, r.height);
  put32(out, r.x);
  put32(out, r.y);
  out.push_back(r.combOp);
}

Bytes genericMmrData(const Bitmap& bitmap, const Region& r) {
  Bytes d;
  putRegionInfo(d, r);
  d.push_back(1);  // MMR
  const Bytes coded = faxenc::encodeT6(bitmap, true);
  d.insert(d.end(), coded.begin(), coded.end());
  return d;
}

void BitOut::put(uint32_t value, int n) {
  for (int i = n - 1; i >= 0; --i) {
    if (used_ == 8) {
      bytes_.push_back(0);
      used_ = 0;
    }
    if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> used_);
    ++used_;
  }
}

void BitOut::align() { used_ = 8; }

}  // namespace jb2enc
