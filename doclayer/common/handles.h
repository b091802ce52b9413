// handles.h: the handle records of the document layer's readers: their check and the making
// of an instance record; and the optional out parameters of their operations.
//
// Every handle (instance, document, page, image) of the dispatch layer and of both readers is
// a record that starts with a pointer to itself and the kind tag of its reader.
//
//   IoHandleHead, ioCheckHandle, ioNewInstance, ioPut, ioClear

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

// A zeroed instance record from the heap that points to itself, with its kind tag, instance id
// and argument, counting its memory in its own guarded counters; NULL when memory runs out.
// The caller installs the allocator.
template <typename Instance>
Instance* ioNewInstance(void* arg, uint32_t kindTag, uint32_t id) {
  auto* instance = static_cast<Instance*>(calloc(1, sizeof(Instance)));
  if (instance == nullptr) return nullptr;
  instance->self = instance;
  instance->tag = kindTag;
  instance->id = id;
  instance->arg = arg;
  instance->counters = &instance->debug;
  return instance;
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
