// api_object.h: the object framework of the reader's class-based side.
//
// Numbered handle objects live in one process-wide list; an ApiInstance owns an allocator, a
// stack of error frames and one library state; an ErrorScope gives each API call a frame of its
// own; ApiObject is the base of everything made under an instance.  Also here: the growable
// array of owned pointers, the lock, the public result names, the success test and the four
// maps that turn other code spaces into public result codes, and the inert colour module.
//
//   HandleObject, FindHandleObject, FindHandleInGroup, ApiInstance, ErrorFrame, ErrorScope,
//   ApiObject, PtrArray, ScopedLock, ResultName, IsSuccessResult, MapInternalResult, MapIoResult,
//   MapJbig2Result, MapLibraryResult, ColorModule, ColorTransform

#ifndef MRC_READER_APIOBJECT_H_
#define MRC_READER_APIOBJECT_H_

#include <cstddef>
#include <cstdint>

#include "imagelib/ipwstate.h"
#include "mrc/mrc_reader.h"
#include "platform/platform.h"

// ---- handle objects ----

class ApiInstance;

// The root of every numbered object: constructed at the front of the process-wide list with
// the next id (ids start at 1 and are never reused), unlinked at destruction.  The list and the
// id counter are guarded by one lock, so readers on different threads may make and destroy
// objects at once.  group names the instance an object was made under (NULL for an instance
// itself); it lets a walk of the list pass over other instances' objects without looking
// inside them.
class HandleObject {
 public:
  explicit HandleObject(const ApiInstance* group = nullptr);
  virtual ~HandleObject();
  HandleObject(const HandleObject&) = delete;
  HandleObject& operator=(const HandleObject&) = delete;

  uint32_t id() const { return id_; }
  HandleObject* next() const { return next_; }
  const ApiInstance* group() const { return group_; }

 private:
  HandleObject* next_;
  uint32_t id_;
  const ApiInstance* group_;
};

// The first object of the list with that id, or NULL.  The caller decides the kind it needs.
HandleObject* FindHandleObject(uint32_t id);
// The first object of the list made under group (from the front) for which match(object,
// context) answers true, or NULL.  The list is held while it is walked, so match must not make
// or destroy handle objects; it sees only objects of that group.
HandleObject* FindHandleInGroup(const ApiInstance* group, bool (*match)(HandleObject*, const void*),
                                const void* context);
// The front of the process-wide list (NULL when empty); for tests on one thread.
HandleObject* HandleListFront();

// Looks up id and answers it only when it is an object of kind T: a handle of another kind is
// an unknown handle, never used as the other kind.
template <typename T>
T* FindHandleAs(uint32_t id) {
  return dynamic_cast<T*>(FindHandleObject(id));
}

// ---- growable array of owned object pointers ----

// Dropping an element deletes it through its virtual destructor.  T must have one.
class PtrArrayBase {
 public:
  PtrArrayBase() = default;
  virtual ~PtrArrayBase();
  PtrArrayBase(const PtrArrayBase&) = delete;
  PtrArrayBase& operator=(const PtrArrayBase&) = delete;

  // growBy other than -1 is stored first.  Answers false when memory runs out; the array then
  // keeps its old contents and size.
  bool SetSize(int32_t newSize, int32_t growBy = -1);
  // Appends p; answers its index, or -1 when memory runs out (p is not taken then).
  int32_t Append(void* p);

  int32_t count() const { return count_; }
  int32_t capacity() const { return capacity_; }

 protected:
  virtual void DeleteElement(void* p) = 0;
  void** data_ = nullptr;

 private:
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  int32_t growBy_ = 0;
};

template <typename T>
class PtrArray : public PtrArrayBase {
 public:
  ~PtrArray() override { SetSize(0); }
  T* operator[](int32_t i) const { return static_cast<T*>(data_[i]); }
  int32_t Append(T* p) { return PtrArrayBase::Append(p); }

 protected:
  void DeleteElement(void* p) override { delete static_cast<T*>(p); }
};

// ---- error frames ----

class ErrorFrame {
 public:
  virtual ~ErrorFrame() = default;
  int32_t code = 0;     // 0: no error
  uint32_t detail = 0;  // as a rule the 1-based position of the offending argument
  uint32_t detail2 = 0;
};

using ErrorFrameArray = PtrArray<ErrorFrame>;

// ---- the API instance ----

// Memory callbacks of an instance, user word first (AllocatorDesc of the imaging API).
using ApiAllocFn = void* (*)(void* user, size_t size);
using ApiCallocFn = void* (*)(void* user, size_t count, size_t size);
using ApiReallocFn = void* (*)(void* user, void* block, size_t size);
using ApiFreeFn = void (*)(void* user, void* block);
// The progress callback: (user word, current operation code); a non-zero answer cancels.
using ApiProgressFn = int32_t (*)(void* user, uint32_t operation);

struct AllocatorDesc {
  uint32_t size;  // must be sizeof(AllocatorDesc)
  void* user;
  ApiAllocFn alloc;
  ApiCallocFn calloc;
  ApiReallocFn realloc;
  ApiFreeFn free;
};

class ApiInstance : public HandleObject {
 public:
  ApiInstance();
  ~ApiInstance() override;

  // Slot order of the original interface: 1 Init ... 12 IsFatalError.
  virtual int32_t Init();
  virtual int32_t SetOperation(uint32_t code);
  virtual int32_t ClearError();
  virtual int32_t SetErrorDetail(int32_t code, uint32_t detail, uint32_t detail2);
  virtual int32_t SetError(int32_t code, uint32_t detail, uint32_t detail2);
  virtual int32_t SetLibraryError(uint32_t libraryCode) = 0;
  virtual int32_t GetError();
  virtual int32_t PushErrorFrame();
  virtual int32_t PopErrorFrame();
  virtual int32_t CheckCancel(uint32_t ignored);
  virtual void Log(const char* text);
  virtual int32_t IsFatalError(int32_t code);

  // NULL clears the callbacks; a descriptor lacking any callback changes nothing.
  void SetAllocator(const AllocatorDesc* desc);
  void SetProgress(ApiProgressFn fn, void* user);

  void* Alloc(size_t size);
  void* Calloc(size_t count, size_t size);
  void* Realloc(void* block, size_t size);
  void Free(void* block);

  IPWState* state() const { return state_; }
  uint32_t operation() const { return operation_; }
  ApiProgressFn progress() const { return progress_; }
  void* progressUser() const { return progressUser_; }
  void setProgressUser(void* user) { progressUser_ = user; }
  int32_t frameIndex() const { return frameIndex_; }
  // The current frame, or NULL when the index lies beyond the frames.
  ErrorFrame* CurrentFrame() const;
  // Frame i, or NULL when there is none.  The frame of a finished call keeps its code and
  // details until the next call clears it.
  const ErrorFrame* FrameAt(int32_t i) const;

 protected:
  IPWState* state_ = nullptr;

 private:
  ApiAllocFn alloc_ = nullptr;
  ApiCallocFn calloc_ = nullptr;
  ApiReallocFn realloc_ = nullptr;
  ApiFreeFn free_ = nullptr;
  ApiProgressFn progress_ = nullptr;
  uint32_t operation_ = 0;
  void* progressUser_ = nullptr;
  void* allocUser_ = nullptr;
  ErrorFrameArray frames_;
  int32_t frameIndex_ = 0;
};

void* InstanceAlloc(size_t size, ApiInstance* instance);
void InstanceFree(void* block, ApiInstance* instance);

// ---- the frame of one API call ----

class ErrorScope {
 public:
  ErrorScope() = default;
  explicit ErrorScope(ApiInstance* instance) { Bind(instance); }
  ~ErrorScope() { Release(); }
  ErrorScope(const ErrorScope&) = delete;
  ErrorScope& operator=(const ErrorScope&) = delete;

  // Binding an instance pushes a frame; binding NULL stores NULL only.
  void Bind(ApiInstance* instance);
  // Reads the frame's code, pops the frame, unbinds; answers the code (0 when unbound).
  int32_t Release();
  ApiInstance* instance() const { return instance_; }

 private:
  ApiInstance* instance_ = nullptr;
};

// ---- objects made under an instance ----

class ApiObject : public HandleObject {
 public:
  explicit ApiObject(ApiInstance* owner);
  ~ApiObject() override = default;
  // 1 when the owner's current error code is a failure (-9999 to -667), else 0.
  virtual int32_t IsFailed();

  ApiInstance* owner() const { return owner_; }
  IPWState* state() const { return state_; }

  // Objects of this family are allocated through their owner's allocator:
  //   new (owner) Image(owner, ...)
  static void* operator new(size_t size, ApiInstance* owner) noexcept;
  static void operator delete(void* p, ApiInstance* owner) noexcept;
  static void operator delete(void* p) noexcept;

 private:
  ApiInstance* owner_;
  IPWState* state_;
};

// ---- the lock ----

// Enters a process-wide critical section (PlatProcessCriticalSection) for its scope.
using ScopedLock = PlatLockGuard;

// ---- results ----

// The ranges of public result codes: success and warnings (ZK_RESULT_OK to 9999), failures.
inline constexpr int32_t kSuccessResultLowest = ZK_RESULT_OK;
inline constexpr int32_t kSuccessResultHighest = 9999;
inline constexpr int32_t kFailureResultLowest = -9999;
inline constexpr int32_t kFailureResultHighest = -667;

// The name of a public result code, or NULL for a code without one.
const char* ResultName(int32_t code);
// 1 for a public failure code, else 0.
inline int32_t IsFailureResult(int32_t code) {
  return code >= kFailureResultLowest && code <= kFailureResultHighest ? 1 : 0;
}
// 1 for a public success or warning code, else 0.
int32_t IsSuccessResult(int32_t code);
int32_t MapInternalResult(int32_t code);
int32_t MapIoResult(uint32_t code);
int32_t MapJbig2Result(uint32_t code);
int32_t MapLibraryResult(uint32_t code);
int32_t MapColorModuleResult(uint32_t code);

// ---- the colour module: an outside colour-management module this system does not have ----

// The colour module's result codes.
inline constexpr uint32_t kColorOk = 0;
inline constexpr uint32_t kColorBadParam = 2;
inline constexpr uint32_t kColorModuleMissing = 3;   // the module could not be loaded
inline constexpr uint32_t kColorProfileMissing = 4;  // a profile was not found
inline constexpr uint32_t kColorNotImplemented = 5;
inline constexpr uint32_t kColorNoMemory = 6;

class ColorModule {
 public:
  ColorModule() : module_(nullptr) {}
  ~ColorModule() { module_ = nullptr; }
  uint32_t Load() { return kColorNotImplemented; }
  uint32_t Unload() { return kColorNotImplemented; }
  int32_t IsLoaded() const { return 0; }

 private:
  void* module_;
};

ColorModule& TheColorModule();

// The colour transforms a render task would make for a colour-management request.  No path of
// this system constructs one; their operations record ZK_RESULT_NOTIMPLEMENTED and answer 0.
class ColorTransform : public ApiObject {
 public:
  ColorTransform(ApiInstance* owner, uint32_t mode) : ApiObject(owner), mode_(mode) {}
  int32_t Start(void* arg);
  int32_t TransformLines(void* a, void* b, void* c, void* d);
  int32_t Finish();
  uint32_t mode() const { return mode_; }

 private:
  uint32_t mode_;
};

#endif  // MRC_READER_APIOBJECT_H_
