// nodes.h: the dispatch layer's node records, shared by its units (iomrc, iogetfld).
//
//   IoInstance, IoFile, IoDoc, IoPage, IoImage, IoRoute, ioRoute, ioCheckNode

#ifndef MRC_DOCLAYER_IODISP_H_
#define MRC_DOCLAYER_IODISP_H_

#include <cstdint>

#include "doclayer/common/handles.h"
#include "doclayer/iomrc.h"
#include "doclayer/not_provided/not_provided.h"

struct VudInstance;
struct TfxInstance;

struct IoInstance {
  IoInstance* self;
  uint32_t tag;
  uint32_t docCounter;
  uint32_t id;
  void* arg;
  IoMemFuncs mem;
  IoDebugCounters* counters;
  IPWState* state;
  uint32_t stateCompanion;
  VudInstance* vud;
  MrcInstance* mrc;
  TfxInstance* tfx;
  IoDebugCounters debug;
};

struct IoFile {
  IoFile* self;
  IoStreamFuncs stream;
  IoInstance* instance;
};

struct IoDoc {
  IoDoc* self;
  uint32_t tag;
  int32_t type;
  void* format;
  IoFile* file;
  IoPage* pages;
  uint32_t reserved[4];
  // The page nodes by page number, sized by the page count the document information gave.
  IoPage** pageIndex;
  uint32_t pageCount;
};

struct IoPage {
  IoPage* self;
  uint32_t tag;
  IoPage* next;
  void* format;
  uint32_t pageNumber;
  IoDoc* doc;
  IoImage* images;
  // The nodes of images, by format handle (open addressing, capacity a power of two).
  IoImage** imageTable;
  uint32_t imageCapacity;
  uint32_t imageCount;
};

struct IoImage {
  IoImage* self;
  uint32_t tag;
  void* format;
  IoImage* next;
  IoPage* page;
  IoImage* parent;
  IoImage* vudSubs;
  IoImage* tfxSubs;
};

// The reader an IoFileType goes to.
enum class IoRoute { kNone, kVud, kMrc, kTfx };

inline IoRoute ioRoute(int32_t type) {
  if (type == kIoFileVudaKind2 || type == kIoFileVudaKind3) return IoRoute::kVud;
  if (type >= kIoFileMrcFirst && type <= kIoFileMrcLast) return IoRoute::kMrc;
  // The TIFF-FX classes but 8 and 10, which have no reader here.
  if (type == 6 || type == 7 || type == 9 || (type >= kIoFileTiff && type <= kIoFileTfxLast)) {
    return IoRoute::kTfx;
  }
  return IoRoute::kNone;
}

// The handle check of every dispatch operation: NULL or a foreign self pointer 2, a record of
// another kind kIoWrongKind.
template <typename T>
uint32_t ioCheckNode(const T* node) {
  return ioCheckHandle(node, kIoKindTag);
}

inline IoDoc* ioDocOf(IoPage* page) {
  return page->doc;
}
inline IoDoc* ioDocOf(IoImage* image) {
  return image->page->doc;
}
inline IoDoc* ioDocOf(IoDoc* doc) {
  return doc;
}

#endif  // MRC_DOCLAYER_IODISP_H_
