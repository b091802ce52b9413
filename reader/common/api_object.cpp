// api_object.cpp: handle list and its lock, API instance, error frames, owned-pointer arrays,
// the result names and maps, and the inert colour module.
//
//   HandleObject, FindHandleObject, FindHandleInGroup, HandleListFront, PtrArrayBase,
//   ApiInstance, InstanceAlloc, InstanceFree, ErrorScope, ApiObject, ResultName,
//   IsSuccessResult, MapInternalResult, MapIoResult, MapJbig2Result, MapLibraryResult,
//   MapColorModuleResult, TheColorModule, ColorTransform
//
// Notes
//   1. The handle list and the id counter are process-wide and guarded by one lock
//      (handleListSection): readers on different threads make and destroy their objects at
//      once.  A walk of the list holds the lock; it reads only the links, ids and groups, which
//      are written under the lock, never an object of another group, which may be under
//      construction or destruction on its own thread.
//   2. An ApiObject's block carries its owner in a header in front of the object, so that the
//      deleting destructor can free it through the owner after the object itself is gone.

#include "reader/common/api_object.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "doclayer/iomrc.h"
#include "imagelib/iperr.h"
#include "jbig2/jb2.h"

namespace {

// Guarded by handleListSection.
HandleObject* gHandleFront = nullptr;
uint32_t gHandleCounter = 0;

PlatCriticalSection* handleListSection() {
  static PlatProcessCriticalSection section;
  return &section.cs;
}

// Library-state hooks of an instance: both memory classes use the instance's memory.
void* LibAllocAdaptor(size_t size, uint32_t, void* instance) {
  return static_cast<ApiInstance*>(instance)->Alloc(size);
}
void* LibCallocAdaptor(size_t count, size_t size, uint32_t, void* instance) {
  return static_cast<ApiInstance*>(instance)->Calloc(count, size);
}
void* LibReallocAdaptor(void* block, size_t size, uint32_t, void* instance) {
  return static_cast<ApiInstance*>(instance)->Realloc(block, size);
}
void LibFreeAdaptor(void* block, uint32_t, void* instance) {
  static_cast<ApiInstance*>(instance)->Free(block);
}
int32_t LibErrorAdaptor(void* instance, const char* text) {
  static_cast<ApiInstance*>(instance)->Log(text);
  return 0;
}
uint32_t LibYieldAdaptor(void* instance) {
  return static_cast<uint32_t>(static_cast<ApiInstance*>(instance)->CheckCancel(0));
}

// Header in front of every ApiObject block: the owner that frees it.
struct alignas(std::max_align_t) ObjectHeader {
  ApiInstance* owner;
};

// Adds one cleared frame to an instance's frame storage; false when memory runs out.
bool addFrame(ErrorFrameArray& frames) {
  auto* frame = new (std::nothrow) ErrorFrame();
  if (frame == nullptr) return false;
  if (frames.Append(frame) < 0) {
    delete frame;
    return false;
  }
  return true;
}

// Writes one error record into a frame; code 0 with no details clears it.
void fillFrame(ErrorFrame* f, int32_t code, uint32_t detail, uint32_t detail2) {
  f->code = code;
  f->detail = detail;
  f->detail2 = detail2;
}

// One pair of a result map: a code of another layer and the framework's code for it.
struct ResultPair {
  uint32_t from;
  int32_t to;
};

// The framework's code for code; a code the map does not list is an internal error.
template <size_t N>
int32_t mapResult(const ResultPair (&map)[N], uint32_t code) {
  for (const ResultPair& p : map) {
    if (p.from == code) return p.to;
  }
  return ZK_RESULT_INTERNALERROR;
}

}  // namespace

// ---- HandleObject ----

HandleObject::HandleObject(const ApiInstance* group) : group_(group) {
  ScopedLock hold(handleListSection());
  next_ = gHandleFront;
  id_ = ++gHandleCounter;
  gHandleFront = this;
}

HandleObject::~HandleObject() {
  ScopedLock hold(handleListSection());
  if (gHandleFront == this) {
    gHandleFront = next_;
    return;
  }
  for (HandleObject* h = gHandleFront; h != nullptr; h = h->next_) {
    if (h->next_ == this) {
      h->next_ = next_;
      return;
    }
  }
}

HandleObject* FindHandleObject(uint32_t id) {
  ScopedLock hold(handleListSection());
  for (HandleObject* h = gHandleFront; h != nullptr; h = h->next()) {
    if (h->id() == id) return h;
  }
  return nullptr;
}

HandleObject* FindHandleInGroup(const ApiInstance* group, bool (*match)(HandleObject*, const void*),
                                const void* context) {
  ScopedLock hold(handleListSection());
  for (HandleObject* h = gHandleFront; h != nullptr; h = h->next()) {
    if (h->group() == group && match(h, context)) return h;
  }
  return nullptr;
}

HandleObject* HandleListFront() {
  ScopedLock hold(handleListSection());
  return gHandleFront;
}

// ---- PtrArrayBase ----

PtrArrayBase::~PtrArrayBase() {
  free(data_);
}

bool PtrArrayBase::SetSize(int32_t newSize, int32_t growBy) {
  if (growBy != -1) growBy_ = growBy;
  if (newSize < 0) return false;
  if (newSize == 0) {
    for (int32_t i = 0; i < count_; ++i) {
      if (data_[i] != nullptr) DeleteElement(data_[i]);
    }
    free(data_);
    data_ = nullptr;
    count_ = capacity_ = 0;
    return true;
  }
  if (data_ == nullptr) {
    data_ = static_cast<void**>(calloc(static_cast<size_t>(newSize), sizeof(void*)));
    if (data_ == nullptr) return false;
    count_ = capacity_ = newSize;
    return true;
  }
  if (newSize <= capacity_) {
    for (int32_t i = newSize; i < count_; ++i) {
      if (data_[i] != nullptr) DeleteElement(data_[i]);
      data_[i] = nullptr;
    }
    for (int32_t i = count_; i < newSize; ++i) data_[i] = nullptr;
    count_ = newSize;
    return true;
  }
  int32_t step = growBy_;
  if (step == 0) {
    step = count_ / 8;
    if (step < 4) step = 4;
    if (step > 1024) step = 1024;
  }
  int64_t grown = static_cast<int64_t>(capacity_) + step;
  int64_t newCapacity = grown > newSize ? grown : newSize;
  if (newCapacity > INT32_MAX / static_cast<int64_t>(sizeof(void*))) return false;
  auto** bigger = static_cast<void**>(calloc(static_cast<size_t>(newCapacity), sizeof(void*)));
  if (bigger == nullptr) return false;
  memcpy(bigger, data_, static_cast<size_t>(count_) * sizeof(void*));
  free(data_);
  data_ = bigger;
  capacity_ = static_cast<int32_t>(newCapacity);
  count_ = newSize;
  return true;
}

int32_t PtrArrayBase::Append(void* p) {
  int32_t index = count_;
  if (!SetSize(count_ + 1)) return -1;
  data_[index] = p;
  return index;
}

// ---- ApiInstance ----

ApiInstance::ApiInstance() = default;

ApiInstance::~ApiInstance() {
  if (state_ != nullptr) w_destroyState(&state_);
  frames_.SetSize(0);
}

int32_t ApiInstance::Init() {
  progress_ = nullptr;
  operation_ = 0;
  progressUser_ = nullptr;
  frameIndex_ = 0;
  state_ = nullptr;
  if (!addFrame(frames_)) return 0;
  if (w_createState(LibAllocAdaptor, LibCallocAdaptor, LibReallocAdaptor, LibFreeAdaptor, this,
                    LibAllocAdaptor, LibCallocAdaptor, LibReallocAdaptor, LibFreeAdaptor, this,
                    LibErrorAdaptor, this, 200, LibYieldAdaptor, this, &state_) != 0) {
    return 0;
  }
  w_setMmxFlag(state_, 0);
  return 1;
}

int32_t ApiInstance::SetOperation(uint32_t code) {
  operation_ = code;
  return 0;
}

ErrorFrame* ApiInstance::CurrentFrame() const {
  if (frameIndex_ < 0 || frameIndex_ >= frames_.count()) return nullptr;
  return frames_[frameIndex_];
}

const ErrorFrame* ApiInstance::FrameAt(int32_t i) const {
  if (i < 0 || i >= frames_.count()) return nullptr;
  return frames_[i];
}

int32_t ApiInstance::ClearError() {
  ErrorFrame* f = CurrentFrame();
  if (f == nullptr) return ZK_RESULT_INTERNALERROR;
  fillFrame(f, 0, 0, 0);
  return 0;
}

int32_t ApiInstance::GetError() {
  ErrorFrame* f = CurrentFrame();
  return f == nullptr ? ZK_RESULT_INTERNALERROR : f->code;
}

int32_t ApiInstance::SetErrorDetail(int32_t code, uint32_t detail, uint32_t detail2) {
  if (GetError() == 0) fillFrame(CurrentFrame(), code, detail, detail2);
  return GetError();
}

int32_t ApiInstance::SetError(int32_t code, uint32_t detail, uint32_t detail2) {
  if (GetError() == 0) {
    fillFrame(CurrentFrame(), code, detail, detail2);
    IsFatalError(code);
  }
  return GetError();
}

int32_t ApiInstance::PushErrorFrame() {
  ++frameIndex_;
  if (frameIndex_ < frames_.count()) return 1;
  return addFrame(frames_) ? 1 : 0;
}

int32_t ApiInstance::PopErrorFrame() {
  --frameIndex_;
  return 1;
}

int32_t ApiInstance::CheckCancel(uint32_t) {
  return 0;
}

void ApiInstance::Log(const char*) {}

int32_t ApiInstance::IsFatalError(int32_t) {
  return 1;
}

void ApiInstance::SetAllocator(const AllocatorDesc* desc) {
  if (desc == nullptr) {
    alloc_ = nullptr;
    calloc_ = nullptr;
    realloc_ = nullptr;
    free_ = nullptr;
    allocUser_ = nullptr;
    return;
  }
  if (desc->alloc == nullptr || desc->calloc == nullptr || desc->realloc == nullptr ||
      desc->free == nullptr) {
    return;
  }
  alloc_ = desc->alloc;
  calloc_ = desc->calloc;
  realloc_ = desc->realloc;
  free_ = desc->free;
  allocUser_ = desc->user;
}

void ApiInstance::SetProgress(ApiProgressFn fn, void* user) {
  progress_ = fn;
  progressUser_ = user;
}

void* ApiInstance::Alloc(size_t size) {
  return alloc_ != nullptr ? alloc_(allocUser_, size) : malloc(size);
}

void* ApiInstance::Calloc(size_t count, size_t size) {
  return calloc_ != nullptr ? calloc_(allocUser_, count, size) : calloc(count, size);
}

void* ApiInstance::Realloc(void* block, size_t size) {
  return realloc_ != nullptr ? realloc_(allocUser_, block, size) : realloc(block, size);
}

void ApiInstance::Free(void* block) {
  if (free_ != nullptr) {
    free_(allocUser_, block);
  } else {
    free(block);
  }
}

void* InstanceAlloc(size_t size, ApiInstance* instance) {
  return instance->Alloc(size);
}

void InstanceFree(void* block, ApiInstance* instance) {
  instance->Free(block);
}

// ---- ErrorScope ----

void ErrorScope::Bind(ApiInstance* instance) {
  instance_ = instance;
  if (instance != nullptr) instance->PushErrorFrame();
}

int32_t ErrorScope::Release() {
  if (instance_ == nullptr) return 0;
  int32_t code = instance_->GetError();
  instance_->PopErrorFrame();
  instance_ = nullptr;
  return code;
}

// ---- ApiObject ----

ApiObject::ApiObject(ApiInstance* owner)
    : HandleObject(owner), owner_(owner), state_(owner->state()) {}

int32_t ApiObject::IsFailed() {
  return IsFailureResult(owner_->GetError());
}

void* ApiObject::operator new(size_t size, ApiInstance* owner) noexcept {
  if (owner == nullptr) return nullptr;
  void* block = owner->Alloc(sizeof(ObjectHeader) + size);
  if (block == nullptr) return nullptr;
  static_cast<ObjectHeader*>(block)->owner = owner;
  return static_cast<char*>(block) + sizeof(ObjectHeader);
}

void ApiObject::operator delete(void* p, ApiInstance*) noexcept {
  operator delete(p);
}

void ApiObject::operator delete(void* p) noexcept {
  if (p == nullptr) return;
  auto* header = reinterpret_cast<ObjectHeader*>(static_cast<char*>(p) - sizeof(ObjectHeader));
  header->owner->Free(header);
}

// ---- results ----

const char* ResultName(int32_t code) {
  return ZkResultName(code);
}

int32_t IsSuccessResult(int32_t code) {
  return code >= kSuccessResultLowest && code <= kSuccessResultHighest ? 1 : 0;
}

int32_t MapInternalResult(int32_t code) {
  switch (code) {
    case ZK_RESULT_OK:
    case ZK_RESULT_OUTOFMEMORY:
    case ZK_RESULT_BADPARAM:
    case ZK_RESULT_NOTIMPLEMENTED:
      return code;
    default:
      return ZK_RESULT_INTERNALERROR;
  }
}

// The document layer's codes: a corrupt document (23), one whose reads run short of the file
// (2000) or whose offsets point outside it (2002), and a file of no format the layer reads (19,
// 20) are a bad file; anything else the layer answers (a bad parameter, a call out of sequence,
// its internal error) is a fault of the reader's and stays an internal error.
int32_t MapIoResult(uint32_t code) {
  static constexpr ResultPair kMap[] = {{kIoOk, ZK_RESULT_OK},
                                        {kIoNoMemory, ZK_RESULT_OUTOFMEMORY},
                                        {kIoNotSupported, ZK_RESULT_NOSUPPORT},
                                        {kIoNotTiff, ZK_RESULT_BADFILEFORMAT},
                                        {kIoNotVuda, ZK_RESULT_BADFILEFORMAT},
                                        {kIoCorrupt, ZK_RESULT_BADFILEFORMAT},
                                        {kIoShortRead, ZK_RESULT_BADFILEFORMAT},
                                        {kIoSeekFailed, ZK_RESULT_BADFILEFORMAT}};
  return mapResult(kMap, code);
}

// A JBIG2 layer's stream comes from the document: a coding the library does not provide is
// not supported, and corrupt or truncated segment data (kJb2BadParam included: bad AT pixels,
// tables segments that do not match the selections) is a bad file, never an internal error.
int32_t MapJbig2Result(uint32_t code) {
  static constexpr ResultPair kMap[] = {{kJb2Ok, ZK_RESULT_OK},
                                        {kJb2NoMemory, ZK_RESULT_OUTOFMEMORY},
                                        {kJb2NoPixelMemory, ZK_RESULT_OUTOFMEMORY},
                                        {kJb2NotProvided, ZK_RESULT_NOSUPPORT},
                                        {kJb2BadParam, ZK_RESULT_BADFILEFORMAT},
                                        {kJb2Corrupt, ZK_RESULT_BADFILEFORMAT},
                                        {kJb2NullPointer, ZK_RESULT_BADFILEFORMAT},
                                        {kJb2ShortRead, ZK_RESULT_BADFILEFORMAT}};
  return mapResult(kMap, code);
}

int32_t MapLibraryResult(uint32_t code) {
  static constexpr ResultPair kMap[] = {{kIpOk, ZK_RESULT_OK},
                                        {kIpNoMemory, ZK_RESULT_OUTOFMEMORY},
                                        {kIpNotImplemented, ZK_RESULT_NOTIMPLEMENTED},
                                        {kIpAborted, ZK_RESULT_CANCEL},
                                        {kIpOutOfBounds, ZK_RESULT_BUFFEROVERFLOW},
                                        {kIpNothingFound, ZK_RESULT_NOTENOUGHINFO}};
  return mapResult(kMap, code);
}

int32_t MapColorModuleResult(uint32_t code) {
  static constexpr ResultPair kMap[] = {{kColorOk, ZK_RESULT_OK},
                                        {kColorBadParam, ZK_RESULT_BADPARAM},
                                        {kColorModuleMissing, ZK_RESULT_COLORDLLNOTFOUND},
                                        {kColorProfileMissing, ZK_RESULT_PROFILENOTFOUND},
                                        {kColorNotImplemented, ZK_RESULT_NOTIMPLEMENTED},
                                        {kColorNoMemory, ZK_RESULT_OUTOFMEMORY}};
  return mapResult(kMap, code);
}

ColorModule& TheColorModule() {
  static ColorModule module;
  return module;
}

// ---- ColorTransform ----

int32_t ColorTransform::Start(void*) {
  owner()->SetError(ZK_RESULT_NOTIMPLEMENTED, 0, 0);
  return 0;
}

int32_t ColorTransform::TransformLines(void*, void*, void*, void*) {
  owner()->SetError(ZK_RESULT_NOTIMPLEMENTED, 0, 0);
  return 0;
}

int32_t ColorTransform::Finish() {
  owner()->SetError(ZK_RESULT_NOTIMPLEMENTED, 0, 0);
  return 0;
}
