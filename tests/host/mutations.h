// mutations.h: damaged variants of a document, for the mutation campaign and its kept table.
//
// A Mutation is one named change of a document's bytes: a truncation, a flipped byte, an IFD
// entry whose count, type or value (an offset, for most) is inflated or bent, an IFD chain that
// loops back or runs past the end, and an IFD duplicated (a page named twice, a SubIFD naming
// its own page).  The structure is found by a plain scan of the TIFF header, the IFD chain and
// the IFDs its entries name, in either byte order; VUDA files are TIFF files to the scan, so
// their directories are found the same way.  Every variant is made from its description alone,
// so a table of descriptions reproduces the same bytes.
//
//   Mutation, describe, apply, scanIfds, IfdAt, entryChange, nextIfdChange, duplicateIfdChange,
//   mutationsOf

#ifndef MRC_TESTS_HOST_MUTATIONS_H_
#define MRC_TESTS_HOST_MUTATIONS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace mutations {

using Bytes = std::vector<uint8_t>;

struct Mutation {
  enum class Kind {
    kTruncate,      // keep the first `at` bytes
    kXor,           // bytes[at] ^= value
    kPut16,         // the file's-order u16 at `at` := value
    kPut32,         // the file's-order u32 at `at` := value
    kDuplicateIfd,  // a copy of the IFD at `at` is appended; the u32 at value names the copy
  };
  Kind kind = Kind::kXor;
  uint32_t at = 0;
  uint32_t value = 0;
  std::string why;  // what it stands for, e.g. "IFD 2 entry 273 count"
};

// "truncate 1200", "xor 0x4f2 0x40", "u32 0x1a0 = 0xffffffff (IFD 1 next)".
std::string describe(const Mutation& m);
// The variant; a mutation beyond the bytes leaves them as they are.
Bytes apply(const Bytes& bytes, const Mutation& m);

struct IfdAt {
  uint32_t offset = 0;
  uint16_t entries = 0;
  uint32_t nextField = 0;  // where its next-IFD offset is
};

// The IFDs of the file: the chain from the header and every IFD an entry names (a LONG or IFD
// value that lands on a well-formed directory), each once, at most 256.  Empty for a file that
// is not TIFF-based.
std::vector<IfdAt> scanIfds(const Bytes& bytes);

// A named change resolved against the document's IFDs (ifd counts them in scanIfds order), so
// that a table of such changes stays meaningful when offsets move.  A value below 0 counts from
// the file's end (-2: two bytes before it).  False when the document has no such IFD or entry.
enum class Field { kCount, kType, kValue16, kValue32 };
bool entryChange(const Bytes& bytes, size_t ifd, uint16_t tag, Field field, int64_t value,
                 Mutation* out);
bool nextIfdChange(const Bytes& bytes, size_t ifd, int64_t value, Mutation* out);
// IFD ifd copied to the end of the file, the copy named by the next-IFD field of IFD namedBy.
bool duplicateIfdChange(const Bytes& bytes, size_t ifd, size_t namedBy, Mutation* out);

// Up to budget variants of the document, from every kind of damage (seed picks which, where
// the document has more than the budget holds).
std::vector<Mutation> mutationsOf(const Bytes& bytes, uint32_t seed, size_t budget);

}  // namespace mutations

#endif  // MRC_TESTS_HOST_MUTATIONS_H_
