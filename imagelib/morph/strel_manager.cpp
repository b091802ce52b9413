// strel_manager.cpp: the structuring-element manager of a state and the process-wide master.
//
//   i_createStrelMgr, i_destroyStrelMgr, i_newStrelMgr, i_freeStrelMgr, i_releaseStrel,
//   i_releaseAllStrels, w_getStrel, i_strelMaster, i_strelHeapState, i_strelSection
//
// Notes
//   1. Invariants: the master's count for an id is the sum of the states' counts; a state's
//      entry is set exactly when its count is above 0 and then names the master's element.
//   2. The master record, its table and the elements it owns are allocated through a heap
//      state of default hooks, so their blocks never depend on the state that made them.
//   3. The master is shared by every state of the process, whichever threads they live on: its
//      record, its counts, the states' entries that name its elements and the building and
//      freeing of those elements happen under one lock (i_strelSection).  A built element is
//      only read afterwards, so a state uses the elements it holds without the lock.

#include "imagelib/strel.h"
#include "platform/platform.h"

namespace {

const char kUnitFile[] = IP_UNIT_FILE("strelmgr");

StrelMgr* gMaster = nullptr;  // guarded by i_strelSection

// Allocates a manager record and table through the state's class-0 hooks.
uint32_t allocMgr(IPWState* state, StrelMgr** mgr) {
  auto* m = static_cast<StrelMgr*>(ip_callocHeader(state, 1, sizeof(StrelMgr)));
  if (m == nullptr) return kIpNoMemory;
  m->table =
      static_cast<StrelMgrEntry*>(ip_callocHeader(state, kStrelTableSize, sizeof(StrelMgrEntry)));
  if (m->table == nullptr) {
    ip_freeHeader(state, m);
    *mgr = nullptr;
    return kIpNoMemory;
  }
  m->master = gMaster != nullptr ? gMaster : m;
  *mgr = m;
  return kIpOk;
}

// Frees a manager's record and table through the hooks of alloc's state.
void freeMgrBlocks(IPWState* state, StrelMgr* m) {
  ip_freeHeader(state, m->table);
  ip_freeHeader(state, m);
}

}  // namespace

IPWState* i_strelHeapState() {
  // Made once, by the first caller (a function-local static), and only read afterwards.
  struct HeapState {
    HeapState() {
      i_initState(&state, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                  static_cast<int32_t>(sizeof state));
    }
    IPWState state{};
  };
  static HeapState heap;
  return &heap.state;
}

PlatCriticalSection* i_strelSection() {
  static PlatProcessCriticalSection section;
  return &section.cs;
}

StrelMgr* i_strelMaster() {
  PlatLockGuard hold(i_strelSection());
  return gMaster;
}

uint32_t i_newStrelMgr(IPWState* state, StrelMgr** mgr) {
  PlatLockGuard hold(i_strelSection());
  if (mgr == nullptr) return kIpNullPointer;
  if (*mgr != nullptr) return kIpBadParam;
  return allocMgr(state, mgr);
}

uint32_t i_createStrelMgr(IPWState* state) {
  PlatLockGuard hold(i_strelSection());
  if (state == nullptr) return kIpNullState;
  bool madeMaster = false;
  if (gMaster == nullptr) {
    StrelMgr* master = nullptr;
    IP_CALL(state, i_newStrelMgr(i_strelHeapState(), &master));
    master->stateCount = 0;
    gMaster = master;
    madeMaster = true;
  }
  ++gMaster->stateCount;
  StrelMgr* own = nullptr;
  uint32_t rc = ip_yieldCheck(state);
  if (rc == 0) rc = i_newStrelMgr(state, &own);
  if (rc == 0) {
    rc = ip_yieldCheck(state);
    if (rc == 0) rc = w_setStrelMgr(state, own);
    if (rc != 0) freeMgrBlocks(state, own);
  }
  if (rc != 0) {
    IP_REPORT(state, rc);
    if (--gMaster->stateCount == 0 && madeMaster) {
      freeMgrBlocks(i_strelHeapState(), gMaster);
      gMaster = nullptr;
    }
    return rc;
  }
  return kIpOk;
}

uint32_t i_releaseStrel(IPWState* state, StrelMgr* mgr, int32_t id) {
  PlatLockGuard hold(i_strelSection());
  if (state == nullptr) return kIpNullState;
  if (mgr == nullptr) mgr = state->strelMgr;
  if (mgr == nullptr || mgr->master == nullptr) return kIpStrelNoManager;
  if (id < 1 || id > 66) return kIpBadParam;
  StrelMgr* master = mgr->master;
  StrelMgrEntry& own = mgr->table[id];
  StrelMgrEntry& shared = master->table[id];
  if (own.count < 1) return kIpInternal;
  --shared.count;
  if (mgr != master) --own.count;
  if (own.count == 0) own.strel = nullptr;
  if (shared.count == 0) {
    Strel* s = shared.strel;
    shared.strel = nullptr;
    IP_CALL(state, i_destroyStrel(i_strelHeapState(), &s));
  }
  return kIpOk;
}

uint32_t i_releaseAllStrels(IPWState* state, StrelMgr* mgr) {
  PlatLockGuard hold(i_strelSection());
  if (state == nullptr) return kIpNullState;
  if (mgr == nullptr) return kIpStrelNoManager;
  for (int32_t id = 1; id <= 66; ++id) {
    for (int32_t n = mgr->table[id].count; n > 0; --n) {
      IP_CALL(state, i_releaseStrel(state, mgr, id));
    }
  }
  return kIpOk;
}

uint32_t i_freeStrelMgr(IPWState* state, StrelMgr** mgr) {
  PlatLockGuard hold(i_strelSection());
  if (mgr == nullptr || *mgr == nullptr) return kIpOk;
  StrelMgr* m = *mgr;
  if (m != m->master) IP_CALL(state, i_releaseAllStrels(state, m));
  freeMgrBlocks(m == m->master ? i_strelHeapState() : state, m);
  *mgr = nullptr;
  return kIpOk;
}

uint32_t i_destroyStrelMgr(IPWState* state) {
  PlatLockGuard hold(i_strelSection());
  if (state == nullptr) return kIpNullState;
  StrelMgr* own = state->strelMgr;
  if (own == nullptr) return kIpStrelNoManager;
  StrelMgr* master = own->master;
  IP_CALL(state, i_freeStrelMgr(state, &own));
  state->strelMgr = nullptr;
  if (master != nullptr && --master->stateCount <= 0) {
    // Elements the master still holds have no state left to hold them: free them with it.
    for (int32_t id = 1; id <= 66; ++id) {
      if (master->table[id].strel != nullptr) {
        i_destroyStrel(i_strelHeapState(), &master->table[id].strel);
      }
    }
    StrelMgr* m = master;
    IP_CALL(state, i_freeStrelMgr(state, &m));
    gMaster = nullptr;
  }
  return kIpOk;
}

uint32_t w_getStrel(IPWState* state, int32_t id, Strel** out) {
  if (state == nullptr) return kIpNullState;
  StrelMgr* mgr = state->strelMgr;
  if (mgr == nullptr) return kIpStrelNoManager;
  if (out == nullptr) return kIpNullPointer;
  if (*out != nullptr) IP_FAIL(state, kIpBadParam);
  if (id < 1 || id > 67) IP_FAIL(state, kIpStrelBadId);
  if (mgr->table[id].strel == nullptr) IP_FAIL(state, kIpStrelNotHeld);
  *out = mgr->table[id].strel;
  return kIpOk;
}
