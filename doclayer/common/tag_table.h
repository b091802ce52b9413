// tag_table.h: the tags the two document readers keep, in one table, and the one routine that
// reads an IFD entry by it.
//
// Each row names a tag and, for the TIFF-FX reader and for the VUDA reader, how that reader
// keeps it: the slot of its field record, the field types and counts it accepts and what it
// answers for others, and the present bit it marks.  A format that does not keep a tag has no
// slot there.  Adding a tag is one row.
//
//   IoTagEntry, IoTagRule, IoTagRow, ioFindTagRow, ioReadTagByTable
//
// Notes
//   1. The rule is applied in a fixed order: a count of 0 skips the entry unless the rule keeps
//      empty entries; a type or count the rule does not accept answers the rule's refusal (kIoOk
//      skips the entry); then the present bit is marked and the value stored.  The VUDA reader
//      keeps empty entries of every tag and marks no present bits.
//   2. The value readers are the formats' own: they differ in what a value of another type
//      becomes (the TIFF-FX reader leaves a slot it cannot fill exactly as it was, the VUDA reader
//      widens every integer type and reads a rational's numerator over 1), so each format
//      hands the routine a store that knows its slots.
//   3. A kind of `kIoSlotOwn` is a rule of the format's own (a value checked, or written beside
//      its slot); the store's `own` decides by the tag.

#ifndef MRC_DOCLAYER_COMMON_TAG_TABLE_H_
#define MRC_DOCLAYER_COMMON_TAG_TABLE_H_

#include <cstdint>
#include <type_traits>

#include "doclayer/iomrc.h"

// One entry of an IFD, as both readers decode it.
struct IoTagEntry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint32_t value;     // the value field as a number: the offset of a value that does not fit
  uint8_t raw[4];     // the value field as stored
  uint64_t position;  // of the entry in the file
};

// How a format keeps a tag's value.
enum IoSlotKind : uint8_t {
  kIoSlotNone,      // the format does not keep the tag
  kIoSlotU16,       // the first value
  kIoSlotU32,       // the first value
  kIoSlotFixed,     // up to `capacity` elements in place, and their number when kept
  kIoSlotRational,  // numerator and denominator
  kIoSlotArray,     // a new array of the values, and their number
  kIoSlotString,    // count + 1 bytes, 0-terminated, and the count
  kIoSlotOwn,       // the format's own rule for the tag
};

// Counts a rule accepts.
enum IoCountRule : uint8_t {
  kIoCountAny,
  kIoCountTwo,
  kIoCountTwoOrSix,
  kIoCountOneThreeOrFour,
  kIoCountU16,  // at most 65535
};

// Field-type sets, one bit per TIFF field type.
constexpr uint16_t ioTypeBit(uint32_t type) {
  return type < 16 ? static_cast<uint16_t>(1u << type) : 0;
}
inline constexpr uint16_t kIoTypesAny = 0;
inline constexpr uint16_t kIoTypesBytes = ioTypeBit(kTiffByte) | ioTypeBit(kTiffAscii) |
                                          ioTypeBit(kTiffSByte) | ioTypeBit(kTiffUndefined);
inline constexpr uint16_t kIoTypes16 = ioTypeBit(kTiffShort) | ioTypeBit(kTiffSShort);

// Where a slot lies in a field record.
using IoSlotFn = void* (*)(void* fields);

struct IoTagRule {
  IoSlotKind kind = kIoSlotNone;
  bool keepEmpty = false;        // a count of 0 is stored too
  uint16_t types = kIoTypesAny;  // accepted field types
  IoCountRule counts = kIoCountAny;
  uint32_t refuse = kIoOk;       // the answer for a type or count not accepted
  int8_t present = -1;           // the present bit marked, -1 none
  uint8_t elementSize = 0;       // bytes of one element of the slot
  uint8_t capacity = 0;          // elements of a fixed slot; elements per value of an array
  IoSlotFn slot = nullptr;       // the value's slot
  IoSlotFn countSlot = nullptr;  // the number kept beside it (uint32_t), or none

  constexpr IoTagRule accept(uint16_t typeSet, uint32_t answer) const {
    IoTagRule r = *this;
    r.types = typeSet;
    r.refuse = answer;
    return r;
  }
  constexpr IoTagRule count(IoCountRule rule, uint32_t answer) const {
    IoTagRule r = *this;
    r.counts = rule;
    r.refuse = answer;
    return r;
  }
  constexpr IoTagRule empty() const {
    IoTagRule r = *this;
    r.keepEmpty = true;
    return r;
  }
  constexpr IoTagRule per(uint8_t elementsPerValue) const {
    IoTagRule r = *this;
    r.capacity = elementsPerValue;
    return r;
  }
};

struct IoTagRow {
  uint16_t tag;
  IoTagRule tfx;  // the TIFF-FX reader's rule
  IoTagRule vud;  // the VUDA reader's rule
};

// The row of a tag, or NULL for a tag neither reader keeps.
const IoTagRow* ioFindTagRow(uint16_t tag);

bool ioCountAccepted(IoCountRule rule, uint32_t count);

// Reads one entry by the table with the given format's rule.  Store provides mark(bit) and
// store(entry, rule) for the slot kinds; own rules go to store.own(entry, rule).
template <typename Store>
uint32_t ioReadTagByTable(IoTagRule IoTagRow::*format, const IoTagEntry& e, Store& store) {
  const IoTagRow* row = ioFindTagRow(e.tag);
  if (row == nullptr) return kIoOk;
  const IoTagRule& rule = row->*format;
  if (rule.kind == kIoSlotNone) return kIoOk;
  if (e.count == 0 && !rule.keepEmpty) return kIoOk;
  if ((rule.types != kIoTypesAny && (rule.types & ioTypeBit(e.type)) == 0) ||
      !ioCountAccepted(rule.counts, e.count)) {
    return rule.refuse;
  }
  if (rule.present >= 0) store.mark(static_cast<uint32_t>(rule.present));
  if (rule.kind == kIoSlotOwn) return store.own(e, rule);
  return store.store(e, rule);
}

// ---- rule builders: the slot's kind, size and capacity come from the member's type ----

namespace io_tag_slots {

template <typename M>
struct MemberOf;
template <typename C, typename T>
struct MemberOf<T C::*> {
  using Class = C;
  using Type = T;
};

template <auto M>
void* slotOf(void* fields) {
  using Class = typename MemberOf<decltype(M)>::Class;
  return &(static_cast<Class*>(fields)->*M);
}

template <auto M>
using TypeOf = typename MemberOf<decltype(M)>::Type;

}  // namespace io_tag_slots

// The first value, into a 16- or 32-bit slot.
template <auto M>
constexpr IoTagRule ioScalar(int8_t present = -1) {
  using T = io_tag_slots::TypeOf<M>;
  static_assert(std::is_same_v<T, uint16_t> || std::is_same_v<T, uint32_t>);
  IoTagRule r;
  r.kind = std::is_same_v<T, uint16_t> ? kIoSlotU16 : kIoSlotU32;
  r.present = present;
  r.elementSize = sizeof(T);
  r.slot = &io_tag_slots::slotOf<M>;
  return r;
}

// Up to the slot's extent of elements, in place; Count keeps how many values were read.
template <auto M, auto Count = nullptr>
constexpr IoTagRule ioFixed(int8_t present = -1) {
  using T = io_tag_slots::TypeOf<M>;
  static_assert(std::is_array_v<T>);
  IoTagRule r;
  r.kind = kIoSlotFixed;
  r.present = present;
  r.elementSize = sizeof(std::remove_extent_t<T>);
  r.capacity = std::extent_v<T>;
  r.slot = &io_tag_slots::slotOf<M>;
  if constexpr (Count != nullptr) {
    static_assert(std::is_same_v<io_tag_slots::TypeOf<Count>, uint32_t>);
    r.countSlot = &io_tag_slots::slotOf<Count>;
  }
  return r;
}

// A numerator and a denominator.
template <auto M>
constexpr IoTagRule ioRational() {
  IoTagRule r;
  r.kind = kIoSlotRational;
  r.elementSize = 4;
  r.slot = &io_tag_slots::slotOf<M>;
  return r;
}

// A new array of all the values (of 16- or 32-bit elements), and their number.
template <auto M, auto Count>
constexpr IoTagRule ioArray(int8_t present = -1) {
  using T = io_tag_slots::TypeOf<M>;
  static_assert(std::is_same_v<T, uint16_t*> || std::is_same_v<T, uint32_t*>);
  static_assert(std::is_same_v<io_tag_slots::TypeOf<Count>, uint32_t>);
  IoTagRule r;
  r.kind = kIoSlotArray;
  r.present = present;
  r.elementSize = sizeof(std::remove_pointer_t<T>);
  r.capacity = 1;
  r.slot = &io_tag_slots::slotOf<M>;
  r.countSlot = &io_tag_slots::slotOf<Count>;
  return r;
}

// A string slot: its bytes, a terminating 0 and the count.
template <auto M>
constexpr IoTagRule ioString(int8_t present = -1) {
  IoTagRule r;
  r.kind = kIoSlotString;
  r.present = present;
  r.elementSize = 1;
  r.slot = &io_tag_slots::slotOf<M>;
  return r.accept(kIoTypesBytes, kIoOk);
}

// The format's own rule.
constexpr IoTagRule ioOwn(int8_t present = -1) {
  IoTagRule r;
  r.kind = kIoSlotOwn;
  r.present = present;
  return r;
}

inline constexpr IoTagRule kIoNotKept{};

#endif  // MRC_DOCLAYER_COMMON_TAG_TABLE_H_
