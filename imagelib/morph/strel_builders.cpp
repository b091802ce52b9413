// strel_builders.cpp: builders of block and hit-and-miss elements, and of the predefined elements.
//
//   i_makeBrickStrelWH       solid block of hits, origin at its centre
//   i_makeHitMissHorizStrel  three dots of a horizontal line with background above and below
//   i_makeHitMissVertStrel   three dots of a vertical line with background left and right
//   i_makeStdStrel           take a reference to predefined element 1 to 66, building it once
//                            (under the manager's lock: the element is shared by every state)

#include "imagelib/strel.h"
#include "platform/platform.h"

namespace {

const char kUnitFile[] = IP_UNIT_FILE("strlinit");

// Elements 44 to 56, 59 to 62, 64 to 66 as rows of H (hit), M (miss) and . (don't care).
struct PatternStrel {
  int32_t id;
  int32_t width, height, originX, originY;
  const char* rows;  // rows separated by '/'
};

constexpr PatternStrel kPatterns[] = {
    {44, 2, 2, 0, 0, ".H/H."},
    {45, 2, 2, 0, 0, "H./.H"},
    {46, 3, 3, 1, 1, "MMM/MHM/MMM"},
    {47, 4, 4, 1, 1, "MMMM/M..M/M..M/MMMM"},
    {48, 5, 5, 2, 2, "MMMMM/M...M/M...M/M...M/MMMMM"},
    {49, 6, 6, 2, 2, "MMMMMM/M....M/M....M/M....M/M....M/MMMMMM"},
    {50, 3, 3, 1, 1, "HHH/HMH/HHH"},
    {51, 4, 4, 1, 1, "HHHH/H..H/H..H/HHHH"},
    {52, 5, 5, 2, 2, "HHHHH/H...H/H...H/H...H/HHHHH"},
    {53, 5, 5, 2, 2, "H.H.H/...../H.H.H/...../H.H.H"},
    {54, 7, 7, 3, 3, "...H.../.HHHH../.H....H/HH.H..H/HH....H/......./...HH.."},
    {55, 9, 9, 4, 4,
     "M...M...M/........./........./........./H.H.H.H.H/........./........./........./"
     "M...M...M"},
    {56, 9, 9, 4, 4,
     "M...H...M/........./....H..../........./M...H...M/........./....H..../........./"
     "M...H...M"},
    {59, 3, 3, 1, 1, ".M./M../.HH"},
    {60, 6, 10, 3, 5, "...M.H/....../....../..M.H./....../....../.M.H../....../....../M.H..."},
    {61, 5, 2, 2, 1, "MMMMM/HHHHM"},
    {62, 2, 5, 1, 1, "MM/MH/MH/MH/MH"},
    {64, 3, 3, 1, 1, "..H/.H./H.."},
    {65, 3, 3, 1, 1, "H../.H./..H"},
    {66, 2, 2, 0, 0, "../.."},
};

// Blocks of ids 1 to 43: width and height; the origin is the block's centre (id 24 aside).
struct BrickSize {
  int32_t width, height;
};
constexpr BrickSize kBricks[44] = {
    {0, 0},  {2, 1},  {1, 2},  {3, 1},  {1, 3},  {4, 1},  {1, 4},  {5, 1},  {1, 5},
    {6, 1},  {1, 6},  {7, 1},  {1, 7},  {8, 1},  {1, 8},  {9, 1},  {1, 9},  {10, 1},
    {1, 10}, {11, 1}, {1, 11}, {15, 1}, {1, 15}, {19, 1}, {1, 19}, {20, 1}, {1, 20},
    {25, 1}, {1, 25}, {30, 1}, {1, 30}, {35, 1}, {1, 35}, {40, 1}, {1, 40}, {45, 1},
    {1, 45}, {50, 1}, {1, 50}, {1, 1},  {2, 2},  {3, 3},  {4, 4},  {5, 5},
};

uint32_t buildPattern(IPWState* heap, const PatternStrel& p, Strel** out) {
  uint32_t rc = i_createStrel(heap, p.width, p.height, out);
  if (rc != 0) return rc;
  Strel* s = *out;
  s->originX = p.originX;
  s->originY = p.originY;
  int32_t x = 0, y = 0;
  for (const char* c = p.rows; *c != '\0'; ++c) {
    if (*c == '/') {
      ++y;
      x = 0;
      continue;
    }
    if (y < s->height && x < s->width) {
      s->rows[y][x] = *c == 'H' ? kStrelHit : *c == 'M' ? kStrelMiss : kStrelDontCare;
    }
    ++x;
  }
  return kIpOk;
}

// Elements 57, 58 and 63, which follow a rule rather than a drawing.
uint32_t buildRule(IPWState* heap, int32_t id, Strel** out) {
  if (id == 57 || id == 58) {
    bool horizontal = id == 57;
    uint32_t rc = i_createStrel(heap, horizontal ? 40 : 1, horizontal ? 1 : 40, out);
    if (rc != 0) return rc;
    Strel* s = *out;
    s->originX = horizontal ? 19 : 0;
    s->originY = horizontal ? 0 : 19;
    for (int32_t k = 0; k < 40; k += 3) {
      if (horizontal) {
        s->rows[0][k] = kStrelHit;
      } else {
        s->rows[k][0] = kStrelHit;
      }
    }
    return kIpOk;
  }
  // id 63: 5 x 21, hits at column 0 of even rows, misses at column 4 of every fifth row.
  uint32_t rc = i_createStrel(heap, 5, 21, out);
  if (rc != 0) return rc;
  Strel* s = *out;
  s->originX = 4;
  s->originY = 10;
  for (int32_t y = 0; y < 21; y += 2) s->rows[y][0] = kStrelHit;
  for (int32_t y = 0; y < 21; y += 5) s->rows[y][4] = kStrelMiss;
  return kIpOk;
}

uint32_t buildStdStrel(IPWState* heap, int32_t id, Strel** out) {
  if (id <= 43) {
    uint32_t rc = i_makeBrickStrelWH(heap, kBricks[id].width, kBricks[id].height, out);
    if (rc == 0 && id == 24) (*out)->originY = 10;
    return rc;
  }
  for (const PatternStrel& p : kPatterns) {
    if (p.id == id) return buildPattern(heap, p, out);
  }
  return buildRule(heap, id, out);
}

}  // namespace

uint32_t i_makeBrickStrelWH(IPWState* state, int32_t width, int32_t height, Strel** out) {
  if (out == nullptr) return kIpNullPointer;
  if (*out != nullptr) return kIpBadParam;
  IP_CALL(state, i_createStrel(state, width, height, out));
  Strel* s = *out;
  s->originX = static_cast<int32_t>(static_cast<uint32_t>(width - 1) / 2);
  s->originY = static_cast<int32_t>(static_cast<uint32_t>(height - 1) / 2);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) s->rows[y][x] = kStrelHit;
  }
  return kIpOk;
}

uint32_t i_makeHitMissHorizStrel(IPWState* state, int32_t n, Strel** out) {
  if (out == nullptr) return kIpNullPointer;
  if (*out != nullptr || n < 1) return kIpBadParam;
  IP_CALL(state, i_createStrel(state, 5, 2 * n + 1, out));
  Strel* s = *out;
  s->originX = 2;
  s->originY = n;
  for (int32_t x = 0; x <= 4; x += 2) {
    s->rows[n][x] = kStrelHit;
    s->rows[0][x] = kStrelMiss;
    s->rows[2 * n][x] = kStrelMiss;
  }
  return kIpOk;
}

uint32_t i_makeHitMissVertStrel(IPWState* state, int32_t n, Strel** out) {
  if (out == nullptr) return kIpNullPointer;
  if (*out != nullptr || n < 1) return kIpBadParam;
  IP_CALL(state, i_createStrel(state, 2 * n + 1, 5, out));
  Strel* s = *out;
  s->originX = n;
  s->originY = 2;
  for (int32_t y = 0; y <= 4; y += 2) {
    s->rows[y][0] = kStrelMiss;
    s->rows[y][n] = kStrelHit;
    s->rows[y][2 * n] = kStrelMiss;
  }
  return kIpOk;
}

uint32_t i_makeStdStrel(IPWState* state, int32_t id) {
  PlatLockGuard hold(i_strelSection());
  if (state == nullptr) return kIpNullState;
  StrelMgr* mgr = state->strelMgr;
  if (mgr == nullptr || mgr->master == nullptr) return kIpStrelNoManager;
  if (id < 1 || id > 66) return kIpBadParam;
  StrelMgr* master = mgr->master;
  StrelMgrEntry& own = mgr->table[id];
  StrelMgrEntry& shared = master->table[id];
  if (own.strel != nullptr) {
    ++own.count;
    if (mgr != master) ++shared.count;
    return kIpOk;
  }
  if (shared.count > 0) {
    own.strel = shared.strel;
    ++own.count;
    if (mgr != master) ++shared.count;
    return kIpOk;
  }
  Strel* s = nullptr;
  IP_CALL(state, buildStdStrel(i_strelHeapState(), id, &s));
  s->predefinedId = static_cast<uint32_t>(id);
  shared.strel = s;
  shared.count = 1;
  own.strel = s;
  own.count = 1;
  return kIpOk;
}
