// rows_view.cpp: pixr records over rows that a caller owns (see rows_view.h).

#include "doclayer/common/rows_view.h"

#include <cstring>

pixr* ioMakeRowsView(IoRowsView* view, uint8_t* const* planes, uint32_t channels, uint32_t width,
                     uint32_t height, uint32_t depth, uint64_t bytesPerLine, uint32_t colorSpace) {
  constexpr uint64_t kMax = 0x7FFFFFFF;
  if (view == nullptr || planes == nullptr || (channels != 1 && channels != 3) || width > kMax ||
      height > kMax || bytesPerLine > kMax || uint64_t{width} * depth > bytesPerLine * 8) {
    return nullptr;
  }
  memset(view, 0, sizeof *view);
  for (uint32_t c = 0; c < channels; ++c) {
    if (planes[c] == nullptr) return nullptr;
    pixr& ch = view->channel[c];
    ch.channelCount = 1;
    ch.width = static_cast<int32_t>(width);
    ch.height = static_cast<int32_t>(height);
    ch.depth = static_cast<int32_t>(depth);
    ch.bytesPerLine = static_cast<int32_t>(bytesPerLine);
    ch.frame = 0;
    ch.colorSpace = colorSpace;
    ch.buffer = planes[c];
    ch.data = planes[c];
    ch.ringNext = &ch;
    ch.ringPrev = &ch;
  }
  if (channels == 1) return &view->channel[0];
  view->top.channelCount = 3;
  for (uint32_t c = 0; c < 3; ++c) view->top.channels[c] = &view->channel[c];
  return &view->top;
}
