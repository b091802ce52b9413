// limits.h: the caps the system puts on what one document can make it allocate, in one place.
//
// A document's sizes come from the file.  Every allocation sized by them is checked against one
// of these caps before it is made, so memory follows what the reader can show, not what a file
// claims; a request above a cap is answered as out of memory.  Each cap says what it bounds and
// why it has its value.  A 32-bit process (the Windows i686 build) shares 2 GiB of address space
// with its host and cannot be given a block of 2 GiB: a cap that such a process cannot hold has
// its 32-bit value beside it, chosen by the width of a pointer (no build option, nothing in the
// public interface).  Bounds that a format gives (chain lengths, layer counts, code lengths)
// stay with the format that gives them.
//
//   kPlat32BitProcess, kMaxByteCount, kMaxBufferBytes, kMaxDecodedBytes, kMaxTokenBlockBytes

#ifndef MRC_PLATFORM_LIMITS_H_
#define MRC_PLATFORM_LIMITS_H_

#include <cstdint>

// True in a 32-bit process.
inline constexpr bool kPlat32BitProcess = sizeof(void*) == 4;

// The most bytes one size may count where it is never allocated as one block (the whole output
// of a render, which the host reads band by band): 2^31, so the size still fits the 32-bit
// signed counts the libraries keep.  The same in a 32-bit process, which never holds it whole.
inline constexpr uint64_t kMaxByteCount = uint64_t{1} << 31;

// The largest single block sized by a document: the framed buffer of a library image, a JBIG2
// bitmap and every other block of the JBIG2 library, a render's band with its scaling tables,
// the assembled segment stream of a JBIG2 layer.  2^31 bytes, the most a 32-bit signed count
// holds.  32-bit process: 512 MiB, a block its fragmented address space can still give (and as
// much as all the decoded images of a page may take, kMaxDecodedBytes).
inline constexpr uint64_t kMaxBufferBytes = kPlat32BitProcess ? uint64_t{512} << 20 : kMaxByteCount;

// What the decoded images of one page may take together, frames included, and the largest
// image a document reader makes for itself (a strip cache, a layer, a decoded strip): 512 MiB.
// An A3 page at 600 dpi in 24-bit colour takes about 210 MB, so every page a reader shows fits,
// and a 32-bit process can still give it.  What the page cap counts is the reader's to say
// (reader/host/mrc_decoder.cpp).
inline constexpr uint64_t kMaxDecodedBytes = uint64_t{512} << 20;

// The largest block of a token dictionary (its collective bitmap with the block header): what
// the record's 32-bit block size can hold; a larger size is a damaged field, not a shortage of
// memory.  The same in a 32-bit process, where a block that large then fails as out of memory.
inline constexpr uint64_t kMaxTokenBlockBytes = 0xF0000000u;

static_assert(kMaxDecodedBytes <= kMaxBufferBytes, "one decoded image is one block");
static_assert(kMaxBufferBytes <= kMaxByteCount, "a block is counted by a 32-bit signed size");

#endif  // MRC_PLATFORM_LIMITS_H_
