// dispatch.cpp: the document layer's dispatch: instance, format detection, opening, the node tree
// that wraps every handle of the format readers, and the forwarding of each call to the reader
// that owns the document.
//
//   IO_InitInstance, IO_SetMallocFuncs, IO_FreeMemory, IO_EndInstance, IO_GetDebugCounters,
//   IO_GetFileType, IO_OpenDocumentRead, IO_GetDocInfo, IO_GetPageInfo, IO_GetImageInfo,
//   IO_GetImageStats, IO_GetSubImageInfo, IO_GetTfxSubImageInfo, IO_GetLayerInfo,
//   IO_GetStripInfo, IO_ImageReadStart, IO_GetCompressedStripSize, IO_CompressedReadStrip,
//   IO_ImageReadStrip, IO_ParseStripHeader, IO_ReadDictionaryBlock, IO_ImageReadFinish,
//   IO_ImageReadLayer, IO_Decompress, IO_DecompressToPixr, IO_GetAnnotationInfo,
//   IO_GetAnnotationData, IO_CloseDocument
//
// Notes
//   1. Detection asks the VUDA reader first, then the TIFF-FX reader (any TIFF file); the
//      MRC_ family never claims a stream.  An unclaimed stream answers the TIFF test's code.
//   2. Each distinct format handle gets one node; asking again for the same page or image
//      returns the same node, so the lists grow only by distinct handles.
//   3. TIFF-FX codes of kIoWrongKind and above are warnings; the information calls turn them
//      into kIoOk.
//   4. Opening detects the stream again; when no reader claims it now, the open answers the
//      detection's code (19, 2000 or 2002), so a stream that changed or stopped delivering
//      between detection and open reads as a bad file.

#include <cstdlib>
#include <cstring>

#include "doclayer/dispatch/nodes.h"
#include "doclayer/tiff/tfx.h"
#include "doclayer/vuda/vuda.h"
#include "imagelib/ipwstate.h"

namespace {

// Codes are compared by magnitude, so a caller sees only failures below kIoWrongKind. The
// document, page, image, layer and strip information calls put their TFX_ result through this; the
// sub-image, statistics, read and annotation calls return TFX_ codes as they come.
uint32_t warningToOk(uint32_t rc) {
  return rc >= kIoWrongKind ? kIoOk : rc;
}

// Nodes and tables come from the instance's current allocator and start zeroed. Other code relies
// on that: null list heads mean empty lists, and an imageCapacity of 0 means the page has no table
// yet. The size is narrowed to 32 bits for the allocator call.
void* nodeAlloc(IoInstance* instance, size_t size) {
  void* p = instance->mem.alloc(static_cast<uint32_t>(size), 0, instance->mem.user);
  if (p != nullptr) memset(p, 0, size);
  return p;
}

// Null is accepted, so cleanup can pass a node that was never allocated or the table pointer of a
// page that never had an image.
void nodeFree(IoInstance* instance, void* p) {
  if (p != nullptr) instance->mem.free(p, 0, instance->mem.user);
}

// The instance is reached through the document's file node, so this works only while that node is
// alive. IO_CloseDocument therefore fetches the instance before it frees anything.
IoInstance* instanceOf(IoDoc* doc) {
  return doc->file->instance;
}

// Turns a handle's address into a starting slot. The low 4 bits, which hardly vary between aligned
// pointers, are dropped, the product is shifted down to its top 24 bits, and the mask cuts those
// to the table size. The mask works only for a power of two, which reserveImageSlot keeps by
// starting at 8 and doubling.
uint32_t slotOf(const void* format, uint32_t capacity) {
  auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(format));
  return static_cast<uint32_t>((bits >> 4) * 0x9E3779B97F4A7C15ull >> 40) & (capacity - 1);
}

// The page's table slot of a format image: its node, or the empty slot it would take.
IoImage** imageSlot(IoPage* page, const void* format) {
  // Linear probing: a collision moves to the next slot and wraps at the end, so with capacity 8
  // slot 7 is followed by slot 0. The loop ends because a half-full table has an empty slot. The
  // table must exist before this is called, and since entries are never removed singly, an empty
  // slot proves the handle is absent.
  uint32_t k = slotOf(format, page->imageCapacity);
  while (page->imageTable[k] != nullptr && page->imageTable[k]->format != format) {
    k = (k + 1) & (page->imageCapacity - 1);
  }
  return &page->imageTable[k];
}

// Room for one more image in the page's table, which stays at most half full.
uint32_t reserveImageSlot(IoPage* page) {
  // With capacity 8 and 3 images, 2 * 4 = 8 still fits; with 4 images, 2 * 5 = 10 does not, and
  // the table grows to 16. A new page has 0 and 0, so 2 > 0 forces the first table. The sum is
  // taken in 64 bits so that a large count cannot wrap.
  if (2 * (uint64_t{page->imageCount} + 1) <= page->imageCapacity) return kIoOk;
  IoInstance* instance = instanceOf(page->doc);
  uint32_t capacity = page->imageCapacity == 0 ? 8 : 2 * page->imageCapacity;
  auto* table = static_cast<IoImage**>(nodeAlloc(instance, sizeof(IoImage*) * size_t{capacity}));
  // Nothing on the page has changed yet, so after a failed allocation the old table and its
  // capacity still belong together.
  if (table == nullptr) return kIoNoMemory;
  IoImage** old = page->imageTable;
  uint32_t oldCapacity = page->imageCapacity;
  // The new table and capacity must be in place before the loop, because imageSlot reads both from
  // the page when it looks for a free slot.
  page->imageTable = table;
  page->imageCapacity = capacity;
  // Entries are inserted afresh rather than copied across, since a handle's slot depends on the
  // capacity. Only pointers move; the nodes stay where they are, so handles already given out
  // remain valid.
  for (uint32_t i = 0; i < oldCapacity; ++i) {
    if (old[i] != nullptr) *imageSlot(page, old[i]->format) = old[i];
  }
  nodeFree(instance, old);
  return kIoOk;
}

// Finds the node of a format image in a list, or appends a new one, and hands it out through
// out (when given) on success.  The page's own list is searched through its table; sub-image
// lists, which are short, by a walk.
uint32_t findOrAppendImage(IoImage** head, void* format, IoPage* page, IoImage* parent,
                           IoImage** out) {
  // The list is recognised by the address of its head. IO_GetImageInfo and IO_GetLayerInfo both
  // pass &page->images, so a format handle that both of them return leads to one shared node.
  const bool pageList = head == &page->images;
  IoImage* last = nullptr;
  if (pageList) {
    // Room is made before the lookup, because a page without a table cannot be searched. As a
    // result, even a request for a known image can grow the table, or fail with kIoNoMemory.
    uint32_t rc = reserveImageSlot(page);
    if (rc != kIoOk) return rc;
    if (*imageSlot(page, format) != nullptr) {
      if (out != nullptr) *out = *imageSlot(page, format);
      return kIoOk;
    }
  } else {
    for (IoImage* i = *head; i != nullptr; i = i->next) {
      if (i->format == format) {
        if (out != nullptr) *out = i;
        return kIoOk;
      }
      // Remembers the tail, so that a new sub-image goes to the end and the list keeps the order
      // in which sub-images were first asked for.
      last = i;
    }
  }
  // If this fails, the list, the table entries and the count are untouched. A table that has just
  // been enlarged simply stays larger.
  auto* node = static_cast<IoImage*>(nodeAlloc(instanceOf(page->doc), sizeof(IoImage)));
  if (node == nullptr) return kIoNoMemory;
  // The self pointer marks a live node; freeImages clears it before the memory goes back.
  node->self = node;
  node->tag = kIoKindTag;
  node->format = format;
  node->page = page;
  // Null for an image on the page's own list, otherwise the image whose sub-image this is. The
  // page field is filled in both cases.
  node->parent = parent;
  if (pageList) {
    // The page's list is newest first: its order is never asked for.
    node->next = *head;
    *head = node;
    *imageSlot(page, format) = node;
    // The count covers only the page's own list, because reserveImageSlot measures table load with
    // it. Sub-images have no table and are not counted.
    ++page->imageCount;
  } else if (last == nullptr) {
    *head = node;
  } else {
    last->next = node;
  }
  if (out != nullptr) *out = node;
  return kIoOk;
}

// Frees a whole list with everything below it. Siblings are handled by the loop and only nested
// sub-images by recursion, so stack depth follows nesting and not list length. The format handles
// are not released here: they belong to the reader.
void freeImages(IoInstance* instance, IoImage* image) {
  while (image != nullptr) {
    // Read first, because the node is gone by the time the loop moves on.
    IoImage* next = image->next;
    freeImages(instance, image->vudSubs);
    freeImages(instance, image->tfxSubs);
    image->self = nullptr;
    nodeFree(instance, image);
    image = next;
  }
}

}  // namespace

// ---- instance ----

uint32_t IO_InitInstance(void* arg, IoInstance** out) {
  // Hands over this layer's tag and id, its IO_SetMallocFuncs, and the debug allocation pair whose
  // balance IO_EndInstance asks for at the end.
  return ioInitInstance(arg, kIoKindTag, kIoInstanceId, IO_SetMallocFuncs, IoDebugAlloc,
                        IoDebugFree, out);
}

uint32_t IO_SetMallocFuncs(IoInstance* instance, void* user, IoAllocFn alloc, IoFreeFn free) {
  uint32_t rc = ioCheckNode(instance);
  if (rc != kIoOk) return rc;
  // Both functions are required, as a block must go back through the partner of the function that
  // made it. The user pointer may be null and is passed along unexamined.
  if (alloc == nullptr || free == nullptr) return kIoBadParam;
  // The change applies to later calls only. Nodes that already exist would be released through the
  // new free function, and a reader instance that is already set up keeps the functions it was
  // given, so the allocator belongs before the first document is opened.
  instance->mem = {alloc, free, user};
  return kIoOk;
}

// Releases a block through the instance's current free function and nulls the caller's pointer, so
// a second call does not pass the old address again. A null *block is not filtered out: the free
// function receives it.
uint32_t IO_FreeMemory(IoInstance* instance, void** block) {
  uint32_t rc = ioCheckNode(instance);
  if (rc != kIoOk) return rc;
  if (block == nullptr) return kIoBadParam;
  if (instance->mem.free == nullptr) return kIoSequence;
  instance->mem.free(*block, 0, instance->mem.user);
  *block = nullptr;
  return kIoOk;
}

uint32_t IO_EndInstance(IoInstance* instance) {
  uint32_t rc = ioCheckNode(instance);
  if (rc != kIoOk) return rc;
  // The state is taken down first because this step can refuse. Its error is returned while the
  // readers and the instance are still whole, so the instance stays usable and the call can be
  // repeated.
  if (instance->state != nullptr && instance->stateCompanion != 0) {
    rc = w_destroyState(&instance->state);
    if (rc != kIoOk) return rc;
  }
  // Readers exist only if a document of their format was opened, hence the null tests.
  if (instance->vud != nullptr) VUD_EndInstance(instance->vud);
  if (instance->mrc != nullptr) MRC_EndInstance(instance->mrc);
  if (instance->tfx != nullptr) TFX_EndInstance(instance->tfx);
  // Measured after the readers have ended, as they were given the same allocation functions, and
  // before the instance holding the counters is wiped. Bytes still in use change only the answer,
  // to kIoSequence; the instance is freed all the same and must not be used again.
  uint32_t result = IoDebugBytesInUse(&instance->debug) != 0 ? kIoSequence : kIoOk;
  memset(instance, 0, sizeof *instance);
  // The instance itself goes back through the C library's free, not through the functions in mem.
  free(instance);
  return result;
}

// There is no return code here, so an instance that fails the check shows up as a null pointer.
const IoDebugCounters* IO_GetDebugCounters(const IoInstance* instance) {
  if (ioCheckNode(instance) != kIoOk) return nullptr;
  return instance->counters;
}

// ---- detection and documents ----

uint32_t IO_GetFileType(IoInstance* instance, void* stream, IoReadFn read, IoSeekFn seek,
                        IoTellFn tell, int32_t* type, uint8_t* kind, uint8_t* version,
                        uint32_t* aux) {
  // Set before any check, so that the caller reads kIoFileUnknown after every failure.
  if (type != nullptr) *type = kIoFileUnknown;
  uint32_t rc = ioCheckNode(instance);
  if (rc != kIoOk) return rc;
  if (type == nullptr) return kIoBadParam;
  uint8_t k = 0, v = 0;
  // The reader fills locals, so kind and version are written for VUDA only once the stream is
  // claimed. A k of 2 selects the first VUDA type and every other value the second.
  if (VUD_IsVud(instance, stream, read, seek, tell, &k, &v) == kIoOk) {
    if (kind != nullptr) *kind = k;
    if (version != nullptr) *version = v;
    *type = k == 2 ? kIoFileVudaKind2 : kIoFileVudaKind3;
    return kIoOk;
  }
  uint32_t firstIfd = 0;
  uint32_t tiff = TFX_IsTfx(instance, stream, read, seek, tell, &k, &v, &firstIfd);
  // The TIFF test's findings are stored before its verdict is looked at, so the caller gets them
  // even when the stream ends up unclaimed.
  if (kind != nullptr) *kind = k;
  if (version != nullptr) *version = v;
  // A TIFF counts only with k equal to 7. This is the one outcome that writes aux, with the offset
  // value the test delivered; after the others aux keeps what the caller had in it.
  if (tiff == kIoOk && k == 7) {
    if (aux != nullptr) *aux = firstIfd;
    *type = kIoFileTiff;
    return kIoOk;
  }
  // Here k and v are overwritten by the MRC_ test. Versions 1, 3 and 4 would become types 3, 4 and
  // 5; any other version, or a k other than 0, falls through to the error.
  if (MRC_IsMrc(instance, stream, read, seek, tell, &k, &v) == kIoOk && k == 0 &&
      (v == 1 || v == 3 || v == 4)) {
    *type = v == 1 ? 3 : (v == 3 ? 4 : 5);
    return kIoOk;
  }
  // The TIFF test may have succeeded with a k other than 7. That must not leave as kIoOk with an
  // unknown type, so it becomes kIoNotTiff.
  return tiff != kIoOk ? tiff : kIoNotTiff;
}

uint32_t IO_OpenDocumentRead(IoInstance* instance, void* stream, uint32_t aux, IoReadFn read,
                             IoWriteFn write, IoSeekFn seek, IoTellFn tell, IoOp4Fn op4,
                             IoDoc** out) {
  if (out != nullptr) *out = nullptr;
  uint32_t rc = ioCheckNode(instance);
  if (rc != kIoOk) return rc;
  if (out == nullptr) return kIoBadParam;
  int32_t type = kIoFileUnknown;
  uint8_t kind = 0, version = 0;
  // Detection's aux is dropped: the reader is given the aux that the caller passed in.
  uint32_t ignoredAux = 0;
  const uint32_t detected =
      IO_GetFileType(instance, stream, read, seek, tell, &type, &kind, &version, &ignoredAux);
  IoRoute route = ioRoute(type);
  // A stream that no longer reads as a document (it was detected before, but now a read comes
  // up short or the header is gone) is a bad file: the detection's code, never success with no
  // document (note 4).
  if (route == IoRoute::kNone) return detected != kIoOk ? detected : kIoNotTiff;
  void* format = nullptr;
  switch (route) {
    case IoRoute::kVud:
      // A reader instance is created with the first document of its format and then shared by
      // later ones until IO_EndInstance. The allocation functions are handed over before the open,
      // so that the reader's document is built with them.
      if (instance->vud == nullptr) {
        rc = VUD_InitInstance(nullptr, &instance->vud);
        if (rc == kIoOk)
          rc = VUD_SetMallocFuncs(instance->vud, instance->mem.user, instance->mem.alloc,
                                  instance->mem.free);
        if (rc != kIoOk) return rc;
      }
      rc = VUD_OpenDocumentRead(instance->vud, stream, aux, read, write, seek, tell,
                                reinterpret_cast<VudDoc**>(&format));
      break;
    case IoRoute::kMrc:
      if (instance->mrc == nullptr) {
        rc = MRC_InitInstance(nullptr, &instance->mrc);
        if (rc == kIoOk)
          rc = MRC_SetMallocFuncs(instance->mrc, instance->mem.user, instance->mem.alloc,
                                  instance->mem.free);
        if (rc != kIoOk) return rc;
      }
      // This reader and the TIFF-FX one also take op4; the VUDA reader has no such parameter.
      rc = MRC_OpenDocumentRead(instance->mrc, stream, aux, read, write, seek, tell, op4, &format);
      break;
    case IoRoute::kTfx:
      if (instance->tfx == nullptr) {
        rc = TFX_InitInstance(nullptr, &instance->tfx);
        if (rc == kIoOk)
          rc = TFX_SetMallocFuncs(instance->tfx, instance->mem.user, instance->mem.alloc,
                                  instance->mem.free);
        if (rc != kIoOk) return rc;
      }
      rc = TFX_OpenDocumentRead(instance->tfx, stream, aux, read, write, seek, tell, op4,
                                reinterpret_cast<TfxDoc**>(&format));
      break;
    case IoRoute::kNone:
      break;
  }
  // No node has been made so far, so a failed open leaves nothing to undo in this layer, and *out
  // is still null.
  if (rc != kIoOk) return rc;
  auto* doc = static_cast<IoDoc*>(nodeAlloc(instance, sizeof(IoDoc)));
  auto* file = doc != nullptr ? static_cast<IoFile*>(nodeAlloc(instance, sizeof(IoFile))) : nullptr;
  // One test covers both allocations, because file stays null when doc could not be made. The doc
  // passed to nodeFree is then either null or a node that nothing refers to yet.
  if (file == nullptr) {
    nodeFree(instance, doc);
    // The format document cannot be handed out: close it again.
    if (route == IoRoute::kVud) VUD_CloseDocument(static_cast<VudDoc*>(format));
    if (route == IoRoute::kTfx) TFX_CloseDocument(static_cast<TfxDoc*>(format));
    return kIoNoMemory;
  }
  file->self = file;
  // The callbacks are recorded on the file node, including op4 and write, whichever reader took
  // the document.
  file->stream = {stream, read, write, seek, tell, op4};
  file->instance = instance;
  doc->self = doc;
  doc->tag = kIoKindTag;
  doc->type = type;
  // From here the node owns the reader's document, which IO_CloseDocument gives back. The stored
  // type decides the route of every later call on it.
  doc->format = format;
  doc->file = file;
  *out = doc;
  return kIoOk;
}

uint32_t IO_GetDocInfo(IoDoc* doc, uint8_t* kind, uint8_t* version, uint16_t* pageCount) {
  uint32_t rc = ioCheckNode(doc);
  if (rc != kIoOk) return rc;
  // Counted in a local, so the index can be built even when the caller passes no pageCount.
  uint16_t pages = 0;
  switch (ioRoute(doc->type)) {
    case IoRoute::kVud: {
      // The VUDA call delivers three more values that this interface has no place for; they are
      // received and dropped.
      const uint8_t* blob = nullptr;
      uint16_t blobLength = 0;
      int32_t defaultPage = 0;
      rc = VUD_GetDocInfo(static_cast<VudDoc*>(doc->format), kind, version, &pages, &blob,
                          &blobLength, &defaultPage);
      break;
    }
    case IoRoute::kMrc:
      rc = MRC_GetDocInfo(doc->format, kind, version, &pages);
      break;
    case IoRoute::kTfx:
      rc = warningToOk(TFX_GetDocInfo(static_cast<TfxDoc*>(doc->format), kind, version, &pages));
      break;
    default:
      return kIoBadParam;
  }
  if (pageCount != nullptr) *pageCount = pages;
  // The index is built once, by the first successful call that reports pages; later calls leave it
  // and doc->pageCount alone. Until then IO_GetPageInfo searches the page list.
  if (rc != kIoOk || doc->pageIndex != nullptr || pages == 0) return rc;
  // A 16-bit count keeps this small: 65535 pages of 8-byte pointers take 524280 bytes, well within
  // the allocator's 32-bit size.
  doc->pageIndex = static_cast<IoPage**>(nodeAlloc(instanceOf(doc), sizeof(IoPage*) * pages));
  // The outputs have already been written at this point. As pageIndex is still null, the next call
  // tries the allocation again.
  if (doc->pageIndex == nullptr) return kIoNoMemory;
  doc->pageCount = pages;
  return kIoOk;
}

// Closes the reader's document, then frees this layer's tree whatever the reader answered. The
// returned code is the reader's, so even after an error the document and all its page and image
// handles are gone; only a failed node check leaves things as they were.
uint32_t IO_CloseDocument(IoDoc* doc) {
  uint32_t rc = ioCheckNode(doc);
  if (rc != kIoOk) return rc;
  switch (ioRoute(doc->type)) {
    case IoRoute::kVud:
      rc = VUD_CloseDocument(static_cast<VudDoc*>(doc->format));
      break;
    case IoRoute::kMrc:
      rc = MRC_CloseDocument(doc->format);
      break;
    case IoRoute::kTfx:
      rc = TFX_CloseDocument(static_cast<TfxDoc*>(doc->format));
      break;
    default:
      rc = kIoBadParam;
      break;
  }
  // Must come before the file node is freed, since the instance is found through it.
  IoInstance* instance = instanceOf(doc);
  for (IoPage* page = doc->pages; page != nullptr;) {
    IoPage* next = page->next;
    freeImages(instance, page->images);
    nodeFree(instance, page->imageTable);
    page->self = nullptr;
    nodeFree(instance, page);
    page = next;
  }
  // The index only borrows its pages. The nodes were freed through the list above, so just the
  // array is left.
  nodeFree(instance, doc->pageIndex);
  doc->file->self = nullptr;
  nodeFree(instance, doc->file);
  doc->self = nullptr;
  nodeFree(instance, doc);
  return rc;
}

// ---- pages, images, layers ----

uint32_t IO_GetPageInfo(IoDoc* doc, int32_t pageIndex, uint32_t** layerCounts, uint32_t* layerCount,
                        uint16_t* annotationCount, IoPage** out) {
  if (out != nullptr) *out = nullptr;
  uint32_t rc = ioCheckNode(doc);
  if (rc != kIoOk) return rc;
  void* format = nullptr;
  switch (ioRoute(doc->type)) {
    case IoRoute::kVud:
      rc = VUD_GetPageInfo(static_cast<VudDoc*>(doc->format), pageIndex, layerCounts, layerCount,
                           annotationCount, reinterpret_cast<VudPage**>(&format));
      break;
    case IoRoute::kMrc:
      rc = MRC_GetPageInfo(doc->format, pageIndex, layerCounts, layerCount, annotationCount,
                           &format);
      break;
    case IoRoute::kTfx:
      rc = warningToOk(TFX_GetPageInfo(static_cast<TfxDoc*>(doc->format), pageIndex, layerCounts,
                                       layerCount, annotationCount,
                                       reinterpret_cast<TfxPage**>(&format)));
      break;
    default:
      return kIoBadParam;
  }
  if (rc != kIoOk) return rc;
  // A page of a known number is found in the index; a number's first page node is new, since
  // each number has its own format page.  Without an index the list is walked.
  int64_t number = pageIndex < 0 ? int64_t{doc->pageCount} - 1 : pageIndex;
  // Any negative index stands for the last page: with 10 pages, -1 gives 9. Without an index, or
  // with a number outside 0 to pageCount - 1, there is no slot and the list has to be searched.
  IoPage** slot = doc->pageIndex != nullptr && number >= 0 && number < doc->pageCount
                      ? &doc->pageIndex[number]
                      : nullptr;
  IoPage* found = slot != nullptr ? *slot : nullptr;
  // A slot is trusted only if its node wraps the handle the reader has just returned.
  if (found == nullptr || found->format != format) {
    found = nullptr;
    // The walk starts at null, and so is skipped, only for a slot that exists and is empty. That
    // keeps a first pass through a long document from searching a growing list for every page.
    for (IoPage* p = slot != nullptr && *slot == nullptr ? nullptr : doc->pages;
         p != nullptr && found == nullptr; p = p->next) {
      if (p->format == format) found = p;
    }
  }
  if (found == nullptr) {
    found = static_cast<IoPage*>(nodeAlloc(instanceOf(doc), sizeof(IoPage)));
    if (found == nullptr) return kIoNoMemory;
    found->self = found;
    found->tag = kIoKindTag;
    found->format = format;
    found->doc = doc;
    // New pages go to the front, which needs no tail pointer. The order of this list carries no
    // meaning; IO_CloseDocument just walks it.
    found->next = doc->pages;
    doc->pages = found;
  }
  // Runs for found and new pages alike, so the next request for this number is answered straight
  // from the index.
  if (slot != nullptr) *slot = found;
  if (out != nullptr) *out = found;
  return kIoOk;
}

uint32_t IO_GetImageInfo(IoPage* page, uint32_t layer, uint32_t index, uint32_t* x, uint32_t* y,
                         uint32_t* xRes, uint32_t* yRes, uint32_t* width, uint32_t* height,
                         uint32_t* rowsPerStrip, uint32_t* compression, uint32_t* type,
                         uint8_t* palette, uint32_t* maskCount, IoImage** out) {
  if (out != nullptr) *out = nullptr;
  uint32_t rc = ioCheckNode(page);
  if (rc != kIoOk) return rc;
  void* format = nullptr;
  IoDoc* doc = page->doc;
  IoRoute route = ioRoute(doc->type);
  // Only the VUDA call reports masks. For the other routes the count is set to 0 before the reader
  // is asked, so it is defined even if the call then fails.
  if (route != IoRoute::kVud && maskCount != nullptr) *maskCount = 0;
  switch (route) {
    case IoRoute::kVud:
      rc = VUD_GetImageInfo(static_cast<VudPage*>(page->format), layer, index, x, y, xRes, yRes,
                            width, height, rowsPerStrip, compression, type, palette, maskCount,
                            reinterpret_cast<VudImage**>(&format));
      break;
    case IoRoute::kMrc:
      rc = MRC_GetImageInfo(page->format, layer, index, x, y, xRes, yRes, width, height,
                            rowsPerStrip, compression, type, palette, &format);
      break;
    case IoRoute::kTfx:
      rc = warningToOk(TFX_GetImageInfo(static_cast<TfxPage*>(page->format), layer, index, x, y,
                                        xRes, yRes, width, height, rowsPerStrip, compression, type,
                                        palette, reinterpret_cast<TfxImage**>(&format)));
      break;
    default:
      return kIoBadParam;
  }
  if (rc != kIoOk) return rc;
  // The node is created even when out is null, so a later request for the same image finds it
  // waiting.
  return findOrAppendImage(&page->images, format, page, nullptr, out);
}

// Nothing is kept in the tree here: the reader's figures and its code go straight back to the
// caller, and a TIFF-FX warning is not turned into kIoOk.
uint32_t IO_GetImageStats(IoImage* image, uint32_t* totalBytes, uint32_t* idCount, uint32_t** ids,
                          uint32_t** sizes) {
  uint32_t rc = ioCheckNode(image);
  if (rc != kIoOk) return rc;
  switch (ioRoute(ioDocOf(image)->type)) {
    case IoRoute::kVud:
      return VUD_GetImageStats(static_cast<VudImage*>(image->format), totalBytes, idCount, ids,
                               sizes);
    case IoRoute::kMrc:
      return MRC_GetImageStats(image->format, totalBytes, idCount, ids, sizes);
    case IoRoute::kTfx:
      return TFX_GetImageStats(static_cast<TfxImage*>(image->format), totalBytes, idCount, ids,
                               sizes);
    default:
      return kIoBadParam;
  }
}

namespace {

// Common body of the two sub-image calls. tfxList picks both the reader that may answer and the
// list the node joins. A document of another known format gives kIoNotSupported, an unroutable
// type kIoBadParam. *out is written only on success.
uint32_t subImageInfo(bool tfxList, IoImage* image, uint32_t index, int32_t* x, int32_t* y,
                      int32_t* xRes, int32_t* yRes, int32_t* width, int32_t* height,
                      int32_t* rowsPerStrip, int32_t* compression, IoImage** out) {
  uint32_t rc = ioCheckNode(image);
  if (rc != kIoOk) return rc;
  IoRoute route = ioRoute(ioDocOf(image)->type);
  void* format = nullptr;
  if (!tfxList) {
    if (route == IoRoute::kMrc || route == IoRoute::kTfx) return kIoNotSupported;
    if (route != IoRoute::kVud) return kIoBadParam;
    rc = VUD_GetSubImageInfo(static_cast<VudImage*>(image->format), index, x, y, xRes, yRes, width,
                             height, rowsPerStrip, compression,
                             reinterpret_cast<VudImage**>(&format));
  } else {
    if (route == IoRoute::kMrc || route == IoRoute::kVud) return kIoNotSupported;
    if (route != IoRoute::kTfx) return kIoBadParam;
    rc = TFX_GetSubImageInfo(static_cast<TfxImage*>(image->format), index, x, y, xRes, yRes, width,
                             height, rowsPerStrip, compression,
                             reinterpret_cast<TfxImage**>(&format));
  }
  if (rc != kIoOk) return rc;
  // The sub-image inherits its parent's page and hangs below the parent, not on the page's list.
  // Since the result is an ordinary image node, it can be asked for sub-images in turn, and
  // freeImages follows that nesting.
  return findOrAppendImage(tfxList ? &image->tfxSubs : &image->vudSubs, format, image->page, image,
                           out);
}

}  // namespace

uint32_t IO_GetSubImageInfo(IoImage* image, uint32_t index, int32_t* x, int32_t* y, int32_t* xRes,
                            int32_t* yRes, int32_t* width, int32_t* height, int32_t* rowsPerStrip,
                            int32_t* compression, IoImage** out) {
  return subImageInfo(false, image, index, x, y, xRes, yRes, width, height, rowsPerStrip,
                      compression, out);
}

uint32_t IO_GetTfxSubImageInfo(IoImage* image, uint32_t index, int32_t* x, int32_t* y,
                               int32_t* xRes, int32_t* yRes, int32_t* width, int32_t* height,
                               int32_t* rowsPerStrip, int32_t* compression, IoImage** out) {
  return subImageInfo(true, image, index, x, y, xRes, yRes, width, height, rowsPerStrip,
                      compression, out);
}

uint32_t IO_GetLayerInfo(IoPage* page, uint32_t layer, uint32_t* x, uint32_t* y, uint32_t* xRes,
                         uint32_t* yRes, uint32_t* width, uint32_t* height, uint32_t* compression,
                         uint32_t* type, uint8_t* palette, IoImage** out) {
  if (out != nullptr) *out = nullptr;
  uint32_t rc = ioCheckNode(page);
  if (rc != kIoOk) return rc;
  void* format = nullptr;
  switch (ioRoute(page->doc->type)) {
    case IoRoute::kVud:
      rc = VUD_GetLayerInfo(static_cast<VudPage*>(page->format), layer, x, y, xRes, yRes, width,
                            height, compression, type, palette,
                            reinterpret_cast<VudImage**>(&format));
      break;
    case IoRoute::kMrc:
      rc = MRC_GetLayerInfo(page->format, layer, x, y, xRes, yRes, width, height, compression, type,
                            palette, &format);
      break;
    case IoRoute::kTfx:
      rc = warningToOk(TFX_GetLayerInfo(static_cast<TfxPage*>(page->format), layer, x, y, xRes,
                                        yRes, width, height, compression, type, palette,
                                        reinterpret_cast<TfxImage**>(&format)));
      break;
    default:
      return kIoBadParam;
  }
  if (rc != kIoOk) return rc;
  // A layer is handed out as an image node on the page's list, so the read calls accept it like
  // any other image.
  return findOrAppendImage(&page->images, format, page, nullptr, out);
}

uint32_t IO_GetStripInfo(IoPage* page, uint32_t row, uint32_t* strip, uint32_t* firstRow,
                         uint32_t* rowCount) {
  uint32_t rc = ioCheckNode(page);
  if (rc != kIoOk) return rc;
  switch (ioRoute(page->doc->type)) {
    case IoRoute::kVud: {
      uint32_t height = 0;
      // Only the height is wanted, so every other output is null. The image is then reported as a
      // single strip: with a height of 2200, any row gives strip 0, first row 0 and 2200 rows. The
      // row argument is not looked at.
      rc = VUD_GetImageInfo(static_cast<VudPage*>(page->format), 2, 0, nullptr, nullptr, nullptr,
                            nullptr, nullptr, &height, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr);
      if (rc != kIoOk) return rc;
      if (strip != nullptr) *strip = 0;
      if (firstRow != nullptr) *firstRow = 0;
      if (rowCount != nullptr) *rowCount = height;
      return kIoOk;
    }
    case IoRoute::kTfx:
      return warningToOk(
          TFX_GetStripInfo(static_cast<TfxPage*>(page->format), row, strip, firstRow, rowCount));
    case IoRoute::kMrc:
      return kIoNotSupported;
    default:
      return kIoBadParam;
  }
}

// ---- strips ----

#define IO_FORWARD_IMAGE(call_vud, call_mrc, call_tfx) \
  uint32_t rc = ioCheckNode(image);                    \
  if (rc != kIoOk) return rc;                          \
  switch (ioRoute(ioDocOf(image)->type)) {             \
    case IoRoute::kVud: {                              \
      auto* f = static_cast<VudImage*>(image->format); \
      return call_vud;                                 \
    }                                                  \
    case IoRoute::kMrc: {                              \
      void* f = image->format;                         \
      return call_mrc;                                 \
    }                                                  \
    case IoRoute::kTfx: {                              \
      auto* f = static_cast<TfxImage*>(image->format); \
      return call_tfx;                                 \
    }                                                  \
    default:                                           \
      return kIoBadParam;                              \
  }

// The macro supplies the whole body: it checks the node, picks the route and returns from each
// branch, so nothing can follow it. Inside its arguments, f is the image's format handle, already
// cast to the type of the reader in that branch.
uint32_t IO_ImageReadStart(IoImage* image, uint32_t mode){
    IO_FORWARD_IMAGE(VUD_ImageReadStart(f, mode), MRC_ImageReadStart(f, mode),
                     TFX_ImageReadStart(f, mode))}

uint32_t IO_GetCompressedStripSize(IoImage* image, uint32_t row, uint32_t* size){
    IO_FORWARD_IMAGE(VUD_GetCompressedStripSize(f, row, size),
                     MRC_GetCompressedStripSize(f, row, size),
                     TFX_GetCompressedStripSize(f, row, size))}

// No record of a started read is kept in this layer, so whether the calls come in a valid order is
// for the reader to judge. The buffer and its capacity travel by address, letting the reader set
// both.
uint32_t IO_CompressedReadStrip(IoImage* image, uint32_t row, uint32_t rowCount, uint8_t** buffer,
                                uint32_t* capacity, uint32_t* byteCount){
    IO_FORWARD_IMAGE(VUD_CompressedReadStrip(f, row, rowCount, buffer, capacity, byteCount),
                     MRC_CompressedReadStrip(f, row, rowCount, buffer, capacity, byteCount),
                     TFX_CompressedReadStrip(f, row, rowCount, buffer, capacity, byteCount))}

// All readers get the full plane array here, unlike in IO_ImageReadLayer, where one of them takes
// a single buffer.
uint32_t IO_ImageReadStrip(IoImage* image, uint32_t firstRow, uint32_t rowCount, uint8_t** planes,
                           uint32_t bytesPerRow, uint32_t firstTargetRow,
                           uint32_t* rowsRead){IO_FORWARD_IMAGE(
    VUD_ImageReadStrip(f, firstRow, rowCount, planes, bytesPerRow, firstTargetRow, rowsRead),
    MRC_ImageReadStrip(f, firstRow, rowCount, planes, bytesPerRow, firstTargetRow, rowsRead),
    TFX_ImageReadStrip(f, firstRow, rowCount, planes, bytesPerRow, firstTargetRow, rowsRead))}

uint32_t IO_ParseStripHeader(IoImage* image, const uint8_t* strip, uint32_t size, uint16_t* idCount,
                             uint32_t** ids, const uint8_t** data, uint32_t* dataLength) {
  uint32_t rc = ioCheckNode(image);
  if (rc != kIoOk) return rc;
  // A single test replaces the usual switch, so a type with no route also answers kIoNotSupported
  // here, where the forwarding calls would say kIoBadParam.
  if (ioRoute(ioDocOf(image)->type) != IoRoute::kTfx) return kIoNotSupported;
  return TFX_ParseStripHeader(static_cast<TfxImage*>(image->format), strip, size, idCount, ids,
                              data, dataLength);
}

// Takes the document and not an image, because the block is looked up by its object id.
uint32_t IO_ReadDictionaryBlock(IoDoc* doc, uint32_t objectId, uint8_t** buffer,
                                uint32_t* dataLength, uint32_t* bufferSize, uint16_t* value16,
                                uint32_t* value32) {
  uint32_t rc = ioCheckNode(doc);
  if (rc != kIoOk) return rc;
  if (ioRoute(doc->type) != IoRoute::kTfx) return kIoNotSupported;
  return TFX_ReadDictionaryBlock(static_cast<TfxDoc*>(doc->format), objectId, buffer, dataLength,
                                 bufferSize, value16, value32);
}

// Ends the read in the reader only. The image node stays in the tree and its handle remains usable
// until the document is closed.
uint32_t IO_ImageReadFinish(IoImage* image){
    IO_FORWARD_IMAGE(VUD_ImageReadFinish(f), MRC_ImageReadFinish(f), TFX_ImageReadFinish(f))}

// A null planes array is passed to the VUDA reader as a null buffer instead of being dereferenced;
// the other two receive the array as given.
uint32_t IO_ImageReadLayer(IoImage* image, uint32_t rowCount, uint8_t** planes,
                           uint32_t bytesPerRow, uint32_t* rowsWritten){
    // The VUDA reader's layers are bilevel: one channel, the first buffer.
    IO_FORWARD_IMAGE(VUD_ImageReadLayer(f, rowCount, planes != nullptr ? planes[0] : nullptr,
                                        bytesPerRow, rowsWritten),
                     MRC_ImageReadLayer(f, rowCount, planes, bytesPerRow, rowsWritten),
                     TFX_ImageReadLayer(f, rowCount, planes, bytesPerRow, rowsWritten))}

// The compressed bytes come from the caller, not from the stream. The image serves to choose the
// reader and to give it its own handle.
uint32_t
    IO_Decompress(IoImage* image, uint32_t compression, uint32_t type, uint32_t mode,
                  const uint8_t* data, uint32_t size, uint32_t firstRow, uint32_t width,
                  uint32_t rowCount, uint8_t** planes, uint32_t bytesPerRow, uint32_t* rowsWritten){
        IO_FORWARD_IMAGE(VUD_Decompress(f, compression, type, mode, data, size, firstRow, width,
                                        rowCount, planes, bytesPerRow, rowsWritten),
                         MRC_Decompress(f, compression, type, mode, data, size, firstRow, width,
                                        rowCount, planes, bytesPerRow, rowsWritten),
                         TFX_Decompress(f, compression, type, mode, data, size, firstRow, width,
                                        rowCount, planes, bytesPerRow, rowsWritten))}

// Same routing as IO_Decompress, but the rows go into a pixr through the image library's
// functions. Only the image is checked here; state and target are passed on as they are, and the
// state is the caller's argument, not the one held by the instance.
uint32_t
    IO_DecompressToPixr(IPWState* state, IoImage* image, uint32_t compression, uint32_t type,
                        uint32_t mode, const uint8_t* data, uint32_t size, uint32_t targetRow,
                        uint32_t width, uint32_t rowCount, pixr* target, uint32_t* rowsDecoded) {
  IO_FORWARD_IMAGE(wp_VudDecompressStrip(state, f, compression, type, mode, data, size, targetRow,
                                         width, rowCount, target, rowsDecoded),
                   w_MrcDecompress(state, f, compression, type, mode, data, size, targetRow, width,
                                   rowCount, target, rowsDecoded),
                   wp_TfxDecompressStrip(state, f, compression, type, mode, data, size, targetRow,
                                         width, rowCount, target, rowsDecoded))
}

#undef IO_FORWARD_IMAGE

// ---- annotations ----

uint32_t IO_GetAnnotationInfo(IoPage* page, uint32_t index, uint16_t* type, uint32_t* value1,
                              uint32_t* value2, uint32_t* value3, uint32_t* value4,
                              uint32_t* value5, uint32_t* dataLength) {
  uint32_t rc = ioCheckNode(page);
  if (rc != kIoOk) return rc;
  switch (ioRoute(page->doc->type)) {
    case IoRoute::kVud:
      // The VUDA reader counts annotations in 16 bits; a larger index names none.
      if (index > 0xFFFFu) return kIoBadParam;
      // After the range test the cast cannot lose bits. Without that test, index 65536 would turn
      // into 0 and the caller would be given the first annotation instead of an error.
      return VUD_GetAnnotationInfo(static_cast<VudPage*>(page->format),
                                   static_cast<uint16_t>(index), type, value1, value2, value3,
                                   value4, value5, dataLength);
    case IoRoute::kMrc:
      return MRC_GetAnnotationInfo(page->format, index, type, value1, value2, value3, value4,
                                   value5, dataLength);
    // The full 32-bit index is passed on, and the code comes back as it is, warnings included.
    case IoRoute::kTfx:
      return TFX_GetAnnotationInfo(static_cast<TfxPage*>(page->format), index, type, value1, value2,
                                   value3, value4, value5, dataLength);
    default:
      return kIoBadParam;
  }
}

uint32_t IO_GetAnnotationData(IoPage* page, uint32_t index, uint32_t size, uint8_t* buffer) {
  uint32_t rc = ioCheckNode(page);
  if (rc != kIoOk) return rc;
  switch (ioRoute(page->doc->type)) {
    case IoRoute::kVud:
      // The same 16-bit limit as in IO_GetAnnotationInfo, so an index refused there is refused
      // here too and cannot fetch another annotation's data.
      if (index > 0xFFFFu) return kIoBadParam;
      return VUD_GetAnnotationData(static_cast<VudPage*>(page->format),
                                   static_cast<uint16_t>(index), size, buffer);
    case IoRoute::kMrc:
      return MRC_GetAnnotationData(page->format, index, size, buffer);
    case IoRoute::kTfx:
      return TFX_GetAnnotationData(static_cast<TfxPage*>(page->format), index, size, buffer);
    default:
      return kIoBadParam;
  }
}
