// vuapi_pending.cpp: the imaging API before its images and tasks exist.
//
// VU_CreateInstance makes a bare instance (a library state and one error frame) so that the
// reader's Init can succeed; every image operation answers as for an unknown image.

#include <new>

#include "reader/vuapi.h"

namespace {

class PendingImagingInstance : public ApiInstance {
 public:
  int32_t SetLibraryError(uint32_t) override { return 0; }
};

}  // namespace

int32_t VU_CreateInstance(void* owner, const AllocatorDesc* desc, uint32_t* id) {
  if (id == nullptr) return ZK_RESULT_BADPARAM;
  if (desc != nullptr && desc->size != sizeof(AllocatorDesc)) return ZK_RESULT_BADPARAM;
  auto* instance = new (std::nothrow) PendingImagingInstance();
  if (instance == nullptr) return ZK_RESULT_OUTOFMEMORY;
  instance->SetAllocator(desc);
  instance->setProgressUser(owner);
  instance->Init();
  *id = instance->id();
  return 0;
}

int32_t VU_DestroyInstance(uint32_t instance) {
  auto* p = FindHandleAs<PendingImagingInstance>(instance);
  if (p == nullptr) return ZK_RESULT_BADINSTHANDLE;
  delete p;
  return 0;
}

int32_t VU_DestroyImage(uint32_t, uint32_t) {
  return ZK_RESULT_BADIMGHANDLE;
}
int32_t VU_UnlinkForeground(uint32_t, uint32_t) {
  return ZK_RESULT_BADIMGHANDLE;
}
int32_t VU_UnlinkBackground(uint32_t, uint32_t) {
  return ZK_RESULT_BADIMGHANDLE;
}
int32_t VU_GetDefaultPalette(uint32_t, uint32_t, uint8_t*) {
  return ZK_RESULT_NOTIMPLEMENTED;
}
