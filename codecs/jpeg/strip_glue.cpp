// strip_glue.cpp: the JPEG strip decoding glue, its output packings and row buffers, and the
// whole-image decoders built on it.
//
// The glue sits on the jdx_ layer and never calls the library itself.  It polls the state's
// yield callback before every step, reports every failure under its own unit and returns it;
// the caller owns the decoder record and cleans it up after a failure (the library's destroy,
// then iw_djpegFreeErrorMgr).
//
//   iw_djpegStart, iw_djpegStartFromMemory, iw_djpegReadRows, iw_djpegGetRowsPerRead,
//   iw_djpegSetBufferedImage,
//   iw_djpegAllocRows, iw_djpegFreeRows, iw_djpegFinish, iw_djpegFreeErrorMgr, iw_djpegOpen,
//   iw_djpegOpenFile, iw_djpegClose, iw_djpegGetWidth, iw_djpegGetHeight, iw_djpegGetComponents,
//   iw_djpegGetDensity, iw_djpegGetOutputPosition, iw_djpegGetMcuRows, iw_djpegGetMessageText,
//   iw_djpegSetSmoothing, iw_djpegStartOutputPass, iw_djpegFinishOutputPass,
//   iw_djpegInputComplete, iw_djpegOutPlanes, iw_djpegOutPlanesWordOrder,
//   iw_djpegOutGrayWordOrder, iw_djpegOutGray4A, iw_djpegOutGray4B, iw_djpegPackGray4A,
//   iw_djpegPackGray4B, iw_djpegFileRead, iw_djpegFileToGray8, iw_djpegFileToGray4,
//   iw_djpegFileToColor, iw_djpegReadGray8, iw_djpegReadGray4, iw_djpegReadColor,
//   iw_djpegReadGray8Smoothed, iw_djpegReadColorSmoothed, iw_djpegReadColorBuffered

#include "codecs/jpeg/strip_glue.h"

#include <cstring>

#include "codecs/jpeg/colour_planes.h"
#include "imagelib/pixr.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

const char kUnitFile[] = IP_UNIT_FILE("iw_djpeg");

// Reports a failing sub-call under this unit and returns it.
#define IWJ_TRY(state, call)                       \
  do {                                             \
    uint32_t iwjCode_ = (call);                    \
    if (iwjCode_ != 0) IP_FAIL((state), iwjCode_); \
  } while (0)

// Null-pointer check of an entry: reported and returned as kIpNullPointer.
#define IWJ_NEED(state, pointer) \
  if ((pointer) == nullptr) IP_FAIL((state), kIpNullPointer)

j_decompress_ptr lib(IWJpegDecoder* decoder) {
  return &decoder->cinfo;
}

uint32_t planeCount(int32_t mode) {
  return mode == 2 || mode == 3 ? 3 : 1;
}

uint32_t rowsPerRead(IWJpegDecoder* decoder) {
  return 8u * static_cast<uint32_t>(decoder->cinfo.max_v_samp_factor);
}

// Bytes of one of the glue's own rows: three bytes per pixel, in whole 32-bit words.
size_t rowBytes(IWJpegDecoder* decoder) {
  return (3 * static_cast<size_t>(decoder->cinfo.image_width) + 3) / 4 * 4;
}

// Copies the width mod 4 bytes after the whole words of a row to their word-order places.
inline void copyTailWordOrder(const uint8_t* source, uint8_t* destination, uint32_t width) {
  for (uint32_t k = width & ~3u; k < width; ++k) destination[k ^ 3] = source[k];
}

// ---- splitting interleaved three-sample pixels into planes ----
// Byte order puts pixel x at byte x of its plane row; word order at byte x ^ 3 (each 32-bit word
// holds four pixels, the first in its most significant byte).  The two orders differ only in
// the placement table, so one kernel serves modes 2 and 3 and de-interleaves and places in a
// single pass: sixteen pixels (48 bytes) at a time through byte shuffles where the processor
// has them, one pixel at a time otherwise and for the last width mod 16 pixels.

// For every destination byte j of a 16-pixel group, the pixel it holds.
constexpr int placedPixel(int j, bool wordOrder) {
  return wordOrder ? j ^ 3 : j;
}

void splitPlanesScalar(const uint8_t* src, uint8_t* const* planes, uint32_t from, uint32_t width,
                       bool wordOrder) {
  const uint32_t flip = wordOrder ? 3 : 0;
  for (uint32_t x = from; x < width; ++x) {
    planes[0][x ^ flip] = src[3 * x];
    planes[1][x ^ flip] = src[3 * x + 1];
    planes[2][x ^ flip] = src[3 * x + 2];
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Shuffle masks: for plane p and source vector v (bytes 16v to 16v + 15 of the group), the
// source byte each destination byte takes from v, or 0x80 (none).
struct ShuffleMasks {
  alignas(16) uint8_t mask[3][3][16];
};

constexpr ShuffleMasks makeMasks(bool wordOrder) {
  ShuffleMasks m{};
  for (int p = 0; p < 3; ++p) {
    for (int v = 0; v < 3; ++v) {
      for (int j = 0; j < 16; ++j) {
        const int at = 3 * placedPixel(j, wordOrder) + p - 16 * v;
        m.mask[p][v][j] = at >= 0 && at < 16 ? static_cast<uint8_t>(at) : 0x80;
      }
    }
  }
  return m;
}

constexpr ShuffleMasks kByteOrderMasks = makeMasks(false);
constexpr ShuffleMasks kWordOrderMasks = makeMasks(true);

__attribute__((target("ssse3"))) uint32_t splitPlanesShuffled(const uint8_t* src,
                                                              uint8_t* const* planes, uint32_t from,
                                                              uint32_t width, bool wordOrder) {
  const ShuffleMasks& m = wordOrder ? kWordOrderMasks : kByteOrderMasks;
  __m128i masks[3][3];
  for (int p = 0; p < 3; ++p) {
    for (int v = 0; v < 3; ++v) {
      masks[p][v] = _mm_load_si128(reinterpret_cast<const __m128i*>(m.mask[p][v]));
    }
  }
  uint32_t x = from;
  for (; x + 16 <= width; x += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x + 32));
    for (int p = 0; p < 3; ++p) {
      const __m128i plane = _mm_or_si128(
          _mm_or_si128(_mm_shuffle_epi8(a, masks[p][0]), _mm_shuffle_epi8(b, masks[p][1])),
          _mm_shuffle_epi8(c, masks[p][2]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[p] + x), plane);
    }
  }
  return x;
}

bool hasShuffles() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

// Byte permutations across 64-byte vectors: sixty-four pixels (192 bytes) at a time.  For plane
// p, destination byte j takes source byte 3 * placed(j) + p of the group: one permutation over
// the first two vectors places the bytes below 128, a second one over the third vector, under a
// lane mask, the others.
struct PermuteMasks {
  alignas(64) uint8_t low[3][64];   // source index within the first two vectors
  alignas(64) uint8_t high[3][64];  // source index within the third vector
  uint64_t fromHigh[3];             // lanes that take their byte from the third vector
};

constexpr PermuteMasks makePermuteMasks(bool wordOrder) {
  PermuteMasks m{};
  for (int p = 0; p < 3; ++p) {
    for (int j = 0; j < 64; ++j) {
      const int at = 3 * placedPixel(j, wordOrder) + p;
      m.low[p][j] = static_cast<uint8_t>(at < 128 ? at : 0);
      m.high[p][j] = static_cast<uint8_t>(at >= 128 ? at - 128 : 0);
      if (at >= 128) m.fromHigh[p] |= uint64_t{1} << j;
    }
  }
  return m;
}

constexpr PermuteMasks kBytePermutes = makePermuteMasks(false);
constexpr PermuteMasks kWordPermutes = makePermuteMasks(true);

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) uint32_t splitPlanesPermuted(
    const uint8_t* src, uint8_t* const* planes, uint32_t width, bool wordOrder) {
  const PermuteMasks& m = wordOrder ? kWordPermutes : kBytePermutes;
  __m512i low[3], high[3];
  for (int p = 0; p < 3; ++p) {
    low[p] = _mm512_load_si512(m.low[p]);
    high[p] = _mm512_load_si512(m.high[p]);
  }
  uint32_t x = 0;
  for (; x + 64 <= width; x += 64) {
    const __m512i a = _mm512_loadu_si512(src + 3 * x);
    const __m512i b = _mm512_loadu_si512(src + 3 * x + 64);
    const __m512i c = _mm512_loadu_si512(src + 3 * x + 128);
    for (int p = 0; p < 3; ++p) {
      const __m512i two = _mm512_permutex2var_epi8(a, low[p], b);
      const __m512i plane = _mm512_mask_permutexvar_epi8(two, m.fromHigh[p], high[p], c);
      _mm512_storeu_si512(planes[p] + x, plane);
    }
  }
  return x;
}

bool hasPermutes() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vbmi");
  return has;
}
#endif

// Splits one row of width interleaved pixels into three plane rows: sixty-four pixels at a time
// where the processor permutes bytes across 64-byte vectors, then sixteen at a time where it
// shuffles within 16-byte vectors, then one at a time; a row that is not a multiple of 64 wide
// goes through all three, so every kernel meets every test row.
void splitPlanes(const uint8_t* src, uint8_t* const* planes, uint32_t width, bool wordOrder) {
  uint32_t done = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (hasPermutes()) done = splitPlanesPermuted(src, planes, width, wordOrder);
  if (hasShuffles()) done = splitPlanesShuffled(src, planes, done, width, wordOrder);
#endif
  splitPlanesScalar(src, planes, done, width, wordOrder);
}

// ---- grey rows in word order ----
// Every whole word of the row reversed: thirty-two bytes at a time where the processor
// shuffles bytes in 32-byte vectors, the other whole words through the row converter, the last
// width mod 4 bytes one by one.

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) uint32_t swapWordsShuffled(const uint8_t* src, uint8_t* dst,
                                                           uint32_t bytes) {
  const __m256i reverse = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3,
                                           2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  uint32_t x = 0;
  for (; x + 32 <= bytes; x += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), _mm256_shuffle_epi8(v, reverse));
  }
  return x;
}

bool hasWideShuffles() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

void greyRowWordOrder(IPWState* state, IWJpegDecoder* decoder, const uint8_t* src, uint8_t* dst,
                      uint32_t width) {
  uint32_t done = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (hasWideShuffles()) done = swapWordsShuffled(src, dst, width & ~3u);
#endif
  decoder->rowConverter(state, src + done, dst + done, static_cast<int32_t>((width - done) / 4));
  copyTailWordOrder(src, dst, width);
}

// Whether a mode's packing fits the samples the library will deliver: three planes need three
// components; the grey packings need one, which grey forcing gives unless colour conversion is
// off.
bool packingFits(int32_t mode, uint32_t components, uint32_t flags) {
  if (mode == 2 || mode == 3) return components == 3;
  if (mode >= 4 && mode <= 7) return (flags & kIwJpegNoColorConversion) == 0 || components == 1;
  return true;
}

// ---- mode 3 from the library's component rows ----
// Where a stream is YCbCr with chroma at full resolution or subsampled 2 x 1 or 2 x 2, the
// library hands the glue its component rows straight from the inverse transform, and the glue
// upsamples, converts and writes them into the three planes in one pass (colour_planes.h),
// byte for byte what the library's own upsampling and conversion give, without their rows and
// without the split of interleaved pixels.  With vertical subsampling an output row needs the
// chroma row below its own, so the rows of one MCU row ahead are read before a batch is
// written: three MCU rows of component rows are kept, the one before (its last chroma row is
// the context above), the current one and the next.
//
// Mode 5 from a grey stream, or from a YCbCr one with luma at full resolution, takes the same
// road with the first component only (the library then skips the others, as it does for grey
// output): it hands over the rows of its inverse transform, and the glue swaps them into the
// caller's rows in word order, instead of a copy into the library's output rows and a second
// pass from there.  One MCU row is kept.

constexpr uint32_t kRowMargin = 64;  // bytes before and after each component row
constexpr uint32_t kChromaPad = 48;  // repeats of the last chroma sample the kernel may read

}  // namespace

struct IwJpegComponentRows {
  // [MCU row mod 3][component][row]: a grey stream's component may be sampled up to 4 blocks
  // high (the library's largest factor), so one MCU row holds up to 32 rows of it.
  JSAMPROW rows[3][3][MAX_SAMP_FACTOR * DCTSIZE];
  uint8_t* block;
  uint32_t lines;    // output rows per MCU row: 8 times the largest vertical sampling
  uint32_t mcuRows;  // in the image
  uint32_t mcuRowsRead;
  uint32_t rowsDone;  // output rows delivered
  uint32_t chromaWidth, chromaHeight;
  bool halfWidth, halfHeight;
  bool grey;  // one component, mode 5
};

namespace {

uint32_t chromaSize(uint32_t size, int factor, int largest) {
  return static_cast<uint32_t>((uint64_t{size} * factor + largest - 1) / largest);
}

// Whether the component path gives what the library would, at full scale from a sequential
// Huffman-coded stream: mode 5 from a grey stream decoded to grey (the library's output is its
// component's samples); mode 3 on a processor with the vector kernel from a YCbCr stream
// decoded to RGB, chroma sampled 1 x 1 with luma 1 x 1, 2 x 1 or 2 x 2, and (the library
// repeats chroma rows of at most 2 samples instead of filtering them) more than 2 chroma
// samples a row.
bool componentPathFits(j_decompress_ptr c, int32_t mode) {
  if (c->scale_num != c->scale_denom || c->buffered_image || c->progressive_mode || c->arith_code ||
      c->CCIR601_sampling) {
    return false;
  }
  const jpeg_component_info* k = c->comp_info;
  if (mode == 5) {
    if (c->out_color_space != JCS_GRAYSCALE) return false;
    if (c->num_components == 1) return c->jpeg_color_space == JCS_GRAYSCALE;
    // Grey from YCbCr is the luma component, which must be at full resolution.
    return c->num_components == 3 && c->jpeg_color_space == JCS_YCbCr &&
           k[0].h_samp_factor == c->max_h_samp_factor && k[0].v_samp_factor == c->max_v_samp_factor;
  }
  if (mode != 3 || !iw_hasPlaneKernels()) return false;
  if (c->num_components != 3 || c->jpeg_color_space != JCS_YCbCr || c->out_color_space != JCS_RGB) {
    return false;
  }
  for (int i = 1; i < 3; ++i) {
    if (k[i].h_samp_factor != 1 || k[i].v_samp_factor != 1) return false;
  }
  const int h = k[0].h_samp_factor, v = k[0].v_samp_factor;
  if (!((h == 1 && v == 1) || (h == 2 && v == 1) || (h == 2 && v == 2))) return false;
  return h == 1 || chromaSize(c->image_width, 1, h) > 2;
}

// The kept rows, after the start: each row of each component holds its blocks' samples with
// kRowMargin bytes on either side.
uint32_t allocComponentRows(IPWState* state, IWJpegDecoder* decoder) {
  j_decompress_ptr c = lib(decoder);
  auto* k =
      static_cast<IwJpegComponentRows*>(ip_callocHeader(state, 1, sizeof(IwJpegComponentRows)));
  if (k == nullptr) IP_FAIL(state, kIpNoMemory);
  decoder->componentRows = k;
  k->grey = decoder->mode == 5;
  const int components = c->num_components, slots = k->grey ? 1 : 3;
  size_t rowBytes[3] = {}, total = 0;
  for (int i = 0; i < components; ++i) {
    rowBytes[i] = size_t{c->comp_info[i].width_in_blocks} * DCTSIZE + 2 * kRowMargin;
    total += slots * rowBytes[i] * DCTSIZE * static_cast<size_t>(c->comp_info[i].v_samp_factor);
  }
  k->block = static_cast<uint8_t*>(ip_callocHeader(state, total, 1));
  if (k->block == nullptr) IP_FAIL(state, kIpNoMemory);
  uint8_t* at = k->block;
  for (int slot = 0; slot < slots; ++slot) {
    for (int i = 0; i < components; ++i) {
      for (int r = 0; r < DCTSIZE * c->comp_info[i].v_samp_factor; ++r) {
        k->rows[slot][i][r] = at + kRowMargin;
        at += rowBytes[i];
      }
    }
  }
  k->lines = static_cast<uint32_t>(DCTSIZE * c->max_v_samp_factor);
  k->mcuRows = c->total_iMCU_rows;
  k->halfWidth = c->max_h_samp_factor == 2;
  k->halfHeight = c->max_v_samp_factor == 2;
  k->chromaWidth = chromaSize(c->image_width, 1, c->max_h_samp_factor);
  k->chromaHeight = chromaSize(c->image_height, 1, c->max_v_samp_factor);
  return kIpOk;
}

void freeComponentRows(IPWState* state, IWJpegDecoder* decoder) {
  IwJpegComponentRows* k = decoder->componentRows;
  if (k == nullptr || state == nullptr) return;
  ip_freeHeader(state, k->block);
  ip_freeHeader(state, k);
  decoder->componentRows = nullptr;
}

// Reads the next MCU row into its slot and repeats the edge samples of its chroma rows.
uint32_t readMcuRow(IPWState* state, IWJpegDecoder* decoder) {
  IwJpegComponentRows* k = decoder->componentRows;
  const uint32_t slot = k->grey ? 0 : k->mcuRowsRead % 3;
  JSAMPARRAY planes[3] = {k->rows[slot][0], k->rows[slot][1], k->rows[slot][2]};
  IWJ_TRY(state, jdx_readRawData(state, lib(decoder), planes, k->lines));
  if (k->halfWidth && !k->grey) {
    for (int i = 1; i < 3; ++i) {
      for (int r = 0; r < DCTSIZE; ++r) {
        uint8_t* row = planes[i][r];
        row[-1] = row[0];
        memset(row + k->chromaWidth, row[k->chromaWidth - 1], kChromaPad);
      }
    }
  }
  ++k->mcuRowsRead;
  return kIpOk;
}

// Chroma row g of component i, the edge rows repeated beyond the image.
const uint8_t* chromaRow(const IwJpegComponentRows* k, int i, int64_t g) {
  if (g < 0) g = 0;
  if (g >= k->chromaHeight) g = k->chromaHeight - 1;
  return k->rows[(g / DCTSIZE) % 3][i][g % DCTSIZE];
}

// One MCU row of a grey stream (fewer rows at the end) into the caller's rows in word order.
uint32_t readGreyRows(IPWState* state, IWJpegDecoder* decoder, IwJpegRows rows, uint32_t count) {
  IwJpegComponentRows* k = decoder->componentRows;
  IP_YIELD(state);
  IWJ_TRY(state, readMcuRow(state, decoder));
  const uint32_t width = lib(decoder)->output_width;
  for (uint32_t r = 0; r < count; ++r) {
    greyRowWordOrder(state, decoder, k->rows[0][0][r], rows[0][r], width);
  }
  k->rowsDone += count;
  return kIpOk;
}

// One batch of rows-per-read rows (fewer at the end) into the caller's plane rows.
uint32_t readComponentRows(IPWState* state, IWJpegDecoder* decoder, IwJpegRows rows) {
  IwJpegComponentRows* k = decoder->componentRows;
  const uint32_t height = lib(decoder)->output_height;
  const uint32_t left = height - k->rowsDone;
  const uint32_t count = left < k->lines ? left : k->lines;
  decoder->rowsThisRead = count;
  if (count == 0) return kIpOk;
  if (k->grey) return readGreyRows(state, decoder, rows, count);
  const uint32_t mcuRow = k->rowsDone / k->lines;
  const uint32_t ahead = mcuRow + (k->halfHeight ? 2 : 1);
  while (k->mcuRowsRead < (ahead < k->mcuRows ? ahead : k->mcuRows)) {
    IP_YIELD(state);
    IWJ_TRY(state, readMcuRow(state, decoder));
  }
  IP_YIELD(state);
  for (uint32_t r = 0; r < count; ++r) {
    const int64_t y = int64_t{k->rowsDone} + r;
    const int64_t near = k->halfHeight ? y / 2 : y;
    const int64_t far = !k->halfHeight ? near : (y % 2 == 0 ? near - 1 : near + 1);
    IwPlaneRow row{};
    row.luma = k->rows[mcuRow % 3][0][r];
    row.cbNear = chromaRow(k, 1, near);
    row.cbFar = chromaRow(k, 1, far);
    row.crNear = chromaRow(k, 2, near);
    row.crFar = chromaRow(k, 2, far);
    for (int p = 0; p < 3; ++p) row.planes[p] = rows[p][r];
    row.width = lib(decoder)->output_width;
    row.halfWidth = k->halfWidth;
    row.halfHeight = k->halfHeight;
    iw_planesFromComponents(row);
  }
  k->rowsDone += count;
  return kIpOk;
}

// The start after the entry's own checks: create (which reads the header) and everything
// after it.
// 1. The glue fields are set in the zeroed record; the output sizes are written only on success.
// 2. A packing that does not fit the stream is refused here with kIpBadParam, so no converter ever
// reads
//    or writes rows the stream does not fill.
template <typename Create>
uint32_t startAfterChecks(IPWState* state, IWJpegDecoder* decoder, Create create, uint32_t reserved,
                          int32_t mode, double scale, uint32_t* width, uint32_t* height,
                          uint32_t* components, uint32_t flags) {
  IWJ_NEED(state, decoder);
  IWJ_NEED(state, width);
  IWJ_NEED(state, height);
  IWJ_NEED(state, components);
  decoder->reserved = reserved;
  decoder->mode = mode;
  j_decompress_ptr cinfo = lib(decoder);

  IP_YIELD(state);
  IWJ_TRY(state, create(cinfo));

  IP_YIELD(state);
  uint32_t w = 0, h = 0, n = 0;
  IWJ_TRY(state, jdx_getWidth(state, cinfo, &w));
  IWJ_TRY(state, jdx_getHeight(state, cinfo, &h));
  IWJ_TRY(state, jdx_getComponents(state, cinfo, &n));

  IP_YIELD(state);
  IWJ_TRY(state, jdx_setScale(state, cinfo, scale, &w, &h));

  IP_YIELD(state);
  if (w < 1 || w > kIwJpegMaxSize || h < 1 || h > kIwJpegMaxSize || n < 1 || n > 3) {
    IP_FAIL(state, kIpBadParam);
  }

  IP_YIELD(state);
  if (!packingFits(mode, n, flags)) IP_FAIL(state, kIpBadParam);
  decoder->rowConverter = nullptr;
  decoder->outputConverter = nullptr;
  switch (mode) {
    case 2:
      decoder->outputConverter = iw_djpegOutPlanes;
      break;
    case 3:
      IWJ_TRY(state, ip_getRowConverter(state, 0, 2, 0, nullptr, nullptr, &decoder->rowConverter,
                                        nullptr));
      decoder->outputConverter = iw_djpegOutPlanesWordOrder;
      break;
    case 4:
      IWJ_TRY(state, jdx_forceGray(state, cinfo));
      break;
    case 5:
      IWJ_TRY(state, jdx_forceGray(state, cinfo));
      IWJ_TRY(state, ip_getRowConverter(state, 0, 2, 0, nullptr, nullptr, &decoder->rowConverter,
                                        nullptr));
      decoder->outputConverter = iw_djpegOutGrayWordOrder;
      break;
    case 6:
      IWJ_TRY(state, jdx_forceGray(state, cinfo));
      decoder->outputConverter = iw_djpegOutGray4A;
      break;
    case 7:
      IWJ_TRY(state, jdx_forceGray(state, cinfo));
      decoder->outputConverter = iw_djpegOutGray4B;
      break;
    default:
      break;
  }

  IP_YIELD(state);
  IWJ_TRY(state, jdx_setSmoothing(state, cinfo, 0));

  IP_YIELD(state);
  uint32_t multiScan = 0;
  IWJ_TRY(state, jdx_bufferedImage(state, cinfo, decoder->bufferedRequest, &multiScan));

  if ((flags & kIwJpegNoColorConversion) != 0) {
    IP_YIELD(state);
    IWJ_TRY(state, jdx_setColorSpaces(state, cinfo, JCS_UNKNOWN));
  }

  const bool componentPath = componentPathFits(cinfo, mode);
  if (componentPath) IWJ_TRY(state, jdx_setRawOutput(state, cinfo));

  IP_YIELD(state);
  IWJ_TRY(state, jdx_startDecompress(state, cinfo));

  IP_YIELD(state);
  decoder->rowBuffers = nullptr;
  decoder->componentRows = nullptr;
  if (componentPath) {
    IWJ_TRY(state, allocComponentRows(state, decoder));
  } else {
    IWJ_TRY(state, iw_djpegAllocRows(state, decoder, 1, &decoder->rowBuffers));
    decoder->rowBuffersOwned = 1;
  }
  *width = w;
  *height = h;
  *components = n;
  return kIpOk;
}

}  // namespace

uint32_t iw_djpegStart(IPWState* state, IWJpegDecoder* decoder, IwJpegReadFn readFn, void* readArg,
                       uint32_t reserved, int32_t mode, double scale, uint32_t* width,
                       uint32_t* height, uint32_t* components, uint32_t flags, uint32_t keep,
                       JdxMarkerTable markers) {
  if (state == nullptr) return kIpNullState;
  IP_YIELD(state);
  IWJ_NEED(state, readFn);
  return startAfterChecks(
      state, decoder,
      [&](j_decompress_ptr c) { return jdx_create(state, c, readFn, readArg, keep, markers); },
      reserved, mode, scale, width, height, components, flags);
}

uint32_t iw_djpegStartFromMemory(IPWState* state, IWJpegDecoder* decoder,
                                 const JdxMemoryStream& stream, uint32_t reserved, int32_t mode,
                                 double scale, uint32_t* width, uint32_t* height,
                                 uint32_t* components, uint32_t flags) {
  if (state == nullptr) return kIpNullState;
  IP_YIELD(state);
  return startAfterChecks(
      state, decoder,
      [&](j_decompress_ptr c) { return jdx_createFromMemory(state, c, stream, 0, nullptr); },
      reserved, mode, scale, width, height, components, flags);
}

uint32_t iw_djpegReadRows(IPWState* state, IWJpegDecoder* decoder, IwJpegRows rows) {
  if (state == nullptr) return kIpNullState;
  IWJ_NEED(state, decoder);
  IWJ_NEED(state, rows);
  j_decompress_ptr cinfo = lib(decoder);
  IP_YIELD(state);
  if (decoder->componentRows != nullptr) return readComponentRows(state, decoder, rows);
  uint32_t count = 0;
  IWJ_TRY(state, jdx_getRowsAvailable(state, cinfo, &count));
  decoder->rowsThisRead = count;
  if (count == 0) return kIpOk;
  IP_YIELD(state);
  if (decoder->outputConverter == nullptr) {
    IWJ_TRY(state, jdx_readScanlines(state, cinfo, rows[0], count));
    return kIpOk;
  }
  IWJ_NEED(state, decoder->rowBuffers);
  IWJ_TRY(state, jdx_readScanlines(state, cinfo, decoder->rowBuffers[0], count));
  IP_YIELD(state);
  IWJ_TRY(state, decoder->outputConverter(state, decoder, rows));
  return kIpOk;
}

uint32_t iw_djpegGetRowsPerRead(IPWState* state, IWJpegDecoder* decoder, uint32_t* rows) {
  if (state == nullptr) return kIpNullState;
  IWJ_NEED(state, decoder);
  IWJ_NEED(state, rows);
  *rows = rowsPerRead(decoder);
  return kIpOk;
}

uint32_t iw_djpegSetBufferedImage(IPWState* state, IWJpegDecoder* decoder, uint32_t request) {
  if (state == nullptr) return kIpNullState;
  IWJ_NEED(state, decoder);
  decoder->bufferedRequest = request;
  return kIpOk;
}

// 1. Each plane's row-pointer array carries one null entry after its rows-per-read pointers, so
//    freeing needs nothing from the decompressor (which a failure may already have released).
// 2. Every block is zero-filled through the class-0 calloc hook; a failure frees what was made.
uint32_t iw_djpegAllocRows(IPWState* state, IWJpegDecoder* decoder, uint32_t withRows,
                           IwJpegRows* out) {
  if (state == nullptr) return kIpNullState;
  IWJ_NEED(state, decoder);
  IWJ_NEED(state, out);
  if (*out != nullptr) IP_FAIL(state, kIpExpectedNull);
  IP_YIELD(state);
  const uint32_t rows = rowsPerRead(decoder);
  const uint32_t planes = planeCount(decoder->mode);
  const size_t bytes = rowBytes(decoder);
  auto top = static_cast<IwJpegRows>(ip_callocHeader(state, planes, sizeof(uint8_t**)));
  bool failed = top == nullptr;
  for (uint32_t p = 0; !failed && p < planes; ++p) {
    top[p] = static_cast<uint8_t**>(ip_callocHeader(state, rows + 1, sizeof(uint8_t*)));
    failed = top[p] == nullptr;
    for (uint32_t r = 0; !failed && withRows != 0 && r < rows; ++r) {
      top[p][r] = static_cast<uint8_t*>(ip_callocHeader(state, bytes, 1));
      failed = top[p][r] == nullptr;
    }
  }
  if (failed) {
    if (top != nullptr) iw_djpegFreeRows(state, decoder, withRows, top);
    IP_FAIL(state, kIpNoMemory);
  }
  *out = top;
  return kIpOk;
}

uint32_t iw_djpegFreeRows(IPWState* state, IWJpegDecoder* decoder, uint32_t withRows,
                          IwJpegRows rows) {
  if (state == nullptr) return kIpNullState;
  IWJ_NEED(state, decoder);
  IWJ_NEED(state, rows);
  const uint32_t planes = planeCount(decoder->mode);
  for (uint32_t p = 0; p < planes; ++p) {
    if (rows[p] == nullptr) continue;
    if (withRows != 0) {
      for (uint8_t** row = rows[p]; *row != nullptr; ++row) ip_freeHeader(state, *row);
    }
    ip_freeHeader(state, rows[p]);
  }
  ip_freeHeader(state, rows);
  return kIpOk;
}

uint32_t iw_djpegFinish(IPWState* state, IWJpegDecoder* decoder) {
  if (state == nullptr) return kIpNullState;
  IWJ_NEED(state, decoder);
  if (decoder->rowBuffers != nullptr) {
    IP_YIELD(state);
    IWJ_TRY(state, iw_djpegFreeRows(state, decoder, decoder->rowBuffersOwned, decoder->rowBuffers));
    decoder->rowBuffers = nullptr;
  }
  freeComponentRows(state, decoder);
  IP_YIELD(state);
  IWJ_TRY(state, jdx_finish(state, lib(decoder)));
  return kIpOk;
}

// The readers' clean-up after a failure: the library's destroy, then this.  It also frees the
// glue's own row buffers, which only a successful finish frees otherwise, so that no failure
// after the start leaves them behind.
uint32_t iw_djpegFreeErrorMgr(IPWState* state, IWJpegDecoder* decoder) {
  if (decoder == nullptr) return kIpNullPointer;
  if (decoder->rowBuffers != nullptr && state != nullptr) {
    iw_djpegFreeRows(state, decoder, decoder->rowBuffersOwned, decoder->rowBuffers);
    decoder->rowBuffers = nullptr;
  }
  freeComponentRows(state, decoder);
  void* block = decoder->cinfo.err;
  decoder->cinfo.err = nullptr;
  jdx_free(state, &block);
  return kIpOk;
}

// ---- thin entry points ----

uint32_t iw_djpegOpen(IPWState* state, IwJpegReadFn readFn, void* readArg, IWJpegDecoder* decoder) {
  if (state == nullptr) return kIpNullState;
  IP_YIELD(state);
  IWJ_NEED(state, decoder);
  IWJ_NEED(state, readArg);
  decoder->rowBuffers = nullptr;
  IWJ_TRY(state, jdx_create(state, lib(decoder), readFn, readArg, 0, nullptr));
  return kIpOk;
}

uint32_t iw_djpegOpenFile(IPWState* state, FILE* file, IWJpegDecoder* decoder) {
  return iw_djpegOpen(state, iw_djpegFileRead, file, decoder);
}

uint32_t iw_djpegClose(IPWState* state, IWJpegDecoder* decoder) {
  if (state == nullptr) return kIpNullState;
  IP_YIELD(state);
  IWJ_NEED(state, decoder);
  IWJ_TRY(state, jdx_destroy(state, lib(decoder)));
  return kIpOk;
}

namespace {

// One thin getter: poll, check, forward, report.
template <typename Forward>
uint32_t forward(IPWState* state, IWJpegDecoder* decoder, const void* result, Forward call) {
  if (state == nullptr) return kIpNullState;
  IP_YIELD(state);
  IWJ_NEED(state, decoder);
  IWJ_NEED(state, result);
  IWJ_TRY(state, call(lib(decoder)));
  return kIpOk;
}

}  // namespace

uint32_t iw_djpegGetWidth(IPWState* state, IWJpegDecoder* decoder, uint32_t* value) {
  return forward(state, decoder, value,
                 [&](j_decompress_ptr c) { return jdx_getWidth(state, c, value); });
}

uint32_t iw_djpegGetHeight(IPWState* state, IWJpegDecoder* decoder, uint32_t* value) {
  return forward(state, decoder, value,
                 [&](j_decompress_ptr c) { return jdx_getHeight(state, c, value); });
}

uint32_t iw_djpegGetComponents(IPWState* state, IWJpegDecoder* decoder, uint32_t* value) {
  return forward(state, decoder, value,
                 [&](j_decompress_ptr c) { return jdx_getComponents(state, c, value); });
}

uint32_t iw_djpegGetDensity(IPWState* state, IWJpegDecoder* decoder, uint32_t* xDensity,
                            uint32_t* yDensity, uint32_t* unit) {
  const bool all = xDensity != nullptr && yDensity != nullptr && unit != nullptr;
  return forward(state, decoder, all ? unit : nullptr, [&](j_decompress_ptr c) {
    return jdx_getDensity(state, c, xDensity, yDensity, unit);
  });
}

uint32_t iw_djpegGetOutputPosition(IPWState* state, IWJpegDecoder* decoder, uint32_t* scan,
                                   uint32_t* scanline) {
  const bool all = scan != nullptr && scanline != nullptr;
  return forward(state, decoder, all ? scanline : nullptr, [&](j_decompress_ptr c) {
    return jdx_getOutputPosition(state, c, scan, scanline);
  });
}

uint32_t iw_djpegGetMcuRows(IPWState* state, IWJpegDecoder* decoder, uint32_t* value) {
  return forward(state, decoder, value, [&](j_decompress_ptr c) {
    *value = c->MCU_rows_in_scan;
    return kIpOk;
  });
}

uint32_t iw_djpegGetMessageText(IPWState* state, IWJpegDecoder* decoder, const char** address) {
  return forward(state, decoder, address,
                 [&](j_decompress_ptr c) { return jdx_getMessageText(state, c, address); });
}

uint32_t iw_djpegSetSmoothing(IPWState* state, IWJpegDecoder* decoder, uint32_t on) {
  return forward(state, decoder, decoder,
                 [&](j_decompress_ptr c) { return jdx_setSmoothing(state, c, on); });
}

uint32_t iw_djpegStartOutputPass(IPWState* state, IWJpegDecoder* decoder, int32_t scan) {
  return forward(state, decoder, decoder,
                 [&](j_decompress_ptr c) { return jdx_startOutput(state, c, scan); });
}

uint32_t iw_djpegFinishOutputPass(IPWState* state, IWJpegDecoder* decoder) {
  return forward(state, decoder, decoder,
                 [&](j_decompress_ptr c) { return jdx_finishOutput(state, c); });
}

uint32_t iw_djpegInputComplete(IPWState* state, IWJpegDecoder* decoder, uint32_t* done) {
  return forward(state, decoder, done,
                 [&](j_decompress_ptr c) { return jdx_inputComplete(state, c, done); });
}

// ---- output converters ----

namespace {

// The interleaved samples of each pixel of every row read go to the three planes.
template <bool kWordOrder>
uint32_t outPlanes(IWJpegDecoder* decoder, IwJpegRows rows) {
  const uint32_t width = decoder->cinfo.image_width;
  for (uint32_t r = 0; r < decoder->rowsThisRead; ++r) {
    uint8_t* const planes[3] = {rows[0][r], rows[1][r], rows[2][r]};
    splitPlanes(decoder->rowBuffers[0][r], planes, width, kWordOrder);
  }
  return kIpOk;
}

}  // namespace

// Mode 2: the interleaved samples of each pixel go to the three planes.
uint32_t iw_djpegOutPlanes(IPWState* state, IWJpegDecoder* decoder, IwJpegRows rows) {
  return outPlanes<false>(decoder, rows);
}

// Mode 3: the same in word order.  De-interleaving and the byte swap of every word run as one
// pass straight into the caller's rows (the glue's second plane array stays as scratch room);
// a last partial word receives only the bytes of its pixels.
uint32_t iw_djpegOutPlanesWordOrder(IPWState* state, IWJpegDecoder* decoder, IwJpegRows rows) {
  return outPlanes<true>(decoder, rows);
}

// Mode 5: each grey row through the word byte swap, the last width mod 4 bytes one by one.
uint32_t iw_djpegOutGrayWordOrder(IPWState* state, IWJpegDecoder* decoder, IwJpegRows rows) {
  const uint32_t width = decoder->cinfo.image_width;
  for (uint32_t r = 0; r < decoder->rowsThisRead; ++r) {
    greyRowWordOrder(state, decoder, decoder->rowBuffers[0][r], rows[0][r], width);
  }
  return kIpOk;
}

namespace {

// Two 8-bit grey pixels as one byte of 4-bit pixels: the high nibble of each, left one high.
inline uint8_t nibblePair(uint8_t left, uint8_t right) {
  return static_cast<uint8_t>((left & 0xF0) | (right >> 4));
}

template <void (*Pack)(const uint8_t*, uint8_t*, uint32_t)>
uint32_t outGray4(IPWState* state, IWJpegDecoder* decoder, IwJpegRows rows) {
  const uint32_t width = decoder->cinfo.image_width;
  for (uint32_t r = 0; r < decoder->rowsThisRead; ++r) {
    IP_YIELD(state);
    Pack(decoder->rowBuffers[0][r], rows[0][r], width);
  }
  return kIpOk;
}

}  // namespace

// Byte k holds pixels 2k (high nibble) and 2k + 1; an odd last pixel goes to the high nibble of
// its byte and the low nibble keeps what the row held.
void iw_djpegPackGray4A(const uint8_t* source, uint8_t* destination, uint32_t width) {
  uint32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    const uint8_t word[4] = {
        nibblePair(source[x], source[x + 1]), nibblePair(source[x + 2], source[x + 3]),
        nibblePair(source[x + 4], source[x + 5]), nibblePair(source[x + 6], source[x + 7])};
    memcpy(destination + x / 2, word, 4);
  }
  for (; x + 2 <= width; x += 2) destination[x / 2] = nibblePair(source[x], source[x + 1]);
  if (x < width) {
    uint8_t& last = destination[x / 2];
    last = static_cast<uint8_t>((source[x] & 0xF0) | (last & 0x0F));
  }
}

// The bytes of iw_djpegPackGray4A in pixr word order (byte k at k ^ 3): pixel 0 sits in the
// most significant nibble of the first word; a nibble after an odd last pixel is 0.
void iw_djpegPackGray4B(const uint8_t* source, uint8_t* destination, uint32_t width) {
  uint32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    const uint8_t word[4] = {
        nibblePair(source[x + 6], source[x + 7]), nibblePair(source[x + 4], source[x + 5]),
        nibblePair(source[x + 2], source[x + 3]), nibblePair(source[x], source[x + 1])};
    memcpy(destination + x / 2, word, 4);
  }
  for (; x < width; x += 2) {
    const uint8_t right = x + 1 < width ? source[x + 1] : 0;
    destination[(x / 2) ^ 3] = nibblePair(source[x], right);
  }
}

uint32_t iw_djpegOutGray4A(IPWState* state, IWJpegDecoder* decoder, IwJpegRows rows) {
  return outGray4<iw_djpegPackGray4A>(state, decoder, rows);
}

uint32_t iw_djpegOutGray4B(IPWState* state, IWJpegDecoder* decoder, IwJpegRows rows) {
  return outGray4<iw_djpegPackGray4B>(state, decoder, rows);
}

// ---- whole-image decoders ----

uint32_t iw_djpegFileRead(IPWState* state, void* file, void* buffer, uint32_t count,
                          uint32_t* bytesRead) {
  *bytesRead = static_cast<uint32_t>(fread(buffer, 1, count, static_cast<FILE*>(file)));
  return kIpOk;
}

namespace {

constexpr uint32_t k300Dpi = 300u << 16;

// What varies between the whole-image decoders.
struct WholeImage {
  int32_t mode;   // 3, 5 or 7
  int32_t depth;  // 8 or 4
  bool colour;    // three channels, colour space RGB
  bool density;   // the resolution of a new image from the stream's JFIF densities
  bool buffered;  // buffered-image request, a new image created initialised
  bool smoothed;  // smoothing switch from the caller
};

constexpr WholeImage kGray8{5, 8, false, false, false, false};
constexpr WholeImage kGray4{7, 4, false, false, false, false};
constexpr WholeImage kColour{3, 8, true, false, false, false};
constexpr WholeImage kFileColour{3, 8, true, true, false, false};
constexpr WholeImage kGray8Smoothed{5, 8, false, false, false, true};
constexpr WholeImage kColourSmoothed{3, 8, true, false, false, true};
constexpr WholeImage kColourBuffered{3, 8, true, false, true, false};

// A new image at the decoded size, or the caller's image checked for the member's layout.
uint32_t outputImage(IPWState* state, IWJpegDecoder* decoder, const WholeImage& member,
                     uint32_t width, uint32_t height, pixr** out) {
  const auto w = static_cast<int32_t>(width);
  const auto h = static_cast<int32_t>(height);
  if (*out == nullptr) {
    uint32_t xRes = k300Dpi, yRes = k300Dpi;
    if (member.density) {
      uint32_t x = 0, y = 0, unit = 0;
      IWJ_TRY(state, iw_djpegGetDensity(state, decoder, &x, &y, &unit));
      xRes = x << 16;
      yRes = y << 16;
    }
    if (!member.colour) {
      IWJ_TRY(state, w_createPixrNoInit(state, w, h, member.depth, xRes, yRes, kPixrFrame, out));
    } else if (member.buffered) {
      IWJ_TRY(state, w_createMultiPixr(state, w, h, member.depth, xRes, yRes, kPixrFrame, 3,
                                       kPixrColorRgb, nullptr, out));
    } else {
      IWJ_TRY(state, w_createMultiPixrNoInit(state, w, h, member.depth, xRes, yRes, kPixrFrame, 3,
                                             kPixrColorRgb, nullptr, out));
    }
    return kIpOk;
  }
  const uint32_t channels = member.buffered ? kPixrAnyChannels
                            : member.colour ? kPixrThreeChannels
                                            : kPixrOneChannel;
  const uint32_t depth = member.depth == 8 ? kPixrDepth8 : kPixrDepth4;
  IWJ_TRY(state, wp_checkPixr(state, *out, kPixrByteOrder0, depth, channels, kPixrFramed));
  // A given image must hold the decoded size.
  int32_t haveWidth = 0, haveHeight = 0;
  IWJ_TRY(state, w_getPixrWidth(state, *out, &haveWidth));
  IWJ_TRY(state, w_getPixrHeight(state, *out, &haveHeight));
  if (haveWidth < w || haveHeight < h) IP_FAIL(state, kIpBadDimensions);
  return kIpOk;
}

// Reads every row of one output pass into the image, rows-per-read pointers at a time.
uint32_t readPass(IPWState* state, IWJpegDecoder* decoder, uint32_t planes, uint8_t* const* starts,
                  const int32_t* strides, uint32_t height, IwJpegRows rows) {
  uint32_t perRead = 0;
  IWJ_TRY(state, iw_djpegGetRowsPerRead(state, decoder, &perRead));
  uint32_t filled = 0;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t p = 0; p < planes; ++p) {
      rows[p][filled] = starts[p] + static_cast<int64_t>(y) * strides[p];
    }
    if (++filled == perRead || y + 1 == height) {
      IWJ_TRY(state, iw_djpegReadRows(state, decoder, rows));
      filled = 0;
    }
  }
  return kIpOk;
}

// Everything after the start: the output image, the row arrays, the passes, the finish.  The
// caller's row arrays are returned through rows so that a failure can free them.
uint32_t decodeStarted(IPWState* state, IWJpegDecoder* decoder, const WholeImage& member,
                       uint32_t smoothing, uint32_t width, uint32_t height, uint32_t components,
                       pixr** out, IwJpegRows* rows) {
  if (member.colour && components != 3) IP_FAIL(state, kIpBadParam);
  pixr* image = *out;
  IWJ_TRY(state, outputImage(state, decoder, member, width, height, &image));
  *out = image;
  const uint32_t planes = member.colour ? 3 : 1;
  uint8_t* starts[3] = {};
  int32_t strides[3] = {};
  for (uint32_t p = 0; p < planes; ++p) {
    pixr* channel = nullptr;
    IWJ_TRY(state, w_getPixrChannel(state, image, static_cast<int32_t>(p), &channel));
    IWJ_TRY(state, w_getPixrImageStart(state, channel, &starts[p]));
    IWJ_TRY(state, w_getPixrBytesPerLine(state, channel, &strides[p]));
  }
  IWJ_TRY(state, iw_djpegAllocRows(state, decoder, 0, rows));
  if (member.smoothed) IWJ_TRY(state, iw_djpegSetSmoothing(state, decoder, smoothing));
  if (!member.buffered) {
    IWJ_TRY(state, readPass(state, decoder, planes, starts, strides, height, *rows));
  } else {
    // One pass per output scan until the input is complete: a single pass for every stream
    // the glue accepts.
    for (int32_t scan = 1;; ++scan) {
      IWJ_TRY(state, iw_djpegStartOutputPass(state, decoder, scan));
      IWJ_TRY(state, readPass(state, decoder, planes, starts, strides, height, *rows));
      IWJ_TRY(state, iw_djpegFinishOutputPass(state, decoder));
      uint32_t done = 0;
      IWJ_TRY(state, iw_djpegInputComplete(state, decoder, &done));
      if (done != 0) break;
    }
  }
  IWJ_TRY(state, iw_djpegFreeRows(state, decoder, 0, *rows));
  *rows = nullptr;
  IWJ_TRY(state, iw_djpegFinish(state, decoder));
  return kIpOk;
}

uint32_t decodeWhole(IPWState* state, IwJpegReadFn readFn, void* readArg, double scale,
                     uint32_t smoothing, const WholeImage& member, pixr** out) {
  if (state == nullptr) return kIpNullState;
  IWJ_NEED(state, readFn);
  IWJ_NEED(state, out);
  IWJpegDecoder decoder;
  memset(&decoder, 0, sizeof decoder);
  if (member.buffered) decoder.bufferedRequest = 1;
  uint32_t width = 0, height = 0, components = 0;
  uint32_t code = iw_djpegStart(state, &decoder, readFn, readArg, 0, member.mode, scale, &width,
                                &height, &components, 0, 0, nullptr);
  IwJpegRows rows = nullptr;
  if (code == kIpOk) {
    code = decodeStarted(state, &decoder, member, smoothing, width, height, components, out, &rows);
  }
  if (code == kIpOk) return kIpOk;
  IP_REPORT(state, code);
  if (rows != nullptr) iw_djpegFreeRows(state, &decoder, 0, rows);
  jpeg_destroy_decompress(&decoder.cinfo);
  iw_djpegFreeErrorMgr(state, &decoder);
  return code;
}

}  // namespace

uint32_t iw_djpegFileToGray8(IPWState* state, FILE* file, double scale, pixr** out) {
  if (state == nullptr) return kIpNullState;
  IWJ_NEED(state, file);
  return decodeWhole(state, iw_djpegFileRead, file, scale, 0, kGray8, out);
}

uint32_t iw_djpegFileToGray4(IPWState* state, FILE* file, double scale, pixr** out) {
  if (state == nullptr) return kIpNullState;
  IWJ_NEED(state, file);
  return decodeWhole(state, iw_djpegFileRead, file, scale, 0, kGray4, out);
}

uint32_t iw_djpegFileToColor(IPWState* state, FILE* file, double scale, pixr** out) {
  if (state == nullptr) return kIpNullState;
  IWJ_NEED(state, file);
  return decodeWhole(state, iw_djpegFileRead, file, scale, 0, kFileColour, out);
}

uint32_t iw_djpegReadGray8(IPWState* state, IwJpegReadFn readFn, void* readArg, double scale,
                           pixr** out) {
  return decodeWhole(state, readFn, readArg, scale, 0, kGray8, out);
}

uint32_t iw_djpegReadGray4(IPWState* state, IwJpegReadFn readFn, void* readArg, double scale,
                           pixr** out) {
  return decodeWhole(state, readFn, readArg, scale, 0, kGray4, out);
}

uint32_t iw_djpegReadColor(IPWState* state, IwJpegReadFn readFn, void* readArg, double scale,
                           pixr** out) {
  return decodeWhole(state, readFn, readArg, scale, 0, kColour, out);
}

uint32_t iw_djpegReadGray8Smoothed(IPWState* state, IwJpegReadFn readFn, void* readArg,
                                   uint32_t smoothing, pixr** out) {
  return decodeWhole(state, readFn, readArg, 1.0, smoothing, kGray8Smoothed, out);
}

uint32_t iw_djpegReadColorSmoothed(IPWState* state, IwJpegReadFn readFn, void* readArg,
                                   uint32_t smoothing, pixr** out) {
  return decodeWhole(state, readFn, readArg, 1.0, smoothing, kColourSmoothed, out);
}

uint32_t iw_djpegReadColorBuffered(IPWState* state, IwJpegReadFn readFn, void* readArg,
                                   double scale, pixr** out) {
  return decodeWhole(state, readFn, readArg, scale, 0, kColourBuffered, out);
}
