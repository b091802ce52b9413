// imaging_instance.h: the imaging instance, owner of one library state and the predefined
// structuring elements, under which the images and tasks of the imaging API are made.
//
//   ImagingInstance, CreateStructuringElements, OpenWithStrel, FindInstance, IsFailureResult
//
// Notes
//   1. The instance itself comes from the standard heap; its images, tasks and work objects
//      come from its allocator (AllocatorDesc, or the standard heap without one).
//   2. The progress callback is never set in this system, so CheckCancel always answers 0 and
//      the library state's yield callback never aborts an operation.

#ifndef MRC_READER_IMAGING_H_
#define MRC_READER_IMAGING_H_

#include <cstdint>

#include "reader/common/api_object.h"

struct pixr;

class ImagingInstance final : public ApiInstance {
 public:
  ImagingInstance() = default;
  ~ImagingInstance() override;

  // Construction steps after the allocator is installed: Init, the structuring elements, the
  // colour module.  Errors stay recorded in frame 0.
  void Build();

  int32_t SetOperation(uint32_t code) override;
  int32_t SetLibraryError(uint32_t libraryCode) override;
  int32_t CheckCancel(uint32_t ignored) override;
  void Log(const char* text) override;
  int32_t IsFatalError(int32_t code) override;

  // Deletes every top-level object still made under this instance (images not linked into
  // another image, tasks, finishers); the client normally destroys them first.
  void DestroyLeftovers();

 private:
  int32_t FreeStructuringElements();
};

// Warms up the predefined structuring elements of the instance's state: builds both sets and
// opens a scratch image with every element once.  Answers the frame's code.
int32_t CreateStructuringElements(ImagingInstance* instance);
// Opens image with predefined element id; the mapped library result.
int32_t OpenWithStrel(IPWState* state, pixr* image, int32_t id);

// The imaging instance with that handle, or NULL.
ImagingInstance* FindInstance(uint32_t id);

#endif  // MRC_READER_IMAGING_H_
