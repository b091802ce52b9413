// strel_sets_standard.cpp: the first predefined set (ids 1 to 45, 64, 65) and the set driver both
// sets use.
//
//   w_makeStdStrels, w_freeStdStrels, wp_makeStrelSet, wp_freeStrelSet

#include "imagelib/morph/strel_sets.h"
#include "imagelib/strel.h"

namespace {

// Handed to the driver with each call, because the second set uses the same driver under its own
// unit name.
const char kUnitFile[] = IP_UNIT_FILE("strel1");

// The order matters on failure: references are taken from left to right, and a rollback releases
// the leading part of this list.
constexpr int32_t kFirstSet[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                                 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 64, 65};

}  // namespace

// Also serves as the rollback of wp_makeStrelSet, which passes a shortened count.
uint32_t wp_freeStrelSet(IPWState* state, const int32_t* ids, size_t count,
                         uint32_t StrelMgr::*flag, const char* unitFile) {
  if (state == nullptr) return kIpNullState;
  StrelMgr* mgr = state->strelMgr;
  if (mgr == nullptr) return kIpStrelNoManager;
  for (size_t k = 0; k < count; ++k) {
    uint32_t rc = ip_yieldCheck(state);
    if (rc == 0) rc = i_releaseStrel(state, mgr, ids[k]);
    if (rc != 0) {
      wp_reportError(state, unitFile, __LINE__, rc);
      return rc;
    }
  }
  // Reached only once every id is released; an early return above leaves the flag as it was.
  mgr->*flag = 0;
  return kIpOk;
}

// The member pointer selects which set's flag in the manager is tested and set, so one driver
// serves both sets.
uint32_t wp_makeStrelSet(IPWState* state, const int32_t* ids, size_t count,
                         uint32_t StrelMgr::*flag, const char* unitFile) {
  if (state == nullptr) return kIpNullState;
  StrelMgr* mgr = state->strelMgr;
  if (mgr == nullptr) return kIpStrelNoManager;
  // A repeated call takes no second reference, so a single free balances any number of makes.
  if (mgr->*flag == 1) return kIpOk;
  for (size_t k = 0; k < count; ++k) {
    uint32_t rc = ip_yieldCheck(state);
    if (rc == 0) rc = i_makeStdStrel(state, ids[k]);
    if (rc != 0) {
      wp_reportError(state, unitFile, __LINE__, rc);
      // Here k is the number of references already taken: a failure at index 5 releases ids[0] to
      // ids[4].
      if (k > 0) {
        // Drops the references of this call; stops at the first id the state does not hold.
        wp_freeStrelSet(state, ids, k, flag, unitFile);
      }
      // The rollback is skipped for k = 0 and may stop early, so the flag is cleared here as well.
      mgr->*flag = 0;
      return rc;
    }
  }
  mgr->*flag = 1;
  return kIpOk;
}

uint32_t w_makeStdStrels(IPWState* state) {
  return wp_makeStrelSet(state, kFirstSet, sizeof kFirstSet / sizeof kFirstSet[0],
                         &StrelMgr::firstSetMade, kUnitFile);
}

uint32_t w_freeStdStrels(IPWState* state) {
  return wp_freeStrelSet(state, kFirstSet, sizeof kFirstSet / sizeof kFirstSet[0],
                         &StrelMgr::firstSetMade, kUnitFile);
}
