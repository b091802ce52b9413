// handles.h: the handle records of the document layer's readers: their check and the making
// of an instance record; and the optional out parameters of their operations.
//
// Every handle (instance, document, page, image) of the dispatch layer and of both readers is
// a record that starts with a pointer to itself and the kind tag of its reader.
//
//   IoHandleHead, ioCheckHandle, ioInitInstance, ioPut, ioClear

#ifndef MRC_DOCLAYER_COMMON_HANDLES_H_
#define MRC_DOCLAYER_COMMON_HANDLES_H_

#include <cstdint>
#include <cstdlib>

#include "doclayer/iomrc.h"

// The start of every handle record.
struct IoHandleHead {
  const void* self;
  uint32_t tag;
};

// NULL or a record that does not point to itself: kIoBadParam; another kind tag: kIoWrongKind.
template <typename T>
uint32_t ioCheckHandle(const T* record, uint32_t kindTag) {
  if (record == nullptr || record->self != record) return kIoBadParam;
  if (record->tag != kindTag) return kIoWrongKind;
  return kIoOk;
}

// Makes an instance record: zeroed, from the heap, pointing to itself, with its kind tag,
// instance id and argument, its memory counted in its own guarded counters through the
// reader's guarded allocator (installed by the reader's SetMallocFuncs).  Answers kIoBadParam
// without out, kIoNoMemory when the record cannot be had.
template <typename Instance, typename SetMalloc>
uint32_t ioInitInstance(void* arg, uint32_t kindTag, uint32_t id, SetMalloc setMallocFuncs,
                        IoAllocFn alloc, IoFreeFn free, Instance** out) {
  if (out == nullptr) return kIoBadParam;
  *out = nullptr;
  auto* instance = static_cast<Instance*>(calloc(1, sizeof(Instance)));
  if (instance == nullptr) return kIoNoMemory;
  instance->self = instance;
  instance->tag = kindTag;
  instance->id = id;
  instance->arg = arg;
  instance->counters = &instance->debug;
  setMallocFuncs(instance, &instance->debug, alloc, free);
  *out = instance;
  return kIoOk;
}

// An out parameter the caller may leave NULL: written when given.
template <typename T>
void ioPut(T* p, T v) {
  if (p != nullptr) *p = v;
}
template <typename T>
void ioClear(T* p) {
  if (p != nullptr) *p = T{};
}

#endif  // MRC_DOCLAYER_COMMON_HANDLES_H_
