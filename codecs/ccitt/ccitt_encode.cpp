// ccitt_encode.cpp: encoder-side helpers of the CCITT codec: the encoder state, EOLs and the
// final flush.
//
// Output bits are gathered most significant bit first in the state's bit buffer and leave it
// in whole bytes.  A call that finds too little room answers kIpMoreInput and can be repeated with
// more.
//
// Entry points: i_getCCITTEncStateSize, i_initCCITTEncState, i_writeCCITTEOL,
// i_flushCCITTEncoder.  Private: drain.

#include <cstring>
#include <initializer_list>

#include "codecs/ccitt/ccitt.h"

namespace {

constexpr int32_t kEncFieldsSize = static_cast<int32_t>(sizeof(CCITTEncodeState));
static_assert(kEncFieldsSize == 64, "the run lists start at byte 64 of the encoder state");

constexpr int64_t kMaxFramedWidth = 0x0fffff00;

int64_t encStateSize(int64_t framedWidth) {
  return ((framedWidth - 63) / 2 + 7) * 16;
}

// Moves whole pending bytes to dst while there is room; answers the bytes written.
uint32_t drain(CCITTEncodeState* es, uint8_t* dst, uint32_t dstLen) {
  uint32_t n = 0;
  while (es->bitCount >= 8 && n < dstLen) {
    dst[n++] = static_cast<uint8_t>(es->bitBuffer >> 24);
    es->bitBuffer <<= 8;
    es->bitCount -= 8;
  }
  return n;
}

}  // namespace

uint32_t i_getCCITTEncStateSize(IPWState*, int32_t framedWidth, uint32_t* size) {
  if (size == nullptr || framedWidth < 64 || framedWidth > kMaxFramedWidth) return kIpBadParam;
  *size = static_cast<uint32_t>(encStateSize(framedWidth));
  return kIpOk;
}

uint32_t i_initCCITTEncState(IPWState*, CCITTEncodeState* encState, int32_t framedWidth,
                             int32_t twoDimensional, int32_t k, int32_t mode, int32_t bufferSize) {
  if (encState == nullptr || framedWidth < 64 || framedWidth > kMaxFramedWidth ||
      encStateSize(framedWidth) > bufferSize || mode < 0 || mode > 2 ||
      (twoDimensional != 0 && k != 2 && k != 4)) {
    return kIpBadParam;
  }
  const int32_t n = (framedWidth - 63) / 2;
  std::memset(encState, 0, sizeof(CCITTEncodeState));
  encState->width = framedWidth - 64;
  encState->twoDimensional = static_cast<uint32_t>(twoDimensional);
  encState->k = twoDimensional != 0 ? static_cast<uint32_t>(k) : 1;
  encState->mode = static_cast<uint32_t>(mode);
  encState->listAOffset = static_cast<uint32_t>(kEncFieldsSize);
  encState->listBOffset = static_cast<uint32_t>(kEncFieldsSize + (n + 3) * 8);
  for (uint32_t offset : {encState->listAOffset, encState->listBOffset}) {
    int32_t* list = reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(encState) + offset);
    list[0] = -1;
    list[1] = -1;
    std::memset(list + 2, 0, static_cast<size_t>(n + 2) * 8);
  }
  return kIpOk;
}

uint32_t i_writeCCITTEOL(IPWState*, CCITTEncodeState* encState, int32_t tag, int32_t align,
                         uint8_t* dst, uint32_t dstLen, uint32_t* written) {
  if (encState == nullptr || dst == nullptr || written == nullptr || tag < 0 || tag > 2) {
    return kIpBadParam;
  }
  CCITTEncodeState* es = encState;
  uint32_t n = drain(es, dst, dstLen);
  *written = n;
  if (es->bitCount >= 8) return kIpMoreInput;  // earlier bytes still wait for room
  // Fill so that the 12 EOL bits end on a byte boundary, then the EOL and the tag.
  const int32_t fill = align != 0 ? (4 - es->bitCount + 8) % 8 : 0;
  const int32_t bits = fill + 12 + (tag != 0 ? 1 : 0);
  const uint32_t whole = static_cast<uint32_t>((es->bitCount + bits) / 8);
  if (whole > dstLen - n) return kIpMoreInput;
  uint64_t acc = static_cast<uint64_t>(es->bitBuffer) << 32;
  int32_t count = es->bitCount;
  auto put = [&acc, &count](uint32_t value, int32_t len) {
    if (len == 0) return;
    acc |= static_cast<uint64_t>(value) << (64 - count - len);
    count += len;
  };
  put(0, fill);
  put(1, 12);
  if (tag != 0) put(tag == 1 ? 1 : 0, 1);
  while (count >= 8) {
    dst[n++] = static_cast<uint8_t>(acc >> 56);
    acc <<= 8;
    count -= 8;
  }
  es->bitBuffer = static_cast<uint32_t>(acc >> 32);
  es->bitCount = count;
  *written = n;
  return kIpOk;
}

uint32_t i_flushCCITTEncoder(IPWState*, CCITTEncodeState* encState, uint8_t* dst, uint32_t dstLen,
                             uint32_t* written) {
  if (encState == nullptr || dst == nullptr || written == nullptr) return kIpBadParam;
  CCITTEncodeState* es = encState;
  if (es->bitCount % 8 != 0) es->bitCount += 8 - es->bitCount % 8;  // pad with 0 bits
  *written = drain(es, dst, dstLen);
  return es->bitCount == 0 ? kIpOk : kIpMoreInput;
}
