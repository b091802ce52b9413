// imaging_instance.cpp: the imaging instance and the warm-up of its structuring elements.
//
//   ImagingInstance (Build, SetOperation, SetLibraryError, CheckCancel, Log, IsFatalError,
//   DestroyLeftovers, FreeStructuringElements, destruction), CreateStructuringElements,
//   OpenWithStrel, FindInstance
//
// Notes
//   1. The predefined elements are process-wide; opening a small scratch image once with each
//      of them makes every element's first real use as cheap as the later ones.
//   2. Leftover objects are deleted tasks first (they refer to images), then finishers, then
//      images that no other image links (a linked image goes with its parent).

#include "reader/images/imaging_instance.h"

#include "imagelib/pixr.h"
#include "imagelib/strel.h"
#include "reader/common/debug_log.h"
#include "reader/images/image.h"
#include "reader/render/image_task.h"

namespace {

// The order in which the warm-up opens the predefined elements.
constexpr int32_t kWarmUpOrder[] = {1,  3,  5,  7,  9,  11, 13, 15, 2,  4,  6,  8,  10, 12,
                                    14, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                                    29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42,
                                    43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56};

// Whether object, one of the instance's, is of the kind that pass (pointed to by context)
// selects.
bool isLeftoverOfPass(HandleObject* h, const void* context) {
  const int pass = *static_cast<const int*>(context);
  if (pass == 0) return dynamic_cast<ImageTask*>(h) != nullptr;
  if (pass == 1) return dynamic_cast<DitherFinisher*>(h) != nullptr;
  auto* image = dynamic_cast<Image*>(h);
  return pass == 2 && image != nullptr && image->parent() == nullptr;
}

// The first top-level object of the instance of the kind that pass selects, or NULL.  Only the
// instance's own objects are looked into (the list holds other readers' objects too).
ApiObject* findLeftover(ImagingInstance* instance, int pass) {
  return static_cast<ApiObject*>(FindHandleInGroup(instance, isLeftoverOfPass, &pass));
}

}  // namespace

ImagingInstance::~ImagingInstance() {
  if (state_ != nullptr) FreeStructuringElements();
}

void ImagingInstance::Build() {
  if (Init() == 0) {
    SetError(ZK_RESULT_INTERNALERROR, 0, 0);
    return;
  }
  if (GetError() == 0) SetError(CreateStructuringElements(this), 0, 0);
  if (IsFailureResult(GetError()) == 0 && TheColorModule().IsLoaded() == 0) {
    TheColorModule().Load();  // never loads: colour management is not available
  }
}

int32_t ImagingInstance::SetOperation(uint32_t code) {
  ApiInstance::SetOperation(code);
  return CheckCancel(0);
}

int32_t ImagingInstance::SetLibraryError(uint32_t libraryCode) {
  return SetError(MapLibraryResult(libraryCode), 0, 0);
}

int32_t ImagingInstance::CheckCancel(uint32_t) {
  ApiProgressFn fn = progress();
  if (fn == nullptr) return 0;
  int32_t answer = fn(progressUser(), operation());
  if (answer != 0) {
    ClearError();
    SetError(ZK_RESULT_CANCEL, 0, 0);
  }
  return answer;
}

void ImagingInstance::Log(const char* text) {
  TheReaderDispatcher().Write(text, 1);
}

int32_t ImagingInstance::IsFatalError(int32_t code) {
  if (code == ZK_RESULT_CANCEL || code == ZK_RESULT_ENDOFDATA || code == ZK_RESULT_NOTENOUGHINFO) {
    return 0;
  }
  return IsFailureResult(code);
}

void ImagingInstance::DestroyLeftovers() {
  for (int pass = 0; pass < 3; ++pass) {
    while (ApiObject* object = findLeftover(this, pass)) delete object;
  }
}

int32_t ImagingInstance::FreeStructuringElements() {
  SetLibraryError(w_freeStdStrels(state_));
  SetLibraryError(w_freeStdStrels2(state_));
  return GetError();
}

int32_t OpenWithStrel(IPWState* state, pixr* image, int32_t id) {
  Strel* strel = nullptr;
  int32_t rc = MapLibraryResult(w_getStrel(state, id, &strel));
  if (IsFailureResult(rc)) return rc;
  pixr* result = image;
  return MapLibraryResult(w_openBinary(state, image, strel, &result));
}

int32_t CreateStructuringElements(ImagingInstance* instance) {
  IPWState* state = instance->state();
  instance->SetLibraryError(w_makeStdStrels(state));
  instance->SetLibraryError(w_makeStdStrels2(state));
  pixr* scratch = nullptr;
  uint32_t rc = w_createPixr(state, 32, 32, 1, 100, 100, kPixrFrame, &scratch);
  instance->SetLibraryError(rc);
  if (rc != 0) return instance->GetError();
  for (int32_t id : kWarmUpOrder) instance->SetError(OpenWithStrel(state, scratch, id), 0, 0);
  instance->SetLibraryError(w_destroyPixr(state, &scratch));
  return instance->GetError();
}

ImagingInstance* FindInstance(uint32_t id) {
  return FindHandleAs<ImagingInstance>(id);
}
