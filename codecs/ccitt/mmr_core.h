// mmr_core.h: the two-dimensional (MMR) row decoding of ITU-T T.4 / T.6, shared by the CCITT
// strip decoders (codecs/ccitt) and the JBIG2 library's MMR decoder (jbig2/huffman).
//
// A row is decoded against the row above into a run list: the row's black runs as pairs (first
// pixel, last pixel) in increasing order, pair 0 the sentinel (-1, -1), closed by (width,
// width - 1) and (width, 0x7fffffff), which stand for the changing elements at the right edge.
// The bits come from a reader the caller chooses (Bits); the resume fields of a suspended row go
// to a record of the caller's (Resume: resumePoint, resumePosition, resumePair, resumeRefPair).
//
//   RowLists, closeList, mmrRow
//
// Notes
//   1. Bits gives need() (refill before a code; false: suspend), mode() and run(black) (the
//      table entries of ccitt_tables.h for the next bits), shortOf(n) (fewer than n bits held),
//      skip(n), eolNext() (the next 12 bits are an EOL), badCode() (what a pattern that is no
//      code answers) and kLenient.
//   2. The CCITT strip decoders are strict (kLenient false): a mode that puts a position past
//      the width and zeros anywhere but an EOFB are corrupt.  The JBIG2 decoder is lenient, as
//      its library has always been: such a position is held at the width; at a row's start one
//      EOL is skipped and two (or zeros that are no EOL) end the data, answered as an EOFB with
//      the row white; zeros later in a row end the row where it is.

#ifndef MRC_CODECS_CCITT_MMR_CORE_H_
#define MRC_CODECS_CCITT_MMR_CORE_H_

#include <cstdint>

#include "codecs/ccitt/ccitt.h"
#include "codecs/ccitt/ccitt_tables.h"
#include "imagelib/iperr.h"

namespace ccitt {

// Resume points of a suspended two-dimensional row (kCCITTResume... of ccitt.h for the rest).
inline constexpr uint32_t kResumeModeWhite = 3;
inline constexpr uint32_t kResumeModeBlack = 4;
inline constexpr uint32_t kResumeH1White = 5;  // first run of a horizontal mode, a0 white
inline constexpr uint32_t kResumeH1Black = 6;
inline constexpr uint32_t kResumeH2White = 7;  // second run (black) of a horizontal mode, a0 white
inline constexpr uint32_t kResumeH2Black = 8;
inline constexpr uint32_t kResumeEndOfBlock = 10;

inline constexpr int32_t kEolLength = 12;

// The lists of one row: the one being decoded and the reference row.
struct RowLists {
  int32_t* cur;        // pair 0 of the current list
  const int32_t* ref;  // the first pixel of pair 1 of the reference list
  int32_t width;
  int32_t capacity;  // real pairs a list can hold: (width + 1) / 2
};

// Writes the closing pairs behind pair count - 1.
inline void closeList(int32_t* list, int32_t count, int32_t width) {
  int32_t* q = list + 2 * count;
  q[0] = width;
  q[1] = width - 1;
  q[2] = width;
  q[3] = 0x7fffffff;
}

// Decodes (or resumes) a two-dimensional row against the reference row.  Answers kIpOk with the
// list closed, kIpMoreInput, kIpDecodeError, or kCCITTEndOfBlock with the list closed behind the
// runs finished before the EOFB.
//   1. j walks the reference row's changing elements: element 2k is the first pixel of pair
//      k + 1, element 2k + 1 one past its last pixel; its parity is a0's colour, so b1 is the
//      first element of that parity right of a0 and b2 the element after it.  The closing
//      pairs give both colours an element at the width, which ends every search.
//   2. After a vertical mode the colour changes and the search steps back one element: the
//      element before b1 may lie right of a1 when a1 < b1.
//   3. a0 never moves left and no position passes the width; a black run more than the list
//      can hold is corrupt.  Together these keep every list increasing and inside its record.
//   4. The colour of a0 is where the code runs (white: or black:), so the mode loop tests no
//      colour; the rare horizontal runs and the EOFB keep their step in phase.
//   5. The decoder is one state machine, kept whole so that a0, j, pi and the bit reader stay
//      in registers through the mode loop.  Its states are the labels: white and black (the
//      next mode code, a0 of that colour), horizontal (the two runs of a horizontal mode, H1
//      then H2), zeros and endOfBlock (only an EOFB may follow), finished (the list closed)
//      and suspend (the step, a0, pi and j saved for the resume, which enters at the saved
//      step through the switch at the top).
template <typename Bits, typename Resume>
[[gnu::always_inline]] inline uint32_t mmrRow(Resume* ds, Bits& r, const RowLists& row,
                                              bool resume) {
  int32_t* const cur = row.cur;
  const int32_t* const ref = row.ref;
  const int32_t w = row.width;
  const int32_t cap = row.capacity;
  uint32_t phase = kResumeModeWhite;
  int32_t a0 = -1;  // just before pixel 0
  int32_t pi = 1;
  int32_t j = 0;
  uint32_t e = 0;
  int32_t len = 0;
  int32_t a1 = 0;
  if (resume) {
    phase = ds->resumePoint;
    a0 = ds->resumePosition;
    pi = ds->resumePair;
    const bool black =
        phase == kResumeModeBlack || phase == kResumeH1Black || phase == kResumeH2Black;
    j = 2 * ds->resumeRefPair + (black ? 1 : 0);
  } else if (w == 0) {
    a0 = 0;
  }
  switch (phase) {
    case kResumeModeWhite:
      goto white;
    case kResumeModeBlack:
      goto black;
    case kResumeH1White:
    case kResumeH1Black:
    case kResumeH2White:
    case kResumeH2Black:
      goto horizontal;
    case kResumeEndOfBlock:
      goto endOfBlock;
    default:
      return kIpDecodeError;
  }

white:  // a mode code with a0 white: vertical, pass, horizontal or zeros
  if (a0 >= w) goto finished;
  if (!r.need()) {
    phase = kResumeModeWhite;
    goto suspend;
  }
  e = r.mode();
  len = static_cast<int32_t>(e & 7);
  if (r.shortOf(len)) return kIpMoreInput;
  if ((e >> 3) < kModeHorizontal) {
    r.skip(len);
    while (ref[j] <= a0) j += 2;
    a1 = ref[j] + static_cast<int32_t>(e >> 3) - kModeV0;
    {
      const int32_t lo = a0 < 0 ? 0 : a0;  // a1 in [lo, w], one unsigned compare
      if (static_cast<uint32_t>(a1 - lo) > static_cast<uint32_t>(w - lo)) {
        if (!Bits::kLenient || a1 < lo) return kIpDecodeError;
        a1 = w;  // lenient: held at the width (note 2 of the header)
      }
    }
    a0 = a1;
    --j;
    if (a1 == w) goto finished;  // a black run at the width is no run
    if (pi > cap) return kIpDecodeError;
    cur[2 * pi] = a1;
    goto black;
  }
  if ((e >> 3) == kModePass) {
    r.skip(len);
    while (ref[j] <= a0) j += 2;
    a1 = ref[j + 1] + 1;  // b2
    if (a1 > w) {
      if constexpr (!Bits::kLenient) return kIpDecodeError;
      a1 = w;
    }
    a0 = a1;
    j += 2;
    goto white;
  }
  if ((e >> 3) == kModeHorizontal) {
    r.skip(len);
    if (a0 < 0) a0 = 0;
    phase = kResumeH1White;
    goto horizontal;
  }
  goto zeros;

black:  // the same with a0 black: a vertical mode ends the black run
  if (a0 >= w) {
    cur[2 * pi++ + 1] = w - 1;
    goto finished;
  }
  if (!r.need()) {
    phase = kResumeModeBlack;
    goto suspend;
  }
  e = r.mode();
  len = static_cast<int32_t>(e & 7);
  if (r.shortOf(len)) return kIpMoreInput;
  if ((e >> 3) < kModeHorizontal) {
    r.skip(len);
    while (ref[j] < a0) j += 2;  // one past the last pixel: ref[j] + 1 <= a0
    a1 = ref[j] + 1 + static_cast<int32_t>(e >> 3) - kModeV0;
    if (static_cast<uint32_t>(a1 - a0) > static_cast<uint32_t>(w - a0)) {
      if (!Bits::kLenient || a1 < a0) return kIpDecodeError;
      a1 = w;
    }
    cur[2 * pi++ + 1] = a1 - 1;
    a0 = a1;
    --j;
    goto white;
  }
  if ((e >> 3) == kModePass) {
    r.skip(len);
    while (ref[j] < a0) j += 2;
    a1 = ref[j + 1];  // b2
    if (a1 > w) {
      if constexpr (!Bits::kLenient) return kIpDecodeError;
      a1 = w;
    }
    a0 = a1;
    j += 2;
    goto black;
  }
  if ((e >> 3) == kModeHorizontal) {
    r.skip(len);
    phase = kResumeH1Black;
    goto horizontal;
  }
  if constexpr (Bits::kLenient) {
    if ((e >> 3) == kModeExtension) return kIpDecodeError;
    cur[2 * pi++ + 1] = w - 1;  // zeros end the row where it is: the black run reaches its end
    goto finished;
  }
  goto zeros;

zeros:  // 0000001 (uncompressed mode) or 0000000, a0 white
  if ((e >> 3) == kModeExtension) return kIpDecodeError;
  if constexpr (Bits::kLenient) {
    // Note 2 of the header: at the row's start an EOL is skipped and two end the data; later, zeros
    // end the row where it is.
    if (a0 >= 0) goto finished;
    int32_t eols = 0;
    while (eols < 2 && r.eolNext()) {
      r.skip(kEolLength);
      ++eols;
      r.need();
    }
    if (eols == 1) goto white;
    closeList(cur, pi, w);
    ds->resumePoint = kCCITTResumeNone;
    return kCCITTEndOfBlock;
  }
  // Only an EOFB may follow.
  if (!r.eolNext()) return r.badCode();
  r.skip(kEolLength);
endOfBlock:  // the second EOL of the EOFB
  if (!r.need()) {
    phase = kResumeEndOfBlock;
    goto suspend;
  }
  if (!r.eolNext()) return r.badCode();
  r.skip(kEolLength);
  closeList(cur, pi, w);
  ds->resumePoint = kCCITTResumeNone;
  return kCCITTEndOfBlock;

horizontal:  // two runs, the first of a0's colour; phase tells which run and colour
  for (;;) {
    if (!r.need()) goto suspend;
    const bool black = phase == kResumeH1Black || phase == kResumeH2White;
    const uint32_t entry = r.run(black);
    const int32_t codeLen = static_cast<int32_t>(entry & 15);
    if (codeLen == 0) return r.badCode();
    if (r.shortOf(codeLen)) return kIpMoreInput;
    const int32_t run = static_cast<int32_t>(entry >> 4);
    if (run == kRunEol || run > w - a0) return kIpDecodeError;
    r.skip(codeLen);
    a0 += run;
    if (run >= kMakeUpMin) continue;
    switch (phase) {
      case kResumeH1White:
        cur[2 * pi] = a0;  // the black run starts; kept only when it starts inside the row
        phase = kResumeH2White;
        break;
      case kResumeH1Black:
        cur[2 * pi++ + 1] = a0 - 1;
        phase = kResumeH2Black;
        break;
      case kResumeH2White:
        if (cur[2 * pi] < w) {
          if (pi > cap) return kIpDecodeError;
          cur[2 * pi++ + 1] = a0 - 1;
        }
        goto white;
      default:  // kResumeH2Black: a0 is black again, a new black run starts there
        if (a0 == w) goto finished;
        if (pi > cap) return kIpDecodeError;
        cur[2 * pi] = a0;
        goto black;
    }
  }

finished:                                                 // the row is complete: close the list
  if (pi > 1 && cur[2 * pi - 2] > cur[2 * pi - 1]) --pi;  // an empty last run is dropped
  closeList(cur, pi, w);
  ds->resumePoint = kCCITTResumeNone;
  return kIpOk;
suspend:  // the input ran out: save the step for the resume
  ds->resumePoint = phase;
  ds->resumePosition = a0;
  ds->resumePair = pi;
  ds->resumeRefPair = j >> 1;
  return kIpMoreInput;
}

}  // namespace ccitt

#endif  // MRC_CODECS_CCITT_MMR_CORE_H_
