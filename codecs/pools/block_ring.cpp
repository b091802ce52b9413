// block_ring.cpp: block rings and item pools of the token codec.
//
//   ip_registerBlock, ip_unregisterBlock, ip_clearBlockRing, ip_addPoolChunk,
//   ip_allocPoolItem, ip_freePoolItem, ip_freePool, ip_growByCopy; private: chunkBytes,
//   chainItems (the fix-up functions: codecs/not_provided/block_fixups.cpp)
//
// Notes
//   1. A new chunk is made one item early, when the last free item is handed out, so the free
//      list is never empty between calls; a chunk that cannot be made leaves the pool as it
//      was and the item is not handed out (1).
//   2. Items are zeroed when their chunk is made; a free item's first word links the next free
//      item (NULL ends the list), so an item is at least a pointer wide.
//   3. ip_freePool frees each chunk once, through the free callback and with the size it was
//      allocated with, and clears the pool pointer, so a second call does nothing.

#include "codecs/pools/block_ring.h"

#include <cstring>

namespace {

uint64_t chunkBytes(uint32_t itemSize, uint32_t itemsPerChunk) {
  return uint64_t{itemSize} * itemsPerChunk + sizeof(TCPoolChunk);
}

uint8_t* itemsOf(TCPoolChunk* chunk) {
  return reinterpret_cast<uint8_t*>(chunk) + sizeof(TCPoolChunk);
}

// Zeroes the items of a chunk and links them in order; answers the first.
void* chainItems(TCPoolChunk* chunk, uint32_t itemSize, uint32_t itemsPerChunk) {
  uint8_t* items = itemsOf(chunk);
  std::memset(items, 0, uint64_t{itemSize} * itemsPerChunk);
  for (uint32_t i = 0; i + 1 < itemsPerChunk; ++i) {
    void* next = items + uint64_t{i + 1} * itemSize;
    std::memcpy(items + uint64_t{i} * itemSize, &next, sizeof next);
  }
  return items;
}

void* nextFree(void* item) {
  void* next;
  std::memcpy(&next, item, sizeof next);
  return next;
}

// Makes a chunk of the pool's kind registered after owner; NULL when the allocator fails.
TCPoolChunk* makeChunk(IPWState* state, uint32_t itemSize, uint32_t itemsPerChunk,
                       uint32_t registerSize, TCBlockHeader* owner, TCFixupFn fixUp,
                       TCAllocFn alloc, TCFreeFn free, void* allocUser) {
  const uint32_t bytes = static_cast<uint32_t>(chunkBytes(itemSize, itemsPerChunk));
  auto* chunk = static_cast<TCPoolChunk*>(alloc(allocUser, state, bytes, registerSize));
  if (chunk == nullptr) return nullptr;
  ip_registerBlock(state, &chunk->header, registerSize != 0 ? bytes : 0, owner, fixUp);
  chunk->nextChunk = nullptr;
  chunk->freeList = nullptr;
  chunk->itemSize = itemSize;
  chunk->itemsPerChunk = itemsPerChunk;
  chunk->alloc = alloc;
  chunk->free = free;
  chunk->allocUser = allocUser;
  return chunk;
}

}  // namespace

uint32_t ip_registerBlock(IPWState*, TCBlockHeader* block, uint32_t size, TCBlockHeader* owner,
                          TCFixupFn fixUp) {
  if (block == nullptr) return kIpBadParam;
  block->size = size;
  block->fixUp = fixUp;
  if (owner == nullptr || owner == block) {
    block->next = block;
    block->prev = block;
    return kIpOk;
  }
  block->next = owner->next;
  block->prev = owner;
  owner->next->prev = block;
  owner->next = block;
  return kIpOk;
}

uint32_t ip_unregisterBlock(IPWState*, TCBlockHeader* block) {
  if (block == nullptr) return kIpBadParam;
  if (block->next == block) return kIpOk;
  block->prev->next = block->next;
  block->next->prev = block->prev;
  block->next = block;
  block->prev = block;
  return kIpOk;
}

uint32_t ip_clearBlockRing(IPWState*, TCBlockHeader* owner) {
  if (owner == nullptr) return kIpBadParam;
  TCBlockHeader* b = owner->next;
  while (b != owner) {
    TCBlockHeader* next = b->next;
    b->next = b;
    b->prev = b;
    b = next;
  }
  owner->next = owner;
  owner->prev = owner;
  return kIpOk;
}

uint32_t ip_addPoolChunk(IPWState* state, TCPoolChunk** pool, uint32_t itemSize,
                         uint32_t itemsPerChunk, uint32_t registerSize, TCBlockHeader* owner,
                         TCFixupFn fixUp, TCAllocFn alloc, TCFreeFn free, void* allocUser) {
  if (pool == nullptr || alloc == nullptr || free == nullptr || itemsPerChunk == 0 ||
      itemSize < sizeof(void*) || chunkBytes(itemSize, itemsPerChunk) > 0xFFFFFFFFu) {
    return kIpBadParam;
  }
  TCPoolChunk* chunk =
      makeChunk(state, itemSize, itemsPerChunk, registerSize, owner, fixUp, alloc, free, allocUser);
  if (chunk == nullptr) return kIpNoMemory;
  chunk->freeList = chainItems(chunk, itemSize, itemsPerChunk);
  *pool = chunk;
  return kIpOk;
}

uint32_t ip_allocPoolItem(IPWState* state, TCPoolChunk* pool, void** item) {
  if (item == nullptr) return kIpBadParam;
  *item = nullptr;
  if (pool == nullptr || pool->freeList == nullptr) return kIpBadParam;
  void* head = pool->freeList;
  void* next = nextFree(head);
  if (next == nullptr) {
    // The last free item: a second chunk first (note 1).
    TCPoolChunk* chunk =
        makeChunk(state, pool->itemSize, pool->itemsPerChunk, pool->header.size != 0 ? 1 : 0,
                  &pool->header, pool->header.fixUp, pool->alloc, pool->free, pool->allocUser);
    if (chunk == nullptr) return kIpNoMemory;
    next = chainItems(chunk, pool->itemSize, pool->itemsPerChunk);
    chunk->nextChunk = pool->nextChunk;
    pool->nextChunk = chunk;
  }
  pool->freeList = next;
  *item = head;
  return kIpOk;
}

uint32_t ip_freePoolItem(IPWState*, TCPoolChunk* pool, void** item) {
  if (pool == nullptr || item == nullptr) return kIpBadParam;
  if (*item == nullptr) return kIpOk;
  std::memcpy(*item, &pool->freeList, sizeof pool->freeList);
  pool->freeList = *item;
  *item = nullptr;
  return kIpOk;
}

uint32_t ip_freePool(IPWState* state, TCPoolChunk** pool) {
  if (pool == nullptr) return kIpBadParam;
  TCPoolChunk* chunk = *pool;
  if (chunk == nullptr) return kIpOk;
  const TCFreeFn free = chunk->free;
  void* const user = chunk->allocUser;
  const uint32_t bytes = static_cast<uint32_t>(chunkBytes(chunk->itemSize, chunk->itemsPerChunk));
  while (chunk != nullptr) {
    TCPoolChunk* next = chunk->nextChunk;
    ip_unregisterBlock(state, &chunk->header);
    free(user, state, chunk, bytes);
    chunk = next;
  }
  *pool = nullptr;
  return kIpOk;
}

uint32_t ip_growByCopy(IPWState* state, TCBlockHeader** block, uint32_t size) {
  if (state == nullptr || block == nullptr || *block == nullptr || size < sizeof(TCBlockHeader)) {
    return kIpBadParam;
  }
  auto* fresh = static_cast<uint8_t*>(state->alloc0(size, 0, state->user0));
  if (fresh == nullptr) return kIpNoMemory;
  // Only what the old block holds is copied: its registered size when it has one.
  const uint32_t old = (*block)->size != 0 ? (*block)->size : sizeof(TCBlockHeader);
  std::memcpy(fresh, *block, old < size ? old : size);
  state->free0(*block, 0, state->user0);
  *block = reinterpret_cast<TCBlockHeader*>(fresh);
  return kIpOk;
}
