// image_convert.cpp: conversions between the pixel types of VekImage.
//
// Every pair of tags 1 to 6, 8 and 9 has an entry in one table: whether it is a promotion (no
// information lost), the scale and offset applied to each value, and the function that
// converts a whole image.  Packed images (tag 100) go through tag 5.  Nothing in the decoder
// calls these; they complete the image type.
//
//   imConvert, imCopySame, imPromote, imDemote, imIsPromotion
//
// Notes
//   1. A value becomes value * scale + offset; scale 1 and offset 0 for every pair but those
//      from tag 5 (bilevel bytes) to tags 1, 3, 6, 8 and 9: -255 and 255, so black (1) becomes
//      0 and white 255.
//   2. Colour to one channel is 0.299 R + 0.587 G + 0.114 B; one channel to colour repeats
//      the value.  Floating values go to integer types by truncation toward zero, and integers
//      to narrower ones by their low-order bytes (a value beyond 64 bits, or not a number,
//      counts as its nearest 64-bit value, or 0).
//   3. To tag 5: a float or double source gives 1 where its value is not 0; every other source
//      gives 1 where its value (for colour: each of its channels) is 0.
//   4. imPromote refuses a pair that is no promotion with kJb2Internal, reported (the process
//      is not ended).

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "jbig2/jb2.h"

namespace {

// Pixel types by tag: the stored type and the number of channels.
template <uint16_t Tag>
struct Pixel;
template <>
struct Pixel<kImTagGrey> {
  using T = uint8_t;
  static constexpr int n = 1;
};
template <>
struct Pixel<kImTagFloat> {
  using T = float;
  static constexpr int n = 1;
};
template <>
struct Pixel<kImTagRgb> {
  using T = uint8_t;
  static constexpr int n = 3;
};
template <>
struct Pixel<kImTagDouble> {
  using T = double;
  static constexpr int n = 1;
};
template <>
struct Pixel<kImTagBilevelBytes> {
  using T = uint8_t;
  static constexpr int n = 1;
};
template <>
struct Pixel<kImTagLong> {
  using T = int32_t;
  static constexpr int n = 1;
};
template <>
struct Pixel<kImTagShort> {
  using T = int16_t;
  static constexpr int n = 1;
};
template <>
struct Pixel<kImTagRgbFloat> {
  using T = float;
  static constexpr int n = 3;
};

template <typename T>
T store(double v) {
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(v);
  } else {
    // Truncation toward zero, then the low-order bytes.
    int64_t i = 0;
    if (v >= 9.2233720368547758e18) {
      i = INT64_MAX;
    } else if (v <= -9.2233720368547758e18) {
      i = INT64_MIN;
    } else if (v == v) {
      i = static_cast<int64_t>(v);
    }
    return static_cast<T>(static_cast<uint64_t>(i));
  }
}

template <uint16_t From, uint16_t To>
int32_t convertImage(const VekImage* src, double scale, double offset, VekImage** out) {
  using S = typename Pixel<From>::T;
  using D = typename Pixel<To>::T;
  constexpr int sn = Pixel<From>::n, dn = Pixel<To>::n;
  VekImage* dst = nullptr;
  const int32_t rc =
      imNew(src->state, To | kImTagNotCleared, src->width, src->height, src->x0, src->y0, &dst);
  if (rc != kJb2Ok) return rc;
  for (int32_t y = 0; y < src->height; ++y) {
    const auto* in = reinterpret_cast<const uint8_t*>(src->rows[y]);
    auto* outRow = reinterpret_cast<uint8_t*>(dst->rows[y]);
    for (int32_t x = 0; x < src->width; ++x) {
      S s[sn];
      std::memcpy(s, in + static_cast<size_t>(x) * sizeof s, sizeof s);
      D d[dn];
      if constexpr (To == kImTagBilevelBytes) {
        bool on = true;
        if constexpr (From == kImTagFloat || From == kImTagDouble) {
          on = s[0] != 0;
        } else {
          for (int c = 0; c < sn; ++c) on = on && s[c] == 0;
        }
        d[0] = on ? 1 : 0;
      } else if constexpr (sn == 3 && dn == 1) {
        d[0] = store<D>((0.299 * s[0] + 0.587 * s[1] + 0.114 * s[2]) * scale + offset);
      } else {
        for (int c = 0; c < dn; ++c) d[c] = store<D>(double(s[sn == 1 ? 0 : c]) * scale + offset);
      }
      std::memcpy(outRow + static_cast<size_t>(x) * sizeof d, d, sizeof d);
    }
  }
  *out = dst;
  return kJb2Ok;
}

using ConvertFn = int32_t (*)(const VekImage*, double, double, VekImage**);

struct Conversion {
  uint8_t promotion;
  double scale;
  double offset;
  ConvertFn convert;
};

constexpr uint16_t kTags[8] = {kImTagGrey,         kImTagFloat, kImTagRgb,   kImTagDouble,
                               kImTagBilevelBytes, kImTagLong,  kImTagShort, kImTagRgbFloat};

// P promotion, D demotion, '.' the same tag; rows and columns in the order of kTags.
constexpr const char* kKinds[8] = {".PPPDPPP", "D.DPDDDP", "DD.DDDDP", "DDD.DDDD",
                                   "PPPP.PPP", "DDDPD.DD", "DPDPDP.P", "DDDDDDD."};

constexpr int tagIndex(uint16_t tag) {
  for (int i = 0; i < 8; ++i) {
    if (kTags[i] == tag) return i;
  }
  return -1;
}

template <int F, int T>
constexpr Conversion entry() {
  constexpr uint16_t from = kTags[F], to = kTags[T];
  if constexpr (F == T) {
    return Conversion{0, 1, 0, nullptr};
  } else {
    const bool fromBilevel = from == kImTagBilevelBytes;
    const bool negative = fromBilevel && to != kImTagFloat && to != kImTagDouble;
    return Conversion{kKinds[F][T] == 'P', negative ? -255.0 : 1.0, negative ? 255.0 : 0.0,
                      convertImage<from, to>};
  }
}

template <int F, int... T>
constexpr void fillRow(Conversion (&row)[8], std::integer_sequence<int, T...>) {
  ((row[T] = entry<F, T>()), ...);
}

template <int... F>
constexpr auto buildTable(std::integer_sequence<int, F...>) {
  struct Table {
    Conversion at[8][8];
  } table{};
  (fillRow<F>(table.at[F], std::make_integer_sequence<int, 8>{}), ...);
  return table;
}

constexpr auto kTable = buildTable(std::make_integer_sequence<int, 8>{});

const Conversion* find(uint16_t from, uint16_t to) {
  const int f = tagIndex(from), t = tagIndex(to);
  if (f < 0 || t < 0 || f == t) return nullptr;
  return &kTable.at[f][t];
}

}  // namespace

bool imIsPromotion(uint16_t from, uint16_t to) {
  const Conversion* c = find(from, to);
  return c != nullptr && c->promotion != 0;
}

int32_t imCopySame(const VekImage* image, VekImage** out) {
  VekImage* copy = nullptr;
  const int32_t rc = imNew(image->state, image->tag | kImTagNotCleared, image->width, image->height,
                           image->x0, image->y0, &copy);
  if (rc != kJb2Ok) return rc;
  int32_t bytesPerPixel = 0;
  const uint64_t rowBytes = image->tag == kImTagPacked
                                ? static_cast<uint64_t>(image->bytesPerRow)
                                : (imBytesPerPixel(image, &bytesPerPixel),
                                   static_cast<uint64_t>(image->width) * bytesPerPixel);
  for (int32_t y = 0; y < image->height; ++y) {
    std::memcpy(copy->rows[y], image->rows[y], rowBytes);
  }
  *out = copy;
  return kJb2Ok;
}

int32_t imPromote(const VekImage* image, uint16_t tag, VekImage** out) {
  const Conversion* c = find(image->tag, tag);
  if (c == nullptr || c->promotion == 0) {
    return vekReport(image->state, kJb2Internal, "non-promotion request made to imPromote()");
  }
  return c->convert(image, c->scale, c->offset, out);
}

int32_t imDemote(const VekImage* image, uint16_t tag, VekImage** out) {
  const Conversion* c = find(image->tag, tag);
  if (c == nullptr) return vekReport(image->state, kJb2BadTag);
  return c->convert(image, c->scale, c->offset, out);
}

int32_t imConvert(const VekImage* image, uint16_t tag, VekImage** out) {
  if (tag == image->tag) return imCopySame(image, out);
  VekState* state = image->state;
  const bool known = [](uint16_t t) { return t == kImTagPacked || tagIndex(t) >= 0; }(tag);
  if (!known || (image->tag != kImTagPacked && tagIndex(image->tag) < 0)) {
    return vekReport(state, kJb2BadTag);
  }
  // Packed images go through bilevel bytes.
  VekImage* unpacked = nullptr;
  if (image->tag == kImTagPacked) {
    unpacked = imUnpackBits(image);
    if (unpacked == nullptr) return vekReport(state, kJb2NoPixelMemory);
    if (tag == kImTagBilevelBytes) {
      *out = unpacked;
      return kJb2Ok;
    }
    image = unpacked;
  }
  const uint16_t target = tag == kImTagPacked ? kImTagBilevelBytes : tag;
  VekImage* converted = nullptr;
  int32_t rc = kJb2Ok;
  if (target == image->tag) {
    converted = const_cast<VekImage*>(image);
  } else {
    rc = imIsPromotion(image->tag, target) ? imPromote(image, target, &converted)
                                           : imDemote(image, target, &converted);
  }
  if (rc == kJb2Ok && tag == kImTagPacked) {
    VekImage* packed = imPackBits(converted);
    if (converted != image) imFree(converted);
    converted = packed;
    if (packed == nullptr) rc = vekReport(state, kJb2NoPixelMemory);
  }
  if (rc == kJb2Ok) *out = converted;
  imFree(unpacked);
  return rc;
}
