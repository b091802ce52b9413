// The render task: rows served at 1:1, the same rows whatever the read size and the clip,
// paper white where no image lies, images placed over each other through their masks, and
// the refusals at construction (stride, source rectangle, sizes, options).

#include "reader/render/page_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "imagelib/pixr.h"
#include "reader/api/vu_api.h"

namespace {

// Each test gets its own instance, and the fixture holds at most one task made by ReadAll and one
// entry list at a time. A new ReadAll finishes the previous task, and a new List frees the
// previous list, so a pointer from List is good only until the next call.
class Render : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(VU_CreateInstance(nullptr, nullptr, &inst_), 0); }
  // The order matters: the task is finished before the list it was created from is freed, and both
  // go before the instance. A handle of 0 means no task was made.
  void TearDown() override {
    if (task_ != 0) VU_GetFinishEx(task_, 0, nullptr);
    free(list_);
    EXPECT_EQ(VU_DestroyInstance(inst_), 0);
  }
  // A bilevel image with a diagonal-ish pattern of black pixels.
  uint32_t Bilevel(uint32_t w, uint32_t h, uint32_t seed = 1) {
    uint32_t id = 0;
    EXPECT_EQ(VU_CreateImage(inst_, w, h, 300, 300, kImageBilevel, &id), 0);
    pixr* p = FindHandleAs<Image>(id)->library();
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        // Two of every five pixels in a row are black. With seed 1, row 0 has black at x = 0 and 2
        // (1 % 5 = 1, 15 % 5 = 0), then again at 5 and 7. A period of 5 does not line up with
        // 8-pixel bytes, so shifted rows or columns show.
        if ((x * 7 + y * 3 + seed) % 5 < 2) w_setPixel(FindInstance(inst_)->state(), p, x, y, 1);
      }
    }
    return id;
  }
  LayerList* List(std::vector<LayerEntry> entries) {
    free(list_);
    list_ =
        static_cast<LayerList*>(malloc(sizeof(LayerList) + entries.size() * sizeof(LayerEntry)));
    list_->count = static_cast<uint32_t>(entries.size());
    list_->entrySize = kLayerEntrySize;
    for (size_t i = 0; i < entries.size(); ++i) list_->entries[i] = entries[i];
    return list_;
  }
  // The default clip is all zeros, which rowsOf takes as no clip.
  RenderOptions Options(uint32_t type, uint32_t w, uint32_t h, VuRect clip = {}) {
    RenderOptions o = {};
    o.size = kRenderOptionsSize;
    o.outputType = type;
    o.flags = 0x38;
    o.outputWidth = w;
    o.outputHeight = h;
    o.sourceRect = clip;
    return o;
  }
  // Every row of a render read count rows at a time.
  std::vector<uint8_t> ReadAll(const LayerList* list, const RenderOptions& o, uint32_t stride,
                               uint32_t count, uint32_t bandLines = 64) {
    // Only the preceding task is finished here. The new one stays open on return, so a test can go
    // on reading it past its end.
    if (task_ != 0) VU_GetFinishEx(task_, 0, nullptr);
    task_ = 0;
    EXPECT_EQ(VU_CreateRenderTask(inst_, list, 1, stride, bandLines, 0, &o, &task_), 0);
    std::vector<uint8_t> all, rows(size_t{stride} * count);
    for (;;) {
      const int32_t rc = VU_TaskRead(task_, rows.data(), 0, count);
      if (rc == ZK_RESULT_ENDOFDATA) break;
      EXPECT_EQ(rc, 0);
      // Any other code has already failed the check above; leaving the loop keeps a persistent
      // error from repeating for ever.
      if (rc != 0) break;
      // The whole buffer is appended even when the last read filled only part of it. For 150 rows
      // read 7 at a time, 22 reads append 154 rows, and the resize below cuts them to 150.
      all.insert(all.end(), rows.begin(), rows.end());
    }
    // A last read of fewer rows than asked leaves the rest of the buffer as it was.
    all.resize(std::min(all.size(), size_t{stride} * rowsOf(o)));
    return all;
  }
  static uint32_t rowsOf(const RenderOptions& o) {
    // With neither clip nor output height the row count is unknown here, so the huge value makes
    // the resize trim nothing.
    if (o.sourceRect.height == 0) return o.outputHeight != 0 ? o.outputHeight : 0xFFFFFFFFu;
    // A clip is cut at the bottom of the output: y = 140 and height 40 on 150 rows give 10. The
    // clip must start within the output, or the unsigned subtraction wraps.
    return std::min(o.sourceRect.height, o.outputHeight - o.sourceRect.y);
  }
  // The delivered bit of column x of row y (0 = black) in rows of stride bytes.
  static int Bit(const std::vector<uint8_t>& rows, uint32_t stride, uint32_t x, uint32_t y) {
    // The leftmost pixel is the high bit: x = 10 is bit 5 of byte 1.
    return (rows[size_t{y} * stride + x / 8] >> (7 - x % 8)) & 1;
  }
  uint32_t inst_ = 0;
  uint32_t task_ = 0;
  LayerList* list_ = nullptr;
};

TEST_F(Render, OneToOneServesTheImageRowsThenEndOfData) {
  const uint32_t img = Bilevel(37, 23);
  const RenderOptions o = Options(kImageBilevel, 37, 23);
  const std::vector<uint8_t> rows = ReadAll(List({{0, 0, img}}), o, 5, 23);
  ASSERT_EQ(rows.size(), 5u * 23);
  pixr* p = FindHandleAs<Image>(img)->library();
  for (uint32_t y = 0; y < 23; ++y) {
    for (uint32_t x = 0; x < 37; ++x) {
      uint32_t v = 0;
      w_getPixel(FindInstance(inst_)->state(), p, x, y, &v);
      // The polarity flips: an image pixel of 1 is black, while black is delivered as 0.
      ASSERT_EQ(Bit(rows, 5, x, y), v == 1 ? 0 : 1) << x << "," << y;
    }
  }
  uint8_t buf[5];
  // The end is lasting: later reads report it again, even one asking for 0 rows.
  EXPECT_EQ(VU_TaskRead(task_, buf, 0, 1), ZK_RESULT_ENDOFDATA);
  EXPECT_EQ(VU_TaskRead(task_, buf, 0, 0), ZK_RESULT_ENDOFDATA);
}

TEST_F(Render, TheRowsDoNotDependOnReadSizeBandHeightOrClip) {
  const uint32_t img = Bilevel(70, 150);
  const LayerList* list = List({{0, 0, img}});
  const std::vector<uint8_t> whole = ReadAll(list, Options(kImageBilevel, 70, 150), 9, 150);
  struct Case {
    uint32_t count, bandLines;
  };
  // Reads of 7 rows straddle the bands of 64, and 150 is not a multiple of 7 or 64, so short last
  // reads and bands occur too.
  for (const Case c : {Case{1, 64}, Case{7, 64}, Case{64, 64}, Case{150, 64}, Case{7, 1},
                       Case{5, 0}, Case{150, 150}}) {
    EXPECT_EQ(ReadAll(list, Options(kImageBilevel, 70, 150), 9, c.count, c.bandLines), whole)
        << c.count << " rows a read, bands of " << c.bandLines;
  }
  // Clips at every edge give the crop of the whole render, exactly the clip's width.
  for (const VuRect clip :
       {VuRect{0, 0, 13, 9}, VuRect{57, 0, 13, 150}, VuRect{0, 141, 70, 9}, VuRect{57, 141, 13, 9},
        VuRect{21, 33, 1, 1}, VuRect{60, 140, 40, 40}}) {
    // The stride stays 9 bytes although a clip 13 pixels wide needs only 2; just the clip's own
    // columns are compared.
    const std::vector<uint8_t> part = ReadAll(list, Options(kImageBilevel, 70, 150, clip), 9, 7);
    // The last clip overhangs the corner: 40 x 40 at (60, 140) leaves 10 x 10.
    const uint32_t w = std::min(clip.width, 70 - clip.x), h = std::min(clip.height, 150 - clip.y);
    ASSERT_GE(part.size(), size_t{9} * h);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        ASSERT_EQ(Bit(part, 9, x, y), Bit(whole, 9, clip.x + x, clip.y + y))
            << clip.x << "," << clip.y << ": " << x << "," << y;
      }
    }
    EXPECT_EQ(part.size() / 9, h);
  }
}

TEST_F(Render, PaperIsWhiteWhereNoImageLies) {
  // A 16 x 16 base and a second image at (40, 20): the content box grows to 56 x 36.
  const uint32_t base = Bilevel(16, 16), extra = Bilevel(16, 16, 3);
  VU_SetMask(inst_, extra, 0);
  const LayerList* list = List({{0, 0, base}, {40, 20, extra}});
  // An output size of 0 x 0 takes the content box, whose 56 columns fill 7 bytes. Four reads of 10
  // rows append 40 rows untrimmed, hence the check for at least 36.
  const std::vector<uint8_t> rows = ReadAll(list, Options(kImageBilevel, 0, 0), 7, 10);
  ASSERT_GE(rows.size(), 7u * 36);
  for (uint32_t y = 0; y < 36; ++y) {
    for (uint32_t x = 0; x < 56; ++x) {
      const bool covered = (x < 16 && y < 16) || (x >= 40 && y >= 20);
      if (!covered) {
        ASSERT_EQ(Bit(rows, 7, x, y), 1) << x << "," << y;
      }
    }
  }
}

TEST_F(Render, AnImageWithAMaskChangesOnlyWhatItsMaskCovers) {
  const uint32_t base = Bilevel(32, 8);
  uint32_t extra = 0, mask = 0;
  ASSERT_EQ(VU_CreateImage(inst_, 8, 8, 300, 300, kImageBilevel, &extra), 0);
  ASSERT_EQ(VU_CreateImage(inst_, 8, 8, 300, 300, kImageBilevel, &mask), 0);
  // The extra image is all black; its mask covers the left half only.
  w_fillRect(FindInstance(inst_)->state(), FindHandleAs<Image>(extra)->library(), nullptr,
             std::vector<uint8_t>{1}.data());
  IPRect left = {nullptr, nullptr, 0, 0, 4, 8, 0};
  w_fillRect(FindInstance(inst_)->state(), FindHandleAs<Image>(mask)->library(), &left,
             std::vector<uint8_t>{1}.data());
  ASSERT_EQ(VU_SetMask(inst_, extra, mask), 0);
  // This render is copied out before the second List call frees the first list.
  const std::vector<uint8_t> plain =
      ReadAll(List({{0, 0, base}}), Options(kImageBilevel, 32, 8), 4, 8);
  const std::vector<uint8_t> rows =
      ReadAll(List({{0, 0, base}, {8, 0, extra}}), Options(kImageBilevel, 32, 8), 4, 8);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 32; ++x) {
      // The extra image spans columns 8 to 15, but its mask lets through only 8 to 11, which turn
      // black; 12 to 15 must still show the base.
      const int want = x >= 8 && x < 12 ? 0 : Bit(plain, 4, x, y);
      ASSERT_EQ(Bit(rows, 4, x, y), want) << x << "," << y;
    }
  }
}

TEST_F(Render, ConstructionRefusals) {
  const uint32_t img = Bilevel(40, 20);
  const LayerList* list = List({{0, 0, img}});
  struct Case {
    const char* name;
    RenderOptions options;
    uint32_t stride;
    int32_t code;
  };
  RenderOptions wrongSize = Options(kImageBilevel, 40, 20);
  wrongSize.size = kRenderOptionsSize == 48 ? 64 : 48;  // the other layout's size
  RenderOptions colour = Options(kImageBilevel, 40, 20);
  colour.colorManagement = 1;
  RenderOptions palette = Options(kImageGray8, 40, 20);
  uint8_t rgb[768] = {};
  palette.palette = rgb;
  // The strides sit just under the limit: 40 bilevel pixels need 5 bytes, and the 30-pixel RGB
  // clip needs 90. In the wrapping case 39 + 0xFFFFFFFF is 38 in 32 bits, yet the clip starts
  // inside the output and is accepted. The oversized output is 0x30000 x 0x10000 bytes, 12 GiB.
  const Case cases[] = {
      {"stride shorter than a row", Options(kImageBilevel, 40, 20), 4, ZK_RESULT_BADPARAM},
      {"RGB stride of the clip", Options(kImageRgb24, 40, 20, {10, 0, 30, 5}), 89,
       ZK_RESULT_BADPARAM},
      {"clip starting at the right edge", Options(kImageBilevel, 40, 20, {40, 0, 5, 5}), 8,
       ZK_RESULT_BADPARAM},
      {"clip starting below the output", Options(kImageBilevel, 40, 20, {0, 20, 5, 5}), 8,
       ZK_RESULT_BADPARAM},
      {"clip that would wrap", Options(kImageBilevel, 40, 20, {39, 19, 0xFFFFFFFFu, 0xFFFFFFFFu}),
       8, 0},
      {"output beyond 2^31 bytes", Options(kImageRgb24, 0x10000, 0x10000), 0x30000,
       ZK_RESULT_OUTOFMEMORY},
      {"options of another size", wrongSize, 8, ZK_RESULT_BADPARAM},
      {"colour management", colour, 8, ZK_RESULT_COLORDLLNOTFOUND},
      {"palette for grey output", palette, 40, ZK_RESULT_BADPARAM},
  };
  for (const Case& c : cases) {
    uint32_t task = 0;
    EXPECT_EQ(VU_CreateRenderTask(inst_, list, 1, c.stride, 64, 0, &c.options, &task), c.code)
        << c.name;
    // A handle must come back exactly when creation succeeds, so a refusal leaves the 0 in place.
    EXPECT_EQ(task != 0, c.code == 0) << c.name;
    // This task is local, so TearDown would not finish it.
    if (task != 0) VU_GetFinishEx(task, 0, nullptr);
  }
}

}  // namespace
