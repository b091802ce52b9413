// fuzz_jbig2_seeds: writes the JBIG2 fuzzer's seeds into a directory: text pages on raw and
// MMR collective bitmaps, custom tables, every REFCORNER, generic regions, a striped page and
// an extension segment, each as u16 width, u16 height, u16 shared length, shared segments,
// strip segments.

#include <cstdio>
#include <string>
#include <vector>

#include "jb2enc.h"
#include "jbig2/jb2.h"

namespace {

using jb2enc::Bytes;

// Composes a fixed set of small JBIG2 streams and writes each to its own file in the directory
// given as argument. seed() puts a little-endian size header before the shared and the strip
// segments, while pageInfo() makes the page information segment for the hand-built pages. main
// collects the seeds in memory first, from textPage and from segments built one by one, and then
// writes them out as seed_0, seed_1 and so on.
Bytes seed(uint32_t w, uint32_t h, const Bytes& shared, const Bytes& strip) {
  Bytes out;
  for (uint32_t v : {w, h, static_cast<uint32_t>(shared.size())}) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  out.insert(out.end(), shared.begin(), shared.end());
  out.insert(out.end(), strip.begin(), strip.end());
  return out;
}

// A striped page gets the height value that means unknown and a maximum stripe of 16 rows; h is
// then ignored.
Bytes pageInfo(uint32_t number, uint32_t w, uint32_t h, bool striped = false) {
  jb2enc::PageInfo info;
  info.width = w;
  info.height = striped ? 0xFFFFFFFFu : h;
  info.striped = striped;
  info.maxStripe = striped ? 16 : 0;
  Bytes s;
  jb2enc::putSegment(s, jb2enc::header(number, kJb2PageInformation), jb2enc::pageInfoData(info));
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fuzz_jbig2_seeds DIR\n");
    return 2;
  }
  std::vector<Bytes> seeds;
  for (bool mmr : {false, true}) {
    jb2enc::TextPageOptions o;
    o.width = 120;
    o.height = 64;
    o.symbols = 8;
    o.instances = 30;
    o.mmr = mmr;
    o.seed = mmr ? 2 : 1;
    const jb2enc::TextPage p = jb2enc::textPage(o);
    seeds.push_back(seed(120, 64, p.dictionary, p.page));
  }
  // Every REFCORNER, transposed or not, each combination operator, over custom tables.
  faxenc::Bitmap a(5, 7), b(9, 4);
  for (int32_t i = 0; i < 5; ++i) a.at(i, i) = 1;
  for (int32_t i = 0; i < 9; ++i) b.at(i, 3) = 1;
  // b is 4 rows high and a is 7, so b has to come first for the height differences to be codable.
  // Id 0 is therefore b and id 1 is a, and the text regions below pass their bitmaps in the same
  // order.
  const std::vector<jb2enc::Symbol> symbols = {{b}, {a}};
  jb2enc::SymDictOptions dict;
  dict.mmr = true;
  Bytes shared;
  jb2enc::putSegment(shared, jb2enc::header(0, kJb2SymbolDictionary, true),
                     jb2enc::symbolDictionaryData(symbols, dict));
  jb2enc::CustomTable delta;
  delta.low = -64;
  delta.high = 64;
  // Four lines of 32 values each fill the range from -64 to 63 exactly. Their start values are
  // worked out by tablesSegmentData, so the zeros here are not used.
  delta.ordinary = {{4, 5, 0}, {3, 5, 0}, {2, 5, 0}, {2, 5, 0}};
  delta.lowPreflen = 4;
  delta.highPreflen = 3;
  for (int corner = 0; corner < 4; ++corner) {
    for (bool transposed : {false, true}) {
      jb2enc::TextOptions t;
      t.refCorner = corner;
      t.transposed = transposed;
      t.combOp = static_cast<uint8_t>(corner + transposed);
      // Corners 0 and 2 use strips one row high, corners 1 and 3 strips of two rows.
      t.logStrips = corner & 1;
      Bytes strip = pageInfo(1, 40, 30);
      std::vector<uint32_t> referred = {0};
      // Just corner 3 brings its own table, for the first S of each strip. Its segment must
      // precede the text region that refers to it, and the call also fills customFs, which
      // textRegionData needs to write with the same codes.
      if (corner == 3) {
        jb2enc::putSegment(strip, jb2enc::header(2, kJb2Tables, true),
                           jb2enc::tablesSegmentData(delta, &t.customFs));
        t.fsTable = 3;
        referred.push_back(2);
      }
      // The third instance, 9 by 4 pixels at (30, 26), ends on row 29, the last row of the page.
      jb2enc::putSegment(strip, jb2enc::header(3, kJb2ImmediateTextRegion, false, referred),
                         jb2enc::textRegionData({40, 30, 0, 0, 0},
                                                {{0, 2, 3}, {1, 4, 5}, {0, 30, 26}}, {b, a}, t));
      seeds.push_back(seed(40, 30, shared, strip));
    }
  }
  {
    // Generic regions, a striped page with an end of stripe, an extension comment.
    faxenc::Bitmap g(20, 10);
    for (int32_t x = 0; x < 20; ++x) g.at(x, x / 2) = 1;
    Bytes strip = pageInfo(0, 32, 16, true);
    jb2enc::putSegment(strip, jb2enc::header(1, kJb2ImmediateGenericRegion),
                       jb2enc::genericMmrData(g, {20, 10, 4, 2, 2}));
    // The data is the number of the stripe's last row, 15 for this page of 16 rows.
    jb2enc::putSegment(strip, jb2enc::header(2, kJb2EndOfStripe), {0, 0, 0, 15});
    jb2enc::putSegment(strip, jb2enc::header(3, kJb2Extension), {0x20, 0, 0, 0, 'c'});
    jb2enc::putSegment(strip, jb2enc::header(4, kJb2EndOfPage), {});
    seeds.push_back(seed(32, 16, {}, strip));
  }
  for (size_t i = 0; i < seeds.size(); ++i) {
    const std::string path = std::string(argv[1]) + "/seed_" + std::to_string(i);
    FILE* f = fopen(path.c_str(), "wb");
    // The directory must already exist, as it is not created here. A file that cannot be opened
    // ends the run with status 1, leaving the seeds already written in place; a wrong argument
    // count gives 2.
    if (f == nullptr) return 1;
    fwrite(seeds[i].data(), 1, seeds[i].size(), f);
    fclose(f);
  }
  // Two text pages, eight corner and transposition pairs and the striped page make 11 seeds.
  printf("%zu seeds\n", seeds.size());
  return 0;
}
