// rows_view.h: a pixr record over rows that a caller owns.
//
// The strip readers decode a whole strip straight into the caller's rows when those rows can
// take it, instead of decoding it into the strip cache and copying it out.  Their decoders
// address a target as a pixr record; a rows view is such a record, built in the caller's
// storage around one row start per channel: no frame, no buffer of its own, nothing allocated,
// nothing to free.  Its rows are what the caller says they are: a decoder writing into a view
// stays inside each row's first bytesPerLine bytes from the row start.
//
//   IoRowsView, ioMakeRowsView

#ifndef MRC_DOCLAYER_COMMON_ROWS_VIEW_H_
#define MRC_DOCLAYER_COMMON_ROWS_VIEW_H_

#include <cstdint>

#include "imagelib/pixr.h"

struct IoRowsView {
  pixr top;         // the record of a three-channel view
  pixr channel[3];  // the channel records; channel[0] is the record of a one-channel view
};

// Builds a view of channels (1 or 3) planes of width x height pixels of depth bits, row r of
// channel c starting at planes[c] + r * bytesPerLine, and answers its record; null when the
// geometry does not fit a pixr record (a size above 2^31 - 1, a null plane, another channel
// count).
pixr* ioMakeRowsView(IoRowsView* view, uint8_t* const* planes, uint32_t channels, uint32_t width,
                     uint32_t height, uint32_t depth, uint64_t bytesPerLine, uint32_t colorSpace);

#endif  // MRC_DOCLAYER_COMMON_ROWS_VIEW_H_
