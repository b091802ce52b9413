// fuzz_token_seeds DIR: writes the token fuzzer's seeds from the test encoder: header bytes
// (flags, image size, dictionary lengths), then one or two dictionary blocks (uncompressed and
// MMR-coded bitmaps, single- and multi-page) and a strip placing their symbols with each
// strip size and table choice, normal and transposed.

#include <cstdio>
#include <string>
#include <vector>

#include "tokenenc.h"

namespace {

// Builds six inputs for the token codec and writes them as token0 to token5 in the given
// directory. box makes a symbol with a fixed pixel pattern; main fills one or two dictionaries
// with such symbols, places them, and derives the strip options from the variant number. A file
// holds the flag byte, the image size, the block lengths, the blocks and the strip, in that order.
// Nothing is random, so each run gives the same bytes.
tokenenc::Symbol box(int32_t w, int32_t h, uint32_t uses, uint32_t seed) {
  tokenenc::Symbol s;
  s.width = w;
  s.height = h;
  s.useCount = uses;
  s.px.resize(size_t(w) * h);
  for (size_t i = 0; i < s.px.size(); ++i) s.px[i] = ((i * 7 + seed) % 5) < 2;
  return s;
}

// Low byte first, and only the low 16 bits: 300 becomes 2C 01.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fuzz_token_seeds DIR\n");
    return 2;
  }
  int n = 0;
  for (int variant = 0; variant < 6; ++variant) {
    const bool two = variant % 2 == 1;
    std::vector<tokenenc::Dictionary> dicts(two ? 2 : 1);
    dicts[0].id = 7;
    dicts[0].mmr = variant >= 2;
    dicts[0].multiPage = variant == 5;
    for (int i = 0; i < 6; ++i) {
      dicts[0].symbols.push_back(box(3 + i * 4, 5 + (i % 3) * 6, 2 + i, i));
    }
    if (two) {
      // The lower id makes this dictionary sort ahead of the first one when codes are derived,
      // though it is added second.
      dicts[1].id = 3;
      dicts[1].symbols.push_back(box(40, 9, 3, 9));
      dicts[1].symbols.push_back(box(130, 4, 2, 1));
    }
    const uint32_t width = 300, height = 90;
    std::vector<tokenenc::Placement> places;
    for (uint32_t k = 0; k < 14; ++k) {
      // With two dictionaries, k = 0, 4, 8 and 12 take symbols 0, 1, 0, 1 of the second.
      const uint32_t d = two && k % 4 == 0 ? 1 : 0;
      const uint32_t s = d == 1 ? k / 4 % 2 : k % 6;
      const auto& sym = dicts[d].symbols[s];
      // The remainders keep each symbol inside the image; the widest is 130 of 300 and the tallest
      // 17 of 90.
      places.push_back(
          {d, s, int64_t(k * 19 % (width - sym.width)), int64_t(k * 13 % (height - sym.height))});
    }
    tokenenc::StripOptions o;
    o.stripSize = variant % 3 == 0 ? 1 : variant % 3 == 1 ? 2 : 4;
    o.sOffset = variant;
    o.firstSTable = variant % 2;
    o.deltaSTable = variant % 3;
    o.deltaTTable = (variant + 1) % 3;
    o.transposed = variant == 4;
    std::vector<uint8_t> out = {static_cast<uint8_t>(two ? 1 : 0)};
    put16(out, width);
    put16(out, height);
    std::vector<std::vector<uint8_t>> blocks;
    for (const auto& d : dicts) blocks.push_back(tokenenc::encodeDictionary(d));
    for (const auto& b : blocks) put16(out, static_cast<uint32_t>(b.size()));
    for (const auto& b : blocks) out.insert(out.end(), b.begin(), b.end());
    const std::vector<uint8_t> strip = tokenenc::encodeStrip(dicts, places, width, height, o);
    out.insert(out.end(), strip.begin(), strip.end());
    const std::string path = std::string(argv[1]) + "/token" + std::to_string(n++);
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return 1;
    fwrite(out.data(), 1, out.size(), f);
    fclose(f);
  }
  printf("%d seeds\n", n);
  return 0;
}
