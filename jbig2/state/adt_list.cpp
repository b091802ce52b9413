// adt_list.cpp: the doubly linked list of the JBIG2 library.
//
// Heads and nodes are blocks of the list class of the state's block allocator.  A list never
// owns its items: the segment loop keeps its retained segments in one and frees them itself.
//
//   adtListNew, adtListFree, adtListClear, adtListAppend, adtListInsert, adtListRemove,
//   adtListRemoveNext, adtListFind, adtListConcat

#include "jbig2/jb2.h"

namespace {

int32_t takeBlock(VekState* state, void** out) {
  return state->smAlloc(state->smContext, kVekListClass, out);
}
void giveBlock(VekState* state, void* block) {
  state->smFree(state->smContext, kVekListClass, block);
}

}  // namespace

int32_t adtListNew(AdtList** out, VekState* state) {
  void* block = nullptr;
  const int32_t rc = takeBlock(state, &block);
  if (rc != kJb2Ok) return rc;
  auto* list = static_cast<AdtList*>(block);
  *list = AdtList{nullptr, nullptr, state, 0};
  *out = list;
  return kJb2Ok;
}

int32_t adtListClear(AdtList* list) {
  AdtListNode* node = list->first;
  while (node != nullptr) {
    // The link is read before the block goes back, because the library's own allocator overwrites
    // the first word of a freed block.
    AdtListNode* next = node->next;
    giveBlock(list->state, node);
    node = next;
  }
  list->first = list->last = nullptr;
  list->count = 0;
  return kJb2Ok;
}

int32_t adtListFree(AdtList* list) {
  if (list == nullptr) return kJb2Ok;
  adtListClear(list);
  giveBlock(list->state, list);
  return kJb2Ok;
}

// Links a new node behind after, or at the front when after is NULL; after must belong to list.
// With A and C in the list, inserting B after A gives B the neighbours A and C, then turns C's
// prev and A's next to B. A failed allocation leaves the list as it was.
int32_t adtListInsert(AdtList* list, AdtListNode* after, void* data, AdtListNode** out) {
  void* block = nullptr;
  const int32_t rc = takeBlock(list->state, &block);
  if (rc != kJb2Ok) return rc;
  auto* node = static_cast<AdtListNode*>(block);
  node->owner = list;
  node->data = data;
  node->prev = after;
  node->next = after != nullptr ? after->next : list->first;
  if (node->next != nullptr) {
    node->next->prev = node;
  } else {
    list->last = node;
  }
  if (after != nullptr) {
    after->next = node;
  } else {
    list->first = node;
  }
  ++list->count;
  if (out != nullptr) *out = node;
  return kJb2Ok;
}

int32_t adtListAppend(AdtList* list, void* data, AdtListNode** out) {
  // On an empty list last is NULL, so the insert takes its front path and sets both ends.
  return adtListInsert(list, list->last, data, out);
}

int32_t adtListRemove(AdtListNode* node) {
  AdtList* list = node->owner;
  if (node->prev != nullptr) {
    node->prev->next = node->next;
  } else {
    list->first = node->next;
  }
  if (node->next != nullptr) {
    node->next->prev = node->prev;
  } else {
    list->last = node->prev;
  }
  --list->count;
  giveBlock(list->state, node);
  return kJb2Ok;
}

// Removes node itself, not its successor, and hands back the successor read beforehand, so a walk
// can delete as it goes.
int32_t adtListRemoveNext(AdtListNode* node, AdtListNode** next) {
  *next = node->next;
  return adtListRemove(node);
}

int32_t adtListFind(AdtList* list, void* data, AdtListNode** out) {
  *out = nullptr;
  // The search compares addresses from the tail, so an item held twice gives the node nearest the
  // end; a miss is still kJb2Ok, with *out NULL.
  for (AdtListNode* node = list->last; node != nullptr; node = node->prev) {
    if (node->data == data) {
      *out = node;
      break;
    }
  }
  return kJb2Ok;
}

// Moves the nodes without copying and frees the head of other, which must not be used again. Each
// moved node takes list as its owner, since adtListRemove finds the ends and the count through it.
// The nodes are later given back through list->state, so both lists must share one state.
int32_t adtListConcat(AdtList* list, AdtList* other) {
  for (AdtListNode* node = other->first; node != nullptr; node = node->next) node->owner = list;
  if (other->first != nullptr) {
    other->first->prev = list->last;
    if (list->last != nullptr) {
      list->last->next = other->first;
    } else {
      list->first = other->first;
    }
    list->last = other->last;
    list->count += other->count;
  }
  giveBlock(other->state, other);
  return kJb2Ok;
}
