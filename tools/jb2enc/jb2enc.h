// jb2enc.h: a JBIG2 segment writer for tests (embedded streams: no file header).
//
// It writes page information, end of page / stripe / file, profiles and extension segments,
// tables segments, Huffman symbol dictionaries (raw or MMR collective bitmaps, standard or
// custom tables), Huffman text regions (every REFCORNER, transposed or not, any combination
// operator, strips) and MMR generic regions, and any raw segment a test wants to compose.
// Huffman codes are assigned from the table lines (T.88 B.3) on the writer's side; MMR data
// comes from the test-side fax encoder.

#ifndef MRC_TOOLS_JB2ENC_JB2ENC_H_
#define MRC_TOOLS_JB2ENC_JB2ENC_H_

#include <cstdint>
#include <utility>
#include <vector>

#include "faxenc.h"

namespace jb2enc {

using faxenc::Bitmap;
using Bytes = std::vector<uint8_t>;

struct Header {
  uint32_t number = 0;
  uint8_t type = 0;
  bool retain = false;
  std::vector<uint32_t> referred;
  uint32_t page = 1;
  bool longPage = false;
  bool longForm = false;  // the long form of the referred-to count even for a short list
  bool unknownLength = false;
};

inline Header header(uint32_t number, uint8_t type, bool retain = false,
                     std::vector<uint32_t> referred = {}) {
  Header h;
  h.number = number;
  h.type = type;
  h.retain = retain;
  h.referred = std::move(referred);
  return h;
}

// One segment: header then data (dataLength = data.size() unless unknownLength).
void putSegment(Bytes& out, const Header& h, const Bytes& data);

struct PageInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t xRes = 0;
  uint32_t yRes = 0;
  uint8_t defaultPixel = 0;
  uint8_t defaultCombOp = 0;
  bool combOpOverridden = true;
  bool striped = false;
  uint16_t maxStripe = 0;
};
Bytes pageInfoData(const PageInfo& p);

struct Region {
  uint32_t width = 0, height = 0, x = 0, y = 0;
  uint8_t combOp = 0;
};
void putRegionInfo(Bytes& out, const Region& r);

// A generic region coded with MMR (EOFB after the last row).
Bytes genericMmrData(const Bitmap& bitmap, const Region& r);

// A Huffman table as its lines: PREFLEN, RANGELEN, RANGELOW; the lower, upper and OOB lines
// last, when present.
struct Line {
  int32_t preflen;
  int32_t rangelen;
  int32_t rangelow;
};
struct Table {
  std::vector<Line> lines;
  bool hasLow = false, hasHigh = false, hasOOB = false;
};
Table standardTable(int index);  // 1 to 15, the encoder's own transcription of T.88 Annex B
// A tables segment's data for a table of ordinary lines over [low, high) with the given
// prefix and range bit widths; the lower/upper lines and the OOB line get the given PREFLENs
// (0: none).  The Table the decoder will build from it is returned in table.
struct CustomTable {
  int32_t low = 0, high = 0;
  std::vector<Line> ordinary;  // rangelow is filled in
  int32_t lowPreflen = 0, highPreflen = 0, oobPreflen = 0;
  bool oob = false;
};
Bytes tablesSegmentData(const CustomTable& custom, Table* table);

// Writes value (or OOB) with a table; false when the table cannot code it.
class BitOut {
 public:
  void put(uint32_t value, int n);
  void align();
  const Bytes& bytes() const { return bytes_; }
  Bytes& bytes() { return bytes_; }

 private:
  Bytes bytes_;
  int used_ = 8;  // bits used in the last byte
};
bool putValue(BitOut& w, const Table& t, int64_t value, bool oob = false);

struct Symbol {
  Bitmap bitmap;
};

struct SymDictOptions {
  int dhTable = 0;      // 0 B.4, 1 B.5, 3 custom
  int dwTable = 0;      // 0 B.2, 1 B.3, 3 custom
  int bmsizeTable = 0;  // 0 B.1, 1 custom
  Table customDh, customDw, customBmsize;
  bool mmr = false;               // collective bitmaps MMR-coded
  std::vector<bool> exportFlags;  // input symbols then new symbols; empty: export all new
  int inputCount = 0;
};
// Symbols are grouped by height in the order given (a new height class whenever the height
// changes, so the caller gives them sorted by height).  Empty when a value falls where the
// selected tables give no code (a line of PREFLEN 0, or no line).
Bytes symbolDictionaryData(const std::vector<Symbol>& symbols, const SymDictOptions& o);

struct Instance {
  int32_t id;  // index into the region's symbols
  int32_t s;   // strip coordinate (CURS after the first, this is the wanted SI)
  int32_t t;   // strip-relative T
};
struct TextOptions {
  int refCorner = 1;  // 0 BOTTOMLEFT, 1 TOPLEFT, 2 BOTTOMRIGHT, 3 TOPRIGHT
  bool transposed = false;
  uint8_t combOp = 0;  // SBCOMBOP
  uint8_t defPixel = 0;
  int logStrips = 0;
  int dsOffset = 0;
  int fsTable = 0, dsTable = 0, dtTable = 0;  // 3: custom
  Table customFs, customDs, customDt;
};
// The instances are placed at (x, y) of their top-left pixel; the writer orders them into
// strips and computes the deltas.  widths / heights: the symbols' sizes (the symbol IDs are
// coded with equal code lengths).  Empty when a value has no code in the selected tables.
struct Placed {
  int32_t id;
  int32_t x, y;
};
Bytes textRegionData(const Region& r, const std::vector<Placed>& placed,
                     const std::vector<Bitmap>& symbols, const TextOptions& o);

// A text page made of seeded random glyphs: a symbol dictionary (segment 0, retained) and the
// page's own segments (page information, one immediate text region over the whole page that
// refers to segment 0, end of page); expected is the page the segments describe.
struct TextPage {
  Bytes dictionary;
  Bytes page;
  Bitmap expected;
};
struct TextPageOptions {
  int32_t width = 640;
  int32_t height = 480;
  int symbols = 60;
  int instances = 400;
  uint32_t seed = 1;
  bool mmr = false;  // MMR-coded collective bitmaps
};
TextPage textPage(const TextPageOptions& o);

}  // namespace jb2enc

#endif  // MRC_TOOLS_JB2ENC_JB2ENC_H_
