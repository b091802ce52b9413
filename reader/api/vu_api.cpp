// vu_api.cpp: the functions of the imaging API (see vu_api.h).
//
//   VU_CreateInstance, VU_DestroyInstance, VU_CreateImage, CreateUnclearedImage,
//   VU_DestroyImage, VU_SetPalette, VU_GetPalette, VU_GetDefaultPalette, VU_SetMask,
//   VU_SetForeground, VU_SetBackground, VU_UnlinkForeground, VU_UnlinkBackground,
//   VU_CreateSubImage, VU_Compose,
//   VU_CreateLineTask, VU_CreateReader, VU_CreateRenderTask, VU_TaskRead, VU_TaskReadAt,
//   VU_TaskWrite, VU_GetTaskImage, VU_DestroyTask, VU_GetFinishEx
//
// Notes
//   1. Details name the offending argument by its 1-based position (the instance or task is 1)
//      unless the check says otherwise; VU_Compose gives entry checks the entry's index as the
//      second detail.
//   2. An object whose construction recorded an error is deleted at once: the caller never
//      learns its id.
//   3. A foreground or background that the reader placed (Image::SetPlacement) may be smaller
//      than the image or lie anywhere on it; an unplaced one must match it at its resolution.
//   4. A link is refused (ZK_RESULT_BADPARAM, detail 3) when it would link an image to itself,
//      to one of its ancestors, or into a second parent, so that every linked image has exactly
//      one owner.

#include "reader/api/vu_api.h"

#include <new>

#include "reader/common/debug_log.h"
#include "reader/images/image.h"
#include "reader/images/imaging_instance.h"
#include "reader/render/image_task.h"
#include "reader/render/page_reader.h"

namespace {

// The frame of one call: pushed and cleared on entry, popped by Finish.
class CallFrame {
 public:
  explicit CallFrame(ApiInstance* instance) : scope_(instance), instance_(instance) {
    instance->ClearError();
  }
  int32_t Fail(int32_t code, uint32_t detail, uint32_t detail2 = 0) {
    return instance_->SetError(code, detail, detail2);
  }
  bool Failed() const { return IsFailureResult(instance_->GetError()) != 0; }
  int32_t Finish() { return scope_.Release(); }

 private:
  ErrorScope scope_;
  ApiInstance* instance_;
};

Image* validImage(ImagingInstance* instance, uint32_t id) {
  Image* image = FindImage(instance, id);
  return image != nullptr && image->IsValid() ? image : nullptr;
}

enum class Lookup { kAny, kValid };

// One call on an image of an instance: an unknown instance is answered at once; an unknown
// image (with kValid, also one that is not valid) fails with detail 2; otherwise act(frame, in,
// img) does the call's own checks and work and reports through the frame.
template <typename Act>
int32_t onImage(uint32_t instance, uint32_t image, Lookup lookup, Act act) {
  ImagingInstance* in = FindInstance(instance);
  if (in == nullptr) return ZK_RESULT_BADINSTHANDLE;
  CallFrame frame(in);
  Image* img = lookup == Lookup::kValid ? validImage(in, image) : FindImage(in, image);
  if (img == nullptr) {
    frame.Fail(ZK_RESULT_BADIMGHANDLE, 2);
  } else {
    act(frame, in, img);
  }
  return frame.Finish();
}

// The palette calls: after the image, the caller's palette buffer (detail 3), then move.
template <typename Buffer, typename Move>
int32_t onPalette(uint32_t instance, uint32_t image, Buffer* rgb, Move move) {
  auto call = [=](CallFrame& frame, ImagingInstance*, Image* img) {
    if (rgb == nullptr) {
      frame.Fail(ZK_RESULT_BADPARAM, 3);
    } else {
      move(img, rgb);
    }
  };
  return onImage(instance, image, Lookup::kAny, call);
}

// Hands out a new task's id, or deletes it when its construction failed.
void handOutTask(ImagingInstance* in, CallFrame& frame, ImageTask* task, uint32_t* id) {
  if (task == nullptr) frame.Fail(ZK_RESULT_OUTOFMEMORY, 0);
  if (frame.Failed()) {
    delete task;
    in->SetOperation(kOpNone);
  } else {
    *id = task->id();
  }
}

int32_t setLink(uint32_t instance, uint32_t image, uint32_t other, LinkRole role) {
  auto link = [=](CallFrame& frame, ImagingInstance* in, Image* img) {
    Image* linked = nullptr;
    if (other != 0) {
      linked = validImage(in, other);
      if (linked == nullptr) {
        frame.Fail(ZK_RESULT_BADIMGHANDLE, 2);
        return;
      }
      if (role == LinkRole::kMask) {
        if (linked->type() != kImageBilevel) {
          frame.Fail(ZK_RESULT_BADIMGTYPE, 3);
          return;
        }
        if (linked->Width() != img->Width() || linked->Height() != img->Height()) {
          frame.Fail(ZK_RESULT_BADPARAM, 3);
          return;
        }
      } else if (!linked->placed() && ImagesMatchAtResolution(img, linked) == 0) {
        frame.Fail(ZK_RESULT_BADPARAM, 3);
        return;
      }
      if (!img->CanLink(role, linked)) {
        frame.Fail(ZK_RESULT_BADPARAM, 3);
        return;
      }
    }
    img->SetLink(role, linked);
  };
  return onImage(instance, image, Lookup::kValid, link);
}

int32_t unlink(uint32_t instance, uint32_t image, LinkRole role) {
  if (FindInstance(instance) == nullptr) return ZK_RESULT_BADINSTHANDLE;
  // A failure stays in the instance's error record; the call itself answers 0.
  onImage(instance, image, Lookup::kValid,
          [=](CallFrame&, ImagingInstance*, Image* img) { img->Unlink(role); });
  return 0;
}

// The finisher of a FinishInfo when it is a live finisher of the instance.
bool isFinisherOf(ImagingInstance* in, const DitherFinisher* finisher) {
  auto same = [](HandleObject* h, const void* wanted) { return h == wanted; };
  return FindHandleInGroup(in, same, static_cast<const HandleObject*>(finisher)) != nullptr;
}

}  // namespace

// ---- instances ----

int32_t VU_CreateInstance(void* owner, const AllocatorDesc* desc, uint32_t* id) {
  if (id == nullptr) return ZK_RESULT_BADPARAM;
  if (desc != nullptr &&
      (desc->size != kAllocatorDescSize || desc->alloc == nullptr || desc->calloc == nullptr ||
       desc->realloc == nullptr || desc->free == nullptr)) {
    return ZK_RESULT_BADPARAM;
  }
  auto* instance = new (std::nothrow) ImagingInstance();
  if (instance == nullptr) return ZK_RESULT_OUTOFMEMORY;
  instance->SetAllocator(desc);
  instance->Build();
  instance->setProgressUser(owner);
  // Without its library state the instance cannot make a single image.
  if (instance->state() == nullptr) {
    delete instance;
    return ZK_RESULT_INTERNALERROR;
  }
  *id = instance->id();
  return 0;
}

int32_t VU_DestroyInstance(uint32_t instance) {
  ImagingInstance* in = FindInstance(instance);
  if (in == nullptr) return ZK_RESULT_BADINSTHANDLE;
  in->DestroyLeftovers();
  delete in;
  return 0;
}

// ---- images ----

namespace {

int32_t createImage(uint32_t instance, uint32_t width, uint32_t height, uint32_t xRes,
                    uint32_t yRes, uint32_t type, bool cleared, uint32_t* id) {
  ImagingInstance* in = FindInstance(instance);
  if (in == nullptr) return ZK_RESULT_BADINSTHANDLE;
  CallFrame frame(in);
  if (width == 0) {
    frame.Fail(ZK_RESULT_BADPARAM, 2);
  } else if (height == 0) {
    frame.Fail(ZK_RESULT_BADPARAM, 3);
  } else if (ImageTypeBits(type) == 0) {
    frame.Fail(ZK_RESULT_BADPARAM, 6);
  } else if (id == nullptr) {
    frame.Fail(ZK_RESULT_BADPARAM, 7);
  } else {
    auto* image = new (in) Image(in, type, width, height, xRes, yRes, cleared);
    if (image == nullptr) frame.Fail(ZK_RESULT_OUTOFMEMORY, 0);
    if (frame.Failed()) {
      delete image;
    } else {
      *id = image->id();
    }
  }
  return frame.Finish();
}

}  // namespace

int32_t VU_CreateImage(uint32_t instance, uint32_t width, uint32_t height, uint32_t xRes,
                       uint32_t yRes, uint32_t type, uint32_t* id) {
  return createImage(instance, width, height, xRes, yRes, type, true, id);
}

int32_t CreateUnclearedImage(uint32_t instance, uint32_t width, uint32_t height, uint32_t xRes,
                             uint32_t yRes, uint32_t type, uint32_t* id) {
  return createImage(instance, width, height, xRes, yRes, type, false, id);
}

int32_t VU_DestroyImage(uint32_t instance, uint32_t image) {
  return onImage(instance, image, Lookup::kAny,
                 [](CallFrame&, ImagingInstance*, Image* img) { delete img; });
}

int32_t VU_SetPalette(uint32_t instance, uint32_t image, const uint8_t* rgb) {
  return onPalette(instance, image, rgb,
                   [](Image* img, const uint8_t* from) { img->SetPalette(from); });
}

int32_t VU_GetPalette(uint32_t instance, uint32_t image, uint8_t* out) {
  return onPalette(instance, image, out, [](Image* img, uint8_t* to) { img->GetPalette(to); });
}

int32_t VU_GetDefaultPalette(uint32_t instance, uint32_t bits, uint8_t* out) {
  TraceScope trace;
  TraceEnter(&trace, "VU_GetDefaultPalette", 2);
  ImagingInstance* in = FindInstance(instance);
  if (in == nullptr) {
    TraceExit(&trace, ZK_RESULT_BADINSTHANDLE);
    return ZK_RESULT_BADINSTHANDLE;
  }
  CallFrame frame(in);
  if (bits != 4 && bits != 8) {
    frame.Fail(ZK_RESULT_BADPARAM, 2);
  } else if (out == nullptr) {
    frame.Fail(ZK_RESULT_BADPARAM, 3);
  } else {
    frame.Fail(BuildDefaultPalette(bits, out), 0);
  }
  const int32_t code = frame.Finish();
  TraceExit(&trace, code);
  return code;
}

int32_t VU_SetMask(uint32_t instance, uint32_t image, uint32_t mask) {
  return setLink(instance, image, mask, LinkRole::kMask);
}

int32_t VU_SetForeground(uint32_t instance, uint32_t image, uint32_t other) {
  return setLink(instance, image, other, LinkRole::kForeground);
}

int32_t VU_SetBackground(uint32_t instance, uint32_t image, uint32_t other) {
  return setLink(instance, image, other, LinkRole::kBackground);
}

int32_t VU_UnlinkForeground(uint32_t instance, uint32_t image) {
  return unlink(instance, image, LinkRole::kForeground);
}

int32_t VU_UnlinkBackground(uint32_t instance, uint32_t image) {
  return unlink(instance, image, LinkRole::kBackground);
}

int32_t VU_CreateSubImage(uint32_t instance, uint32_t image, const VuRect* rect, uint32_t* id) {
  auto cutOut = [=](CallFrame& frame, ImagingInstance* in, Image* img) {
    const uint64_t w = img->Width(), h = img->Height();
    // A rectangle of width 0 ends one column before it starts; at x 0 that is outside.
    if (rect == nullptr || rect->x >= w || uint64_t{rect->x} + rect->width - 1 >= w ||
        rect->y >= h || uint64_t{rect->y} + rect->height - 1 >= h) {
      frame.Fail(ZK_RESULT_BADPARAM, 3);
      return;
    }
    in->SetOperation(kOpSubImage);
    Image* cut = nullptr;
    img->CutRegion(*rect, &cut);
    img->cache().Clear();
    in->SetOperation(kOpNone);
    if (cut != nullptr && !frame.Failed() && id != nullptr) {
      *id = cut->id();
    } else {
      delete cut;  // nobody could reach it
    }
  };
  return onImage(instance, image, Lookup::kValid, cutOut);
}

int32_t VU_Compose(uint32_t instance, const LayerList* list, uint32_t deleteSources,
                   uint32_t target, uint32_t pasteFlags) {
  ImagingInstance* in = FindInstance(instance);
  if (in == nullptr) return ZK_RESULT_BADINSTHANDLE;
  CallFrame frame(in);
  if (list == nullptr || list->count == 0 || list->entrySize != kLayerEntrySize) {
    frame.Fail(ZK_RESULT_BADPARAM, 1);
    return frame.Finish();
  }
  if (list->entries[0].image == 0) {
    frame.Fail(ZK_RESULT_BADPARAM, 2);
    return frame.Finish();
  }
  Image* base = validImage(in, list->entries[0].image);
  if (base == nullptr) {
    frame.Fail(ZK_RESULT_BADIMGHANDLE, 3);
    return frame.Finish();
  }
  for (uint32_t i = 1; i < list->count; ++i) {
    const LayerEntry& e = list->entries[i];
    if (e.image == 0) {
      frame.Fail(ZK_RESULT_BADPARAM, 4, i);
      return frame.Finish();
    }
    Image* entry = validImage(in, e.image);
    if (entry == nullptr) {
      frame.Fail(ZK_RESULT_BADIMGHANDLE, 5, i);
      return frame.Finish();
    }
    RectObject mapped;
    if (RectFitsAtResolution(&mapped, e.x, e.y, base, entry) == 0) {
      frame.Fail(ZK_RESULT_BADPARAM, 1, i);
      return frame.Finish();
    }
  }
  Image* into = target != 0 ? validImage(in, target) : base;
  if (into == nullptr) {
    frame.Fail(ZK_RESULT_BADIMGHANDLE, 7);
    return frame.Finish();
  }
  in->SetOperation(kOpCompose);
  // Deleted sources leave handle 0 in the caller's list.
  into->ComposeImageList(const_cast<LayerList*>(list), deleteSources, pasteFlags);
  in->SetOperation(kOpNone);
  return frame.Finish();
}

// ---- tasks ----

int32_t VU_CreateLineTask(uint32_t instance, uint32_t image, uint32_t flags, uint32_t bytesPerLine,
                          uint32_t, uint32_t reserved, uint32_t* id) {
  auto create = [=](CallFrame& frame, ImagingInstance* in, Image* img) {
    if (bytesPerLine == 0) {
      frame.Fail(ZK_RESULT_BADPARAM, 4);
    } else if (reserved != 0) {
      frame.Fail(ZK_RESULT_NOTIMPLEMENTED, 5);
    } else if (id == nullptr) {
      frame.Fail(ZK_RESULT_BADPARAM, 6);
    } else {
      in->SetOperation(kOpLineWriter);
      handOutTask(in, frame, new (in) PlaneLineWriter(in, img, flags, bytesPerLine), id);
    }
  };
  return onImage(instance, image, Lookup::kAny, create);
}

int32_t VU_CreateReader(uint32_t instance, uint32_t image, uint32_t flags, uint32_t bytesPerLine,
                        uint32_t bandLines, const RenderOptions* options, uint32_t* id) {
  auto create = [=](CallFrame& frame, ImagingInstance* in, Image* img) {
    if (bytesPerLine == 0) {
      frame.Fail(ZK_RESULT_BADPARAM, 4);
    } else if (id == nullptr) {
      frame.Fail(ZK_RESULT_BADPARAM, 7);
    } else {
      in->SetOperation(kOpRead);
      ImageTask* task = nullptr;
      if (options != nullptr) {
        task = new (in) RegionReader(in, img, flags, bytesPerLine, bandLines, *options);
      } else {
        task = new (in) PixrLineReader(in, img, flags, bytesPerLine);
      }
      handOutTask(in, frame, task, id);
    }
  };
  return onImage(instance, image, Lookup::kAny, create);
}

int32_t VU_CreateRenderTask(uint32_t instance, const LayerList* list, uint32_t flags,
                            uint32_t bytesPerLine, uint32_t bandLines, uint32_t,
                            const RenderOptions* options, uint32_t* id) {
  ImagingInstance* in = FindInstance(instance);
  if (in == nullptr) return ZK_RESULT_BADINSTHANDLE;
  CallFrame frame(in);
  if (bytesPerLine == 0) {
    frame.Fail(ZK_RESULT_BADPARAM, 4);
  } else if (id == nullptr) {
    frame.Fail(ZK_RESULT_BADPARAM, 7);
  } else {
    in->SetOperation(kOpRead);
    handOutTask(in, frame, new (in) PageReader(in, list, flags, bytesPerLine, bandLines, options),
                id);
  }
  return frame.Finish();
}

int32_t VU_TaskRead(uint32_t task, uint8_t* buffer, uint32_t channel, uint32_t lineCount) {
  ImageTask* t = FindTask(task);
  if (t == nullptr) return ZK_RESULT_BADTASKHANDLE;
  ImagingInstance* in = t->instance();
  CallFrame frame(in);
  in->SetOperation(kOpRead);
  t->ReadLines(buffer, channel, lineCount);
  return frame.Finish();
}

int32_t VU_TaskReadAt(uint32_t task, uint8_t* buffer, uint32_t channel, uint32_t r1, uint32_t r2,
                      uint32_t first, uint32_t count) {
  ImageTask* t = FindTask(task);
  if (t == nullptr) return ZK_RESULT_BADTASKHANDLE;
  ImagingInstance* in = t->instance();
  CallFrame frame(in);
  if (r1 != 0) {
    frame.Fail(ZK_RESULT_BADPARAM, 4);
  } else if (r2 != 0) {
    frame.Fail(ZK_RESULT_BADPARAM, 5);
  }
  in->SetOperation(kOpRead);
  t->ReadLinesAt(buffer, channel, first, count);
  return frame.Finish();
}

int32_t VU_TaskWrite(uint32_t task, const uint8_t* buffer, uint32_t channel, uint32_t lineCount) {
  ImageTask* t = FindTask(task);
  if (t == nullptr) return ZK_RESULT_BADTASKHANDLE;
  CallFrame frame(t->instance());
  t->WriteLines(buffer, channel, lineCount);
  return frame.Finish();
}

int32_t VU_GetTaskImage(uint32_t task, pixr** out) {
  ImageTask* t = FindTask(task);
  if (t == nullptr) return ZK_RESULT_BADTASKHANDLE;
  CallFrame frame(t->instance());
  if (out == nullptr) {
    frame.Fail(ZK_RESULT_BADPARAM, 2);
  } else {
    frame.Fail(t->GetImage(out), 0);
  }
  return frame.Finish();
}

int32_t VU_DestroyTask(uint32_t task) {
  ImageTask* t = FindTask(task);
  if (t == nullptr) return ZK_RESULT_BADTASKHANDLE;
  ImagingInstance* in = t->instance();
  CallFrame frame(in);
  in->SetOperation(kOpNone);
  delete t;
  frame.Finish();
  return 0;
}

int32_t VU_GetFinishEx(uint32_t task, uint32_t flags, FinishInfo* info) {
  TraceScope trace;
  TraceEnter(&trace, "VU_GetFinishEx", 2);
  ImageTask* t = FindTask(task);
  if (t == nullptr) {
    TraceExit(&trace, ZK_RESULT_BADTASKHANDLE);
    return ZK_RESULT_BADTASKHANDLE;
  }
  ImagingInstance* in = t->instance();
  CallFrame frame(in);
  if ((flags & 1) != 0 && t->HasResult() != 0) {
    // The task stays when its result cannot be handed over.
    if (info == nullptr || info->size != kFinishInfoSize ||
        (info->finisher != nullptr &&
         (!isFinisherOf(in, info->finisher) || info->finisher->state().active != 0))) {
      frame.Finish();
      TraceExit(&trace, ZK_RESULT_BADPARAM);
      return ZK_RESULT_BADPARAM;
    }
    if (info->finisher == nullptr) {
      info->finisher = new (in) DitherFinisher(in);
      if (info->finisher == nullptr) {
        frame.Finish();
        TraceExit(&trace, ZK_RESULT_OUTOFMEMORY);
        return ZK_RESULT_OUTOFMEMORY;
      }
    }
    if (Image* work = t->WorkImage()) info->finisher->TakeResult(&work->ditherState());
  }
  in->ClearError();
  in->SetOperation(kOpNone);
  delete t;
  frame.Finish();
  TraceExit(&trace, 0);
  return 0;
}
