// state.cpp: validating functions of the library state, and the library's error report.
//
// w_createState allocates the state through its own class-0 calloc hook, starts the state's
// structuring-element manager and hands the state out; w_destroyState undoes both.  The w_
// accessors check the state, run the yield check and call their core twins.
//
//   w_createState, w_destroyState, w_setMemFuncs, w_setErrorFunc, w_getErrorFunc,
//   w_setYieldFunc, w_getYieldFunc, w_setStrelMgr, w_getStrelMgr, w_setMmxFlag, w_getMmxFlag,
//   w_setMorphClearFlag, w_getMorphClearFlag, wp_reportError

#include <cstdio>
#include <cstdlib>

#include "imagelib/ipwstate.h"
#include "imagelib/strel.h"

namespace {

// Wraps the core state functions so that a failure comes back as a result code and, once a state
// exists to hold the callback, also as a report. Accessors pass their core call as a lambda to
// validated, which refuses a null state before the lambda runs. A state comes from w_createState
// and ends in w_destroyState, which returns its block through whatever class-0 free hook the state
// holds by then.
const char kUnitFile[] = IP_UNIT_FILE("utils1");

// Runs the yield check and the core accessor; reports a failure of either.
template <typename Core>
uint32_t validated(IPWState* state, Core core) {
  // This refusal goes unreported, because the error callback is stored in the state itself.
  if (state == nullptr) return kIpNullState;
  IP_CALL(state, core());
  return kIpOk;
}

}  // namespace

uint32_t wp_reportError(IPWState* state, const char* file, long line, uint32_t code) {
  if (state == nullptr || state->errorFn == nullptr) return kIpOk;
  char text[100];
  // At most 99 characters and the terminator fit. With a two-digit line and a one-digit code, 59
  // remain for the file name; a longer name cuts off the end of the message.
  snprintf(text, sizeof text, "--RIVuzu Error-- File:%s Line:%ld Error: %ld\n",
           file != nullptr ? file : "", line, static_cast<long>(code));
  state->errorFn(state->errorArg, text);
  return kIpOk;
}

uint32_t w_createState(IpAllocFn alloc1, IpCallocFn calloc1, IpReallocFn realloc1, IpFreeFn free1,
                       void* user1, IpAllocFn alloc0, IpCallocFn calloc0, IpReallocFn realloc0,
                       IpFreeFn free0, void* user0, IpErrorFn errorFn, void* errorArg,
                       uint32_t yieldInterval, IpYieldFn yieldFn, void* yieldArg,
                       IPWState** state) {
  if (state == nullptr) return kIpNullPointer;
  // The caller must clear the variable first, so a state it still points to is not overwritten and
  // lost.
  if (*state != nullptr) return kIpBadParam;
  uint32_t size = 0;
  i_getStateSize(&size);
  // calloc0 and free0 must be a matching pair, since both release and w_destroyState give this
  // block back through the free side.
  void* block = calloc0 != nullptr ? calloc0(1, size, 0, user0) : calloc(1, size);
  if (block == nullptr) return kIpNoMemory;
  auto release = [&] {
    if (free0 != nullptr) {
      free0(block, 0, user0);
    } else {
      free(block);
    }
  };
  IPWState* s = static_cast<IPWState*>(block);
  i_initState(s, alloc1, calloc1, realloc1, free1, user1, alloc0, calloc0, realloc0, free0, user0,
              errorFn, errorArg, yieldInterval, yieldFn, yieldArg, static_cast<int32_t>(size));
  uint32_t rc = ip_yieldCheck(s);
  if (rc == 0) {
    rc = i_createStrelMgr(s);
  }
  if (rc != 0) {
    // The report must precede release, because the callback pointer lives in the block about to be
    // freed.
    IP_REPORT(s, rc);
    release();
    return rc;
  }
  *state = s;
  return kIpOk;
}

uint32_t w_destroyState(IPWState** state) {
  if (state == nullptr || *state == nullptr) return kIpNullState;
  IPWState* s = *state;
  IP_CALL(s, i_destroyStrelMgr(s));
  // The table goes before the state, since its pointer, the hook and the hook's argument are all
  // read from the state.
  if (s->averageTable != nullptr) s->free0(s->averageTable, 0, s->user0);
  s->free0(s, 0, s->user0);
  *state = nullptr;
  return kIpOk;
}

uint32_t w_setMemFuncs(IPWState* state, uint32_t memClass, IpAllocFn alloc, IpCallocFn calloc,
                       IpReallocFn realloc, IpFreeFn free, void* user) {
  return validated(
      state, [&] { return i_setMemFuncs(state, memClass, alloc, calloc, realloc, free, user); });
}

uint32_t w_setErrorFunc(IPWState* state, IpErrorFn errorFn, void* errorArg) {
  return validated(state, [&] { return i_setErrorFunc(state, errorFn, errorArg); });
}

uint32_t w_getErrorFunc(IPWState* state, IpErrorFn* errorFn, void** errorArg) {
  return validated(state, [&] { return i_getErrorFunc(state, errorFn, errorArg); });
}

// The yield check of this call still runs with the old interval and callback; the new ones take
// effect afterwards.
uint32_t w_setYieldFunc(IPWState* state, uint32_t interval, IpYieldFn yieldFn, void* yieldArg) {
  return validated(state, [&] { return i_setYieldFunc(state, interval, yieldFn, yieldArg); });
}

uint32_t w_getYieldFunc(IPWState* state, uint32_t* interval, IpYieldFn* yieldFn, void** yieldArg) {
  return validated(state, [&] { return i_getYieldFunc(state, interval, yieldFn, yieldArg); });
}

uint32_t w_setStrelMgr(IPWState* state, StrelMgr* mgr) {
  return validated(state, [&] { return i_setStrelMgr(state, mgr); });
}

uint32_t w_getStrelMgr(IPWState* state, StrelMgr** mgr) {
  return validated(state, [&] { return i_getStrelMgr(state, mgr); });
}

uint32_t w_setMmxFlag(IPWState* state, uint32_t flag) {
  return validated(state, [&] { return i_setMmxFlag(state, flag); });
}

uint32_t w_getMmxFlag(IPWState* state, uint32_t* flag) {
  return validated(state, [&] { return i_getMmxFlag(state, flag); });
}

uint32_t w_setMorphClearFlag(IPWState* state, uint32_t flag) {
  return validated(state, [&] { return i_setMorphClearFlag(state, flag); });
}

// A null flag is refused by the core function with kIpNullPointer, and validated reports it.
uint32_t w_getMorphClearFlag(IPWState* state, uint32_t* flag) {
  return validated(state, [&] { return i_getMorphClearFlag(state, flag); });
}
