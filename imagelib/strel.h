// strel.h: structuring elements and the structuring-element manager.
//
// A Strel is a rectangle of 16-bit elements (0 don't care, 1 hit, 2 miss) with an origin.
// Predefined elements (ids 1 to 66) are built once per process and shared by every state: each
// state's StrelMgr records the references it holds, and all of them point to one process-wide
// master that counts the references of the whole process.  An element dies with its last
// reference; the master dies with the last state.  The master and the shared elements are
// changed only under one process-wide lock (i_strelSection), so states may live on different
// threads.
//
// The master, its table and the predefined elements live on the standard heap, not on the hooks
// of whichever state happened to build them, so they can be freed safely whichever state is
// destroyed last.  A state's own manager record comes from that state's class-0 hooks.
//
// Units: strelio (records), strlinit (builders), strel1 and strel11 (the two predefined sets),
// strelmgr (manager and lookup).

#ifndef MRC_IMAGELIB_STREL_H_
#define MRC_IMAGELIB_STREL_H_

#include <cstdint>

#include "imagelib/ipwstate.h"

inline constexpr uint16_t kStrelDontCare = 0;
inline constexpr uint16_t kStrelHit = 1;
inline constexpr uint16_t kStrelMiss = 2;
inline constexpr uint32_t kStrelNotPredefined = 67;
inline constexpr int kStrelTableSize = 68;  // indexed by id 0 to 67

struct Strel {
  int32_t width;
  int32_t height;
  int32_t originX;
  int32_t originY;
  uint32_t predefinedId;  // 67 unless registered by the manager
  uint16_t** rows;        // height rows of width elements
  void* erodeCode;        // generated row code: never generated in this system
  void* longErodeCode;
  void* dilateCode;
  void* longDilateCode;
  uint32_t tryCode;  // 1 at creation; cleared when no code could be attached
  uint32_t codeStep;
  uint32_t longCodeStep;
};

struct StrelMgrEntry {
  Strel* strel;
  int32_t count;
};

struct StrelMgr {
  StrelMgr* master;    // the master points to itself
  int32_t stateCount;  // master only
  uint32_t firstSetMade;
  uint32_t secondSetMade;
  StrelMgrEntry* table;  // kStrelTableSize entries
};

// ---- records (strelio) ----
uint32_t i_createStrel(IPWState* state, int32_t width, int32_t height, Strel** out);
uint32_t i_destroyStrel(IPWState* state, Strel** strel);
uint32_t i_allocStrelRows(IPWState* state, int32_t width, int32_t height, uint16_t*** rows);
uint32_t i_setStrelElement(IPWState* state, int32_t x, int32_t y, int32_t value, Strel* strel);
uint32_t i_getStrelElement(IPWState* state, int32_t x, int32_t y, Strel* strel, int32_t* out);
uint32_t i_setStrelOrigin(IPWState* state, int32_t x, int32_t y, Strel* strel);
uint32_t i_getStrelOrigin(IPWState* state, Strel* strel, int32_t* x, int32_t* y);
uint32_t i_clearStrelCache(IPWState* state, Strel* strel);

// ---- builders (strlinit, strel11) ----
uint32_t i_makeBrickStrelWH(IPWState* state, int32_t width, int32_t height, Strel** out);
uint32_t i_makeHitMissHorizStrel(IPWState* state, int32_t n, Strel** out);
uint32_t i_makeHitMissVertStrel(IPWState* state, int32_t n, Strel** out);
uint32_t i_makeDottedVertStrel(IPWState* state, int32_t n, int32_t m, Strel** out);
uint32_t i_makeDottedHorizStrel(IPWState* state, int32_t n, int32_t m, Strel** out);

// ---- manager (strelmgr, strlinit) ----
uint32_t i_createStrelMgr(IPWState* state);
uint32_t i_destroyStrelMgr(IPWState* state);
uint32_t i_newStrelMgr(IPWState* state, StrelMgr** mgr);
uint32_t i_freeStrelMgr(IPWState* state, StrelMgr** mgr);
uint32_t i_releaseStrel(IPWState* state, StrelMgr* mgr, int32_t id);
uint32_t i_releaseAllStrels(IPWState* state, StrelMgr* mgr);
uint32_t i_makeStdStrel(IPWState* state, int32_t id);
uint32_t w_getStrel(IPWState* state, int32_t id, Strel** out);

// ---- predefined sets (strel1: ids 1 to 45, 64, 65; strel11: ids 46 to 56) ----
uint32_t w_makeStdStrels(IPWState* state);
uint32_t w_freeStdStrels(IPWState* state);
uint32_t w_makeStdStrels2(IPWState* state);
uint32_t w_freeStdStrels2(IPWState* state);

// The process-wide master manager (NULL while no state exists); for tests and diagnostics.
StrelMgr* i_strelMaster();
// The state whose default hooks allocate the master and the shared elements.
IPWState* i_strelHeapState();
// The lock of the master: its record and counts, and the building, code preparation and
// freeing of the shared elements (states on different threads share them).
struct PlatCriticalSection;
PlatCriticalSection* i_strelSection();

#endif  // MRC_IMAGELIB_STREL_H_
