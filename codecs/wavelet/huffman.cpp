// huffman.cpp: the Huffman layer of the wavelet decoder: the four derived tables (DC and AC,
// luminance and chrominance), the bit reader with JPEG's byte stuffing, the DC difference
// decoding and the AC run/value decoding.
//
//   ip_wdHuffInit, i_wdHuffInit, ip_wdLendBuffer, ip_wdPromiseBits, ip_wdSelectTables,
//   i_wdSelectHuffTables, ip_wdDecodeDC, i_wdDecodeDC, ip_wdDecodeAC; private:
//   ip_wdMakeHuffTable, ip_wdFillBits, ip_wdHuffDecode, ip_wdHuffDecodeSlow
//
// Notes
//   1. Tables are derived as JPEG derives them (ITU-T T.81 Annex C for the codes, F.2.2.3 for
//      the lowest code, highest code and value index of each length), once, into constants.
//      Selecting a component selects a pair: luminance DC and AC for component 0, chrominance
//      for the others.  The lowest bands use the DC half; no stream section uses the AC half.
//   2. The fill takes single bytes until at least 15 bits are buffered (from the bytes read
//      ahead where ip_wdPromiseBits allows, else one a call).  0xFF is followed by bytes until
//      one is not 0xFF: 0 makes the data byte 0xFF, anything else is a marker that is dropped,
//      and zero bytes then stand in until the bits asked for are there.  A read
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
constexpr int32_t kLongest = kWaveHuffLongest;
constexpr int32_t kEndOfBlockRun = 1024;  // the run an end-of-block code answers
constexpr int32_t kLongRun = 15;          // the run of the one size-0 code that is not an end

constexpr WdHuffTable ip_wdMakeHuffTable(const WaveHuffSpec& t) {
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
constexpr WdHuffTable kAcLuminance = ip_wdMakeHuffTable(kWaveAcLuminance);
constexpr WdHuffTable kAcChrominance = ip_wdMakeHuffTable(kWaveAcChrominance);

// The stream's next byte: from the bytes read ahead, by reading ahead within the allowance,
// or alone.
uint32_t readByte(WdHuffReader* r, uint8_t* byte) {
  if (r->next == r->end && r->allowance > 0) {
    const int32_t n =
        r->allowance < r->bufferSize ? static_cast<int32_t>(r->allowance) : r->bufferSize;
    memset(r->buffer, 0, static_cast<size_t>(n));  // what a callback that copies less leaves
    const uint32_t rc = r->readFn(r->state, r->handle, r->buffer, static_cast<uint32_t>(n));
    if (rc != kIpOk) return rc;
    r->allowance -= n;
    r->next = r->buffer;
    r->end = r->buffer + n;
  }
  if (r->next != r->end) {
    *byte = *r->next++;
    return kIpOk;
  }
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
uint32_t ip_wdHuffDecodeSlow(WdHuffReader* r, const WdHuffTable* t, int32_t* symbol) {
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

uint32_t ip_wdHuffDecode(WdHuffReader* r, const WdHuffTable* t, int32_t* symbol) {
  if (r->count < 8) {
    uint32_t rc = ip_wdFillBits(r, 8);
    if (rc != kIpOk) return rc;
  }
  uint16_t e = t->lookahead[r->bits >> 24];
  if (e != 0) {
    int32_t len = e >> 8;
    r->bits <<= len;
    r->count -= len;
    *symbol = e & 0xFF;
    return kIpOk;
  }
  return ip_wdHuffDecodeSlow(r, t, symbol);
}

// The s-bit value that follows a category or size: values below 2^(s-1) are negative.
uint32_t takeValue(WdHuffReader* r, int32_t s, int32_t* value) {
  *value = 0;
  if (s == 0) return kIpOk;
  uint32_t rc = takeBits(r, s, value);
  if (rc != kIpOk) return rc;
  if (*value < (1 << (s - 1))) *value = *value - (1 << s) + 1;
  return kIpOk;
}

}  // namespace

uint32_t ip_wdHuffInit(WdHuffReader* reader, IPWState* state, IwWaveReadFn readFn, void* handle) {
  *reader = WdHuffReader{};
  reader->state = state;
  reader->readFn = readFn;
  reader->handle = handle;
  reader->table = &kLuminance;
  reader->acTable = &kAcLuminance;
  return kIpOk;
}

uint32_t i_wdHuffInit(WdHuffReader* reader, IPWState* state, IwWaveReadFn readFn, void* handle) {
  return ip_wdHuffInit(reader, state, readFn, handle);
}

void ip_wdLendBuffer(WdHuffReader* reader, uint8_t* buffer, int32_t size) {
  reader->buffer = buffer;
  reader->bufferSize = buffer == nullptr ? 0 : size;
  reader->next = reader->end = nullptr;
  reader->allowance = 0;
}

void ip_wdPromiseBits(WdHuffReader* reader, int64_t bits) {
  if (reader->buffer == nullptr) return;
  const int64_t need = (bits - reader->count + 7) / 8 - (reader->end - reader->next);
  reader->allowance = need > 0 ? need : 0;
}

uint32_t ip_wdSelectTables(WdHuffReader* reader, int32_t component) {
  reader->table = component == 0 ? &kLuminance : &kChrominance;
  reader->acTable = component == 0 ? &kAcLuminance : &kAcChrominance;
  reader->predictor = 0;
  return kIpOk;
}

uint32_t i_wdSelectHuffTables(WdHuffReader* reader, int32_t component) {
  return ip_wdSelectTables(reader, component);
}

uint32_t ip_wdDecodeDC(WdHuffReader* reader, int16_t* value) {
  int32_t s = 0;
  uint32_t rc = ip_wdHuffDecode(reader, reader->table, &s);
  if (rc != kIpOk) return rc;
  int32_t r = 0;
  rc = takeValue(reader, s, &r);
  if (rc != kIpOk) return rc;
  reader->predictor = static_cast<int16_t>(reader->predictor + r);
  *value = reader->predictor;
  return kIpOk;
}

uint32_t i_wdDecodeDC(WdHuffReader* reader, int16_t* value) {
  return ip_wdDecodeDC(reader, value);
}

uint32_t ip_wdDecodeAC(WdHuffReader* reader, int32_t* run, int16_t* value) {
  int32_t rs = 0;
  uint32_t rc = ip_wdHuffDecode(reader, reader->acTable, &rs);
  if (rc != kIpOk) return rc;
  const int32_t size = rs & 15;
  int32_t v = 0;
  rc = takeValue(reader, size, &v);
  if (rc != kIpOk) return rc;
  *run = (size == 0 && rs >> 4 != kLongRun) ? kEndOfBlockRun : rs >> 4;
  *value = static_cast<int16_t>(v);
  return kIpOk;
}
