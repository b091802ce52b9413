// dc_huffman.cpp: the Huffman layer of the wavelet decoder: the two derived DC tables, the bit
// reader with JPEG's byte stuffing and the DC difference decoding.
//
//   i_wdHuffInit, i_wdSelectHuffTables, i_wdDecodeDC; private: ip_wdMakeHuffTable,
//   ip_wdFillBits, ip_wdHuffDecode, ip_wdHuffDecodeSlow
//
// Notes
//   1. Tables are derived as JPEG derives them (ITU-T T.81 Annex C for the codes, F.2.2.3 for
//      the lowest code, highest code and value index of each length), once, into constants.
//   2. The fill reads single bytes until at least 15 bits are buffered.  0xFF is followed by
//      bytes until one is not 0xFF: 0 makes the data byte 0xFF, anything else is a marker that
//      is dropped, and zero bytes then stand in until the bits asked for are there.  A read
//      that fails (a truncated stream among them) ends the decode with its code: no stale or
//      invented bytes are decoded.
//   3. Bits beyond the last code of the lowest bands are read ahead and lost; the strip decoder
//      takes its separator from the byte after the last one read here.

#include <cstring>

#include "codecs/wavelet/wavelet_internal.h"
#include "codecs/wavelet/wavelet_tables.h"
#include "imagelib/iperr.h"

namespace {

constexpr int32_t kFillTarget = 15;
constexpr int32_t kLongest = 16;

constexpr WdHuffTable ip_wdMakeHuffTable(const WaveDcTable& t) {
  WdHuffTable h{};
  int32_t code = 0, k = 0;
  for (int32_t len = 1; len <= kLongest; ++len) {
    int32_t n = t.bits[len - 1];
    if (n == 0) {
      h.maxCode[len] = -1;
    } else {
      h.valPtr[len] = k;
      h.minCode[len] = code;
      for (int32_t i = 0; i < n; ++i, ++k, ++code) {
        h.values[k] = t.values[k];
        if (len <= 8) {
          int32_t first = code << (8 - len);
          for (int32_t j = 0; j < (1 << (8 - len)); ++j) {
            h.lookahead[first + j] = static_cast<uint16_t>(len << 8 | t.values[k]);
          }
        }
      }
      h.maxCode[len] = code - 1;
    }
    code <<= 1;
  }
  h.maxCode[kLongest + 1] = 0xFFFFF;
  return h;
}

constexpr WdHuffTable kLuminance = ip_wdMakeHuffTable(kWaveDcLuminance);
constexpr WdHuffTable kChrominance = ip_wdMakeHuffTable(kWaveDcChrominance);

uint32_t readByte(WdHuffReader* r, uint8_t* byte) {
  return r->readFn(r->state, r->handle, byte, 1);
}

// Buffers at least 15 bits, or at least need bits when a marker stops the stream's bytes.
uint32_t ip_wdFillBits(WdHuffReader* r, int32_t need) {
  while (r->count < kFillTarget) {
    uint8_t b = 0;
    uint32_t rc = readByte(r, &b);
    if (rc != kIpOk) return rc;
    if (b == 0xFF) {
      do {
        rc = readByte(r, &b);
        if (rc != kIpOk) return rc;
      } while (b == 0xFF);
      if (b != 0) {
        do {
          r->count += 8;  // zero bits stand in for the data after a marker
        } while (r->count < need);
        return kIpOk;
      }
      b = 0xFF;
    }
    r->bits |= uint32_t{b} << (24 - r->count);
    r->count += 8;
  }
  return kIpOk;
}

uint32_t takeBits(WdHuffReader* r, int32_t n, int32_t* value) {
  if (r->count < n) {
    uint32_t rc = ip_wdFillBits(r, n);
    if (rc != kIpOk) return rc;
  }
  *value = n == 0 ? 0 : static_cast<int32_t>(r->bits >> (32 - n));
  r->bits = n == 32 ? 0 : r->bits << n;
  r->count -= n;
  return kIpOk;
}

// Codes longer than the look-ahead, from length 9 on.
uint32_t ip_wdHuffDecodeSlow(WdHuffReader* r, int32_t* symbol) {
  const WdHuffTable* t = r->table;
  int32_t code = 0;
  uint32_t rc = takeBits(r, 9, &code);
  if (rc != kIpOk) return rc;
  int32_t len = 9;
  while (code > t->maxCode[len]) {  // maxCode[17] ends the search
    int32_t bit = 0;
    rc = takeBits(r, 1, &bit);
    if (rc != kIpOk) return rc;
    code = code << 1 | bit;
    ++len;
  }
  if (len > kLongest) return kIpDecodeError;  // no code is this long
  *symbol = t->values[t->valPtr[len] + code - t->minCode[len]];
  return kIpOk;
}

uint32_t ip_wdHuffDecode(WdHuffReader* r, int32_t* symbol) {
  if (r->count < 8) {
    uint32_t rc = ip_wdFillBits(r, 8);
    if (rc != kIpOk) return rc;
  }
  uint16_t e = r->table->lookahead[r->bits >> 24];
  if (e != 0) {
    int32_t len = e >> 8;
    r->bits <<= len;
    r->count -= len;
    *symbol = e & 0xFF;
    return kIpOk;
  }
  return ip_wdHuffDecodeSlow(r, symbol);
}

}  // namespace

uint32_t i_wdHuffInit(WdHuffReader* reader, IPWState* state, IwWaveReadFn readFn, void* handle) {
  *reader = WdHuffReader{};
  reader->state = state;
  reader->readFn = readFn;
  reader->handle = handle;
  reader->table = &kLuminance;
  return kIpOk;
}

uint32_t i_wdSelectHuffTables(WdHuffReader* reader, int32_t component) {
  reader->table = component == 0 ? &kLuminance : &kChrominance;
  reader->predictor = 0;
  return kIpOk;
}

uint32_t i_wdDecodeDC(WdHuffReader* reader, int16_t* value) {
  int32_t s = 0;
  uint32_t rc = ip_wdHuffDecode(reader, &s);
  if (rc != kIpOk) return rc;
  int32_t r = 0;
  if (s != 0) {
    rc = takeBits(reader, s, &r);
    if (rc != kIpOk) return rc;
    if (r < (1 << (s - 1))) r = r - (1 << s) + 1;
  }
  reader->predictor = static_cast<int16_t>(reader->predictor + r);
  *value = reader->predictor;
  return kIpOk;
}
