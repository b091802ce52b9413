// block_ring.h: rings of registered blocks and the item pools that grow by chunks, for the
// token codec's dictionary record.
//
// Every block that belongs to one record starts with a TCBlockHeader and is linked into a ring
// anchored at the record, so that all of them can be found or detached together.  Small
// fixed-size records come from pools: chunks of items (registered blocks themselves) whose free
// items form a list through their first word.  Block and chunk sizes are the records' own
// sizes (sizeof) on this build.
//
//   TCBlockHeader, TCPoolChunk, TCAllocFn, TCFreeFn, TCFixupFn, ip_registerBlock,
//   ip_unregisterBlock, ip_clearBlockRing, ip_addPoolChunk, ip_allocPoolItem, ip_freePoolItem,
//   ip_freePool, ip_growByCopy, the fix-up functions

#ifndef MRC_CODECS_POOLS_BLOCK_RING_H_
#define MRC_CODECS_POOLS_BLOCK_RING_H_

#include <cstdint>

#include "imagelib/ipwstate.h"

// The owner's allocator: alloc(user, state, size, flag) gives at least size bytes or NULL (not
// necessarily zeroed); free(user, state, block, size) gets back a block with the size it was
// allocated with.  user is the owner's word, handed over with the allocator and passed back with
// every call (no process-wide pointer names the owner); state is the library state of the call
// that allocates.
using TCAllocFn = void* (*)(void* user, IPWState* state, uint32_t size, uint32_t flag);
using TCFreeFn = void (*)(void* user, IPWState* state, void* block, uint32_t size);

struct TCBlockHeader;
// Would repair a block's internal pointers after its ring moved; nothing moves a ring here.
using TCFixupFn = uint32_t (*)(IPWState* state, TCBlockHeader* block);

struct TCBlockHeader {
  TCBlockHeader* next;  // the block itself when it is alone
  TCBlockHeader* prev;
  uint32_t size;  // as registered (0 when the owner asked for none)
  TCFixupFn fixUp;
};

// A pool chunk; the items follow it.  The first chunk is the pool's handle.
struct TCPoolChunk {
  TCBlockHeader header;
  TCPoolChunk* nextChunk;
  void* freeList;  // first chunk only: the first free item (its first word links the next)
  uint32_t itemSize;
  uint32_t itemsPerChunk;
  TCAllocFn alloc;
  TCFreeFn free;
  void* allocUser;
};

uint32_t ip_registerBlock(IPWState* state, TCBlockHeader* block, uint32_t size,
                          TCBlockHeader* owner, TCFixupFn fixUp);
uint32_t ip_unregisterBlock(IPWState* state, TCBlockHeader* block);
uint32_t ip_clearBlockRing(IPWState* state, TCBlockHeader* owner);

// Answers kIpNoMemory when the allocator gives nothing (the pool pointer is then left as it was),
// kIpBadParam for an item size below a pointer's or a chunk size beyond 32 bits.
uint32_t ip_addPoolChunk(IPWState* state, TCPoolChunk** pool, uint32_t itemSize,
                         uint32_t itemsPerChunk, uint32_t registerSize, TCBlockHeader* owner,
                         TCFixupFn fixUp, TCAllocFn alloc, TCFreeFn free, void* allocUser);
uint32_t ip_allocPoolItem(IPWState* state, TCPoolChunk* pool, void** item);
uint32_t ip_freePoolItem(IPWState* state, TCPoolChunk* pool, void** item);
uint32_t ip_freePool(IPWState* state, TCPoolChunk** pool);
// Moves a registered block into a new block of size bytes from the state's class-0 hooks.
uint32_t ip_growByCopy(IPWState* state, TCBlockHeader** block, uint32_t size);

#endif  // MRC_CODECS_POOLS_BLOCK_RING_H_
