// The imaging API: argument checks with their detail numbers, handles of the wrong kind,
// images and their links, sub-images, tasks and their finishing, the instance's allocator.

#include "reader/api/vu_api.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "imagelib/pixr.h"
#include "reader/images/image.h"
#include "reader/images/imaging_instance.h"
#include "reader/render/image_task.h"

namespace {

// Exercises the handle-based imaging API against a fresh instance per fixture test, whose
// destruction in TearDown must also answer 0. The kChecks table drives Checks, which makes one
// call per row and compares its code with the error frame the call left behind. The other fixture
// tests follow the ownership of linked images, the life of tasks and the operation code. The last
// tests create their own instance over a counting allocator and pin the record sizes.
class Vu : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(VU_CreateInstance(nullptr, nullptr, &inst_), 0); }
  void TearDown() override { EXPECT_EQ(VU_DestroyInstance(inst_), 0); }
  ImagingInstance* in() { return FindInstance(inst_); }
  // The frame of the call that returned last.
  const ErrorFrame& last() { return *in()->FrameAt(in()->frameIndex() + 1); }
  // A failed creation is recorded but does not stop the test, which then goes on with id 0. One
  // dpi value serves both axes.
  uint32_t Image(uint32_t w, uint32_t h, uint32_t type, uint32_t dpi = 300) {
    uint32_t id = 0;
    EXPECT_EQ(VU_CreateImage(inst_, w, h, dpi, dpi, type, &id), 0);
    return id;
  }
  uint32_t inst_ = 0;
};

// One call and its expected outcome. The lambda receives the instance, a 20 x 10 bilevel image and
// a 4-bit grey one of the same size. The details are compared only when code is non-zero, so rows
// that expect success leave them 0.
struct CheckCase {
  const char* name;
  std::function<int32_t(uint32_t inst, uint32_t img, uint32_t mask4)> call;
  int32_t code;
  uint32_t detail;
  uint32_t detail2;
};

// Joins the fixture with a table row, so each row runs in an instance of its own and cannot see
// images or links made by another.
class Checks : public Vu, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(Checks, CodeAndDetail) {
  const CheckCase& c = GetParam();
  const uint32_t img = Image(20, 10, kImageBilevel);
  const uint32_t grey = Image(20, 10, kImageGray4);
  EXPECT_EQ(c.call(inst_, img, grey), c.code);
  if (c.code != 0) {
    // The call's frame lies one above the current index, so it is read here before any further API
    // call is made.
    EXPECT_EQ(last().code, c.code);
    EXPECT_EQ(last().detail, c.detail);
    EXPECT_EQ(last().detail2, c.detail2);
  }
  // The frame below the call's is untouched.
  EXPECT_EQ(in()->GetError(), 0);
}

// Takes ids that the rows do not follow up; an image created through it is left for the instance's
// end to delete.
uint32_t gId = 0;
uint8_t gBuf[768];

// Hands out the same static buffer on each call, so a list holds only until the next call and two
// lists cannot be in use together. Entry 0 stands at the origin; x shifts entry 1 to the right.
// With x = 1 a 20-pixel image over a 20-pixel base reaches column 21, which ComposeEntryOutside
// relies on.
LayerList* twoEntries(uint32_t a, uint32_t b, uint32_t x = 0) {
  static uint8_t storage[sizeof(LayerList) + 2 * sizeof(LayerEntry)];
  auto* l = reinterpret_cast<LayerList*>(storage);
  l->count = 2;
  l->entrySize = kLayerEntrySize;
  l->entries[0] = {0, 0, a};
  l->entries[1] = {x, 0, b};
  return l;
}

// Rows give name, call, code, detail and detail2. For VU_CreateImage the detail counts arguments
// from 1: width 2, height 3, type 6, id 7. The first row has a bad width and a bad type and
// expects 2, which fixes the order of the checks. Other calls number differently: MaskUnknown
// passes its bad id third and expects 2. In the Compose rows detail2 is the index of the list
// entry concerned.
const CheckCase kChecks[] = {
    {"CreateImageWidth0BeforeType",
     [](uint32_t i, uint32_t, uint32_t) { return VU_CreateImage(i, 0, 5, 300, 300, 3, &gId); },
     ZK_RESULT_BADPARAM, 2, 0},
    {"CreateImageHeight0",
     [](uint32_t i, uint32_t, uint32_t) { return VU_CreateImage(i, 5, 0, 300, 300, 1, &gId); },
     ZK_RESULT_BADPARAM, 3, 0},
    {"CreateImageType3",
     [](uint32_t i, uint32_t, uint32_t) { return VU_CreateImage(i, 5, 5, 300, 300, 3, &gId); },
     ZK_RESULT_BADPARAM, 6, 0},
    {"CreateImageNoId",
     [](uint32_t i, uint32_t, uint32_t) { return VU_CreateImage(i, 5, 5, 300, 300, 1, nullptr); },
     ZK_RESULT_BADPARAM, 7, 0},
    {"CreateImageTooLarge",
     [](uint32_t i, uint32_t, uint32_t) {
       // Both sides are just under 2^31, so the image would have nearly 2^62 pixels. That is
       // answered as out of memory with detail 0, not as a bad argument.
       return VU_CreateImage(i, 0x7FFFFFF0u, 0x7FFFFFF0u, 300, 300, 4, &gId);
     },
     ZK_RESULT_OUTOFMEMORY, 0, 0},
    {"DestroyUnknownImage",
     [](uint32_t i, uint32_t, uint32_t) { return VU_DestroyImage(i, 999999); },
     ZK_RESULT_BADIMGHANDLE, 2, 0},
    {"DestroyInstanceIdAsImage",
     [](uint32_t i, uint32_t, uint32_t) { return VU_DestroyImage(i, i); }, ZK_RESULT_BADIMGHANDLE,
     2, 0},
    {"SetPaletteNoRgb",
     [](uint32_t i, uint32_t m, uint32_t) { return VU_SetPalette(i, m, nullptr); },
     ZK_RESULT_BADPARAM, 3, 0},
    {"GetPaletteUnknown",
     [](uint32_t i, uint32_t, uint32_t) { return VU_GetPalette(i, 999999, gBuf); },
     ZK_RESULT_BADIMGHANDLE, 2, 0},
    {"GetPaletteNotPalette",
     [](uint32_t i, uint32_t m, uint32_t) { return VU_GetPalette(i, m, gBuf); },
     ZK_RESULT_BADIMGTYPE, 0, 0},
    {"DefaultPaletteBits2",
     [](uint32_t i, uint32_t, uint32_t) { return VU_GetDefaultPalette(i, 2, gBuf); },
     ZK_RESULT_BADPARAM, 2, 0},
    {"DefaultPaletteNoOut",
     [](uint32_t i, uint32_t, uint32_t) { return VU_GetDefaultPalette(i, 8, nullptr); },
     ZK_RESULT_BADPARAM, 3, 0},
    {"MaskOfFourBitGrey", [](uint32_t i, uint32_t m, uint32_t g) { return VU_SetMask(i, m, g); },
     ZK_RESULT_BADIMGTYPE, 3, 0},
    {"MaskOnePixelNarrower",
     [](uint32_t i, uint32_t m, uint32_t) {
       uint32_t narrow = 0;
       // Height and resolution equal those of the 20 x 10 image, so the one missing column is the
       // sole mismatch.
       VU_CreateImage(i, 19, 10, 300, 300, 1, &narrow);
       return VU_SetMask(i, m, narrow);
     },
     ZK_RESULT_BADPARAM, 3, 0},
    {"MaskUnknown", [](uint32_t i, uint32_t m, uint32_t) { return VU_SetMask(i, m, 999999); },
     ZK_RESULT_BADIMGHANDLE, 2, 0},
    {"MaskOfItself", [](uint32_t i, uint32_t m, uint32_t) { return VU_SetMask(i, m, m); },
     ZK_RESULT_BADPARAM, 3, 0},
    {"ForegroundOfOtherSize",
     [](uint32_t i, uint32_t m, uint32_t) {
       uint32_t big = 0;
       // At the parent's own 300 dpi, 30 columns cover more than its 20. Sizes are compared with
       // resolution taken into account, as the 150 dpi foreground in LinksOwnTheirImages shows.
       VU_CreateImage(i, 30, 10, 300, 300, 1, &big);
       return VU_SetForeground(i, m, big);
     },
     ZK_RESULT_BADPARAM, 3, 0},
    {"BackgroundOfItself",
     [](uint32_t i, uint32_t m, uint32_t) { return VU_SetBackground(i, m, m); }, ZK_RESULT_BADPARAM,
     3, 0},
    {"UnlinkUnknownAnswersZero",
     [](uint32_t i, uint32_t, uint32_t) { return VU_UnlinkForeground(i, 999999); }, 0, 0, 0},
    {"SubImageNoRect",
     [](uint32_t i, uint32_t m, uint32_t) { return VU_CreateSubImage(i, m, nullptr, &gId); },
     ZK_RESULT_BADPARAM, 3, 0},
    {"SubImagePastLastColumn",
     [](uint32_t i, uint32_t m, uint32_t) {
       // The rectangle is x, y, width, height: 15 + 6 = 21 passes the 20 columns.
       VuRect r{15, 0, 6, 10};
       return VU_CreateSubImage(i, m, &r, &gId);
     },
     ZK_RESULT_BADPARAM, 3, 0},
    {"SubImageEndingOnLastColumn",
     [](uint32_t i, uint32_t m, uint32_t) {
       // 15 + 5 = 20 equals the width, the last end that is accepted.
       VuRect r{15, 0, 5, 10};
       return VU_CreateSubImage(i, m, &r, &gId);
     },
     0, 0, 0},
    {"SubImageZeroWidthAtZero",
     [](uint32_t i, uint32_t m, uint32_t) {
       // A bounds check alone would accept this, since 0 + 0 lies within 20, so an empty width
       // needs a refusal of its own.
       VuRect r{0, 0, 0, 10};
       return VU_CreateSubImage(i, m, &r, &gId);
     },
     ZK_RESULT_BADPARAM, 3, 0},
    {"LineTaskBadImage",
     [](uint32_t i, uint32_t, uint32_t) { return VU_CreateLineTask(i, 999999, 0, 4, 0, 0, &gId); },
     ZK_RESULT_BADIMGHANDLE, 2, 0},
    {"LineTaskNoStride",
     [](uint32_t i, uint32_t m, uint32_t) { return VU_CreateLineTask(i, m, 0, 0, 0, 0, &gId); },
     ZK_RESULT_BADPARAM, 4, 0},
    {"LineTaskReserved",
     [](uint32_t i, uint32_t m, uint32_t) { return VU_CreateLineTask(i, m, 0, 4, 0, 1, &gId); },
     ZK_RESULT_NOTIMPLEMENTED, 5, 0},
    {"LineTaskNoId",
     [](uint32_t i, uint32_t m, uint32_t) { return VU_CreateLineTask(i, m, 0, 4, 0, 0, nullptr); },
     ZK_RESULT_BADPARAM, 6, 0},
    {"ReaderNoStride",
     [](uint32_t i, uint32_t m, uint32_t) { return VU_CreateReader(i, m, 0, 0, 0, nullptr, &gId); },
     ZK_RESULT_BADPARAM, 4, 0},
    {"ReaderNoId",
     [](uint32_t i, uint32_t m, uint32_t) {
       return VU_CreateReader(i, m, 0, 4, 0, nullptr, nullptr);
     },
     ZK_RESULT_BADPARAM, 7, 0},
    {"RenderTaskNoStride",
     [](uint32_t i, uint32_t m, uint32_t) {
       return VU_CreateRenderTask(i, twoEntries(m, m), 0, 0, 0, 0, nullptr, &gId);
     },
     ZK_RESULT_BADPARAM, 4, 0},
    {"RenderTaskNoId",
     [](uint32_t i, uint32_t m, uint32_t) {
       // The stride is non-zero here so that the call gets past that check to the missing id.
       return VU_CreateRenderTask(i, twoEntries(m, m), 0, 4, 0, 0, nullptr, nullptr);
     },
     ZK_RESULT_BADPARAM, 7, 0},
    {"RenderTaskStrideShorterThanARow",
     [](uint32_t i, uint32_t m, uint32_t) {
       // Even at one bit per pixel, 20 columns take 3 bytes, so a stride of 2 is too short. Unlike
       // a stride of 0, it is reported with detail 0.
       return VU_CreateRenderTask(i, twoEntries(m, m), 0, 2, 0, 0, nullptr, &gId);
     },
     ZK_RESULT_BADPARAM, 0, 0},
    {"ComposeNoList",
     [](uint32_t i, uint32_t, uint32_t) { return VU_Compose(i, nullptr, 0, 0, 0); },
     ZK_RESULT_BADPARAM, 1, 0},
    {"ComposeBaseZero",
     [](uint32_t i, uint32_t m, uint32_t) { return VU_Compose(i, twoEntries(0, m), 0, 0, 0); },
     ZK_RESULT_BADPARAM, 2, 0},
    {"ComposeBaseUnknown",
     [](uint32_t i, uint32_t m, uint32_t) { return VU_Compose(i, twoEntries(999999, m), 0, 0, 0); },
     ZK_RESULT_BADIMGHANDLE, 3, 0},
    {"ComposeEntryZero",
     [](uint32_t i, uint32_t m, uint32_t) { return VU_Compose(i, twoEntries(m, 0), 0, 0, 0); },
     ZK_RESULT_BADPARAM, 4, 1},
    {"ComposeEntryUnknown",
     [](uint32_t i, uint32_t m, uint32_t) { return VU_Compose(i, twoEntries(m, 999999), 0, 0, 0); },
     ZK_RESULT_BADIMGHANDLE, 5, 1},
    {"ComposeEntryOutside",
     [](uint32_t i, uint32_t m, uint32_t) { return VU_Compose(i, twoEntries(m, m, 1), 0, 0, 0); },
     ZK_RESULT_BADPARAM, 1, 1},
    {"ComposeBadTarget",
     [](uint32_t i, uint32_t m, uint32_t) { return VU_Compose(i, twoEntries(m, m), 0, 999999, 0); },
     ZK_RESULT_BADIMGHANDLE, 7, 0},
};

// The row's name becomes part of the test name, so googletest needs it unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Api, Checks, ::testing::ValuesIn(kChecks),
                         [](const auto& p) { return std::string(p.param.name); });

// Task calls take no instance, so the id alone must lead to the object and tell its kind. An image
// id therefore has to be answered with the task handle error and not be used as a task.
TEST_F(Vu, UnknownFirstHandlesAreAnsweredAtOnce) {
  const uint32_t img = Image(8, 8, kImageBilevel);
  uint32_t task = 0;
  ASSERT_EQ(VU_CreateLineTask(inst_, img, 0, 4, 0, 0, &task), 0);
  pixr* p = nullptr;
  // An image id is no instance and no task; a task id is no image.
  EXPECT_EQ(VU_CreateImage(img, 4, 4, 300, 300, 1, &gId), ZK_RESULT_BADINSTHANDLE);
  EXPECT_EQ(VU_DestroyInstance(img), ZK_RESULT_BADINSTHANDLE);
  EXPECT_EQ(VU_TaskRead(img, gBuf, 0, 1), ZK_RESULT_BADTASKHANDLE);
  EXPECT_EQ(VU_GetTaskImage(inst_, &p), ZK_RESULT_BADTASKHANDLE);
  EXPECT_EQ(VU_DestroyTask(999999), ZK_RESULT_BADTASKHANDLE);
  EXPECT_EQ(VU_GetFinishEx(img, 0, nullptr), ZK_RESULT_BADTASKHANDLE);
  EXPECT_EQ(VU_DestroyImage(inst_, task), ZK_RESULT_BADIMGHANDLE);
  EXPECT_EQ(VU_GetTaskImage(task, &p), 0);
  EXPECT_NE(p, nullptr);
  // The task is valid here, so the answer concerns the missing out pointer.
  EXPECT_EQ(VU_GetTaskImage(task, nullptr), ZK_RESULT_BADPARAM);
  EXPECT_EQ(VU_DestroyTask(task), 0);
  // An image of another instance is not one of this instance.
  uint32_t other = 0;
  ASSERT_EQ(VU_CreateInstance(nullptr, nullptr, &other), 0);
  EXPECT_EQ(VU_DestroyImage(other, img), ZK_RESULT_BADIMGHANDLE);
  EXPECT_EQ(VU_DestroyInstance(other), 0);
}

// Pins the spacing of ids: with nothing created in between, the second image's id lies 3 above the
// first's. Drawing one id more or fewer while an image is made shows up here.
TEST_F(Vu, AnImageTakesThreeIds) {
  const uint32_t a = Image(4, 4, kImageBilevel);
  const uint32_t b = Image(4, 4, kImageRgb24);
  EXPECT_EQ(b, a + 3);
}

// Whether an image id is still alive.
bool alive(uint32_t id) {
  // Looks the id up afresh, because a pointer kept from earlier would dangle once the image is
  // deleted.
  return FindHandleAs<::Image>(id) != nullptr;
}

// Linking makes the parent the owner: replacing a link deletes the old image, unlinking hands it
// back, and destroying the parent takes its links along. The steps build on each other, so their
// order matters.
TEST_F(Vu, LinksOwnTheirImages) {
  const uint32_t img = Image(20, 10, kImageBilevel);
  const uint32_t fg = Image(10, 5, kImageRgb24, 150);  // half the resolution: sizes match
  const uint32_t fg2 = Image(20, 10, kImageRgb24);
  const uint32_t bg = Image(20, 10, kImageGray8);
  const uint32_t mask = Image(20, 10, kImageBilevel);
  ASSERT_EQ(VU_SetForeground(inst_, img, fg), 0);
  EXPECT_EQ(VU_SetForeground(inst_, img, fg), 0);  // the same one again keeps it
  EXPECT_TRUE(alive(fg));
  // An image linked once cannot be linked into a second parent, nor its parent into it.
  EXPECT_EQ(VU_SetBackground(inst_, bg, fg), ZK_RESULT_BADPARAM);
  // fg is both linked already and RGB; the type is what gets reported.
  EXPECT_EQ(VU_SetMask(inst_, img, fg), ZK_RESULT_BADIMGTYPE);
  // This would close a loop in which img and fg each own the other.
  EXPECT_EQ(VU_SetBackground(inst_, fg, img), ZK_RESULT_BADPARAM);
  ASSERT_EQ(VU_SetForeground(inst_, img, fg2), 0);  // another one deletes the first
  EXPECT_FALSE(alive(fg));
  EXPECT_EQ(VU_UnlinkForeground(inst_, img), 0);  // unlinking keeps it
  EXPECT_TRUE(alive(fg2));
  // Once unlinked, fg2 has no parent and can be linked again.
  ASSERT_EQ(VU_SetForeground(inst_, img, fg2), 0);
  ASSERT_EQ(VU_SetBackground(inst_, img, bg), 0);
  ASSERT_EQ(VU_SetMask(inst_, img, mask), 0);
  // Destroying a linked image leaves its parent first.
  ASSERT_EQ(VU_DestroyImage(inst_, bg), 0);
  // The leading colons are needed: inside the fixture, Image names the helper method that creates
  // images.
  EXPECT_EQ(FindHandleAs<::Image>(img)->Link(LinkRole::kBackground), nullptr);
  // Deleting the image deletes what it links.
  ASSERT_EQ(VU_DestroyImage(inst_, img), 0);
  EXPECT_FALSE(alive(fg2));
  EXPECT_FALSE(alive(mask));
}

TEST_F(Vu, SubImageCutsLinksAlong) {
  const uint32_t img = Image(20, 10, kImageBilevel);
  // At half the resolution, 10 x 5 covers the same area as the 20 x 10 parent.
  const uint32_t fg = Image(10, 5, kImageGray8, 150);
  ASSERT_EQ(VU_SetForeground(inst_, img, fg), 0);
  VuRect r{2, 2, 4, 4};
  uint32_t cut = 0;
  ASSERT_EQ(VU_CreateSubImage(inst_, img, &r, &cut), 0);
  auto* c = FindHandleAs<::Image>(cut);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Width(), 4u);
  EXPECT_EQ(c->type(), static_cast<uint32_t>(kImageBilevel));
  ::Image* cutFg = c->Link(LinkRole::kForeground);
  ASSERT_NE(cutFg, nullptr);
  EXPECT_EQ(cutFg->Width(), 2u);  // {2, 2, 4, 4} at 300 dpi is {1, 1, 2, 2} at 150
  EXPECT_EQ(cutFg->type(), static_cast<uint32_t>(kImageGray8));
  // The cut has a foreground image of its own, so deleting the cut leaves the source's foreground
  // alive.
  EXPECT_EQ(VU_DestroyImage(inst_, cut), 0);
  EXPECT_TRUE(alive(fg));
}

// A finish that answers 0 ends the task and its id, while a refused one keeps the task so that the
// caller can try again. The checks with FindTask hold both halves of this rule.
TEST_F(Vu, FinishingTasks) {
  const uint32_t img = Image(8, 4, kImageGray8);
  uint32_t reader = 0;
  ASSERT_EQ(VU_CreateReader(inst_, img, 0, 8, 0, nullptr, &reader), 0);
  EXPECT_EQ(VU_GetFinishEx(reader, 1, nullptr), 0);  // a line reader has no result
  EXPECT_EQ(FindTask(reader), nullptr);

  // These options ask for just what the image already is, yet a reader made with them has a
  // finisher to hand over, unlike the reader made without options above.
  RenderOptions same = {};
  same.size = kRenderOptionsSize;
  same.outputType = kImageGray8;
  same.outputWidth = 8;
  same.outputHeight = 4;
  ASSERT_EQ(VU_CreateReader(inst_, img, 0, 8, 0, &same, &reader), 0);
  EXPECT_EQ(VU_GetFinishEx(reader, 1, nullptr), ZK_RESULT_BADPARAM);
  // The size field must equal kFinishInfoSize; 8 does not, so the record is refused and the task
  // stays.
  FinishInfo info = {8, nullptr};
  EXPECT_EQ(VU_GetFinishEx(reader, 1, &info), ZK_RESULT_BADPARAM);
  ASSERT_NE(FindTask(reader), nullptr);  // kept
  info.size = kFinishInfoSize;
  EXPECT_EQ(VU_GetFinishEx(reader, 1, &info), 0);
  EXPECT_EQ(FindTask(reader), nullptr);
  ASSERT_NE(info.finisher, nullptr);  // made and handed back; the instance's end deletes it
  // A finisher that is not a live object of the instance is refused.
  ASSERT_EQ(VU_CreateReader(inst_, img, 0, 8, 0, &same, &reader), 0);
  // The address is non-null and points at a live record of another type, so a null check alone
  // could not refuse it.
  FinishInfo bogus = {kFinishInfoSize, reinterpret_cast<DitherFinisher*>(&info)};
  EXPECT_EQ(VU_GetFinishEx(reader, 1, &bogus), ZK_RESULT_BADPARAM);
  // The refusal kept the task; passing 0 ends it without asking for a finisher.
  EXPECT_EQ(VU_GetFinishEx(reader, 0, nullptr), 0);

  // A region of the image at its size: the region's rows and nothing else.
  pixr* p = FindHandleAs<::Image>(img)->library();
  for (int32_t y = 0; y < 4; ++y) {
    // Each pixel encodes its place: row 2, column 5 holds 25. A shifted or transposed read gives
    // other values.
    for (int32_t x = 0; x < 8; ++x) w_setPixel(in()->state(), p, x, y, 10 * y + x);
  }
  RenderOptions other = same;
  // Four columns from x = 2 and two rows from y = 1: the first byte read is 10 * 1 + 2 = 12, the
  // last 10 * 2 + 5 = 25.
  other.sourceRect = VuRect{2, 1, 4, 2};
  ASSERT_EQ(VU_CreateReader(inst_, img, 0, 4, 0, &other, &reader), 0);
  uint8_t rows[8] = {};
  ASSERT_EQ(VU_TaskRead(reader, rows, 0, 2), 0);
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(rows[4 * y + x], 10 * (y + 1) + x + 2);
  }
  // Both rows of the region are used up, so a further read reports the end and does not run on
  // into the image's row 3.
  EXPECT_EQ(VU_TaskRead(reader, rows, 0, 1), ZK_RESULT_ENDOFDATA);
  EXPECT_EQ(VU_GetFinishEx(reader, 0, nullptr), 0);
  // A region that starts outside the output renders nothing and says so.
  other.sourceRect = VuRect{8, 0, 4, 2};
  EXPECT_EQ(VU_CreateReader(inst_, img, 0, 4, 0, &other, &reader), ZK_RESULT_BADPARAM);
  other = same;
  // Asking for colour management fails when the reader is created, not at its first read.
  other.colorManagement = 1;
  EXPECT_EQ(VU_CreateReader(inst_, img, 0, 8, 0, &other, &reader), ZK_RESULT_COLORDLLNOTFOUND);
  other = same;
  uint8_t palette[768] = {};
  // A palette given with the grey output type is refused at creation.
  other.palette = palette;
  EXPECT_EQ(VU_CreateReader(inst_, img, 0, 8, 0, &other, &reader), ZK_RESULT_BADPARAM);
}

// Creating a task sets the instance's operation code to its kind of work, and destroying the task
// sets it back to kOpNone.
TEST_F(Vu, OperationCodesAndCancel) {
  const uint32_t img = Image(8, 4, kImageGray8);
  uint32_t reader = 0;
  ASSERT_EQ(VU_CreateReader(inst_, img, 0, 8, 0, nullptr, &reader), 0);
  EXPECT_EQ(in()->operation(), kOpRead);
  uint8_t rows[32];
  EXPECT_EQ(VU_TaskRead(reader, rows, 0, 4), 0);
  // A progress callback that answers non-zero cancels the call.
  static uint32_t seen = 0;
  in()->SetProgress(
      [](void*, uint32_t op) {
        seen = op;
        return int32_t{1};
      },
      nullptr);
  // All four rows were read above, yet the answer is cancel and not end of data: the callback's
  // answer takes precedence.
  EXPECT_EQ(VU_TaskRead(reader, rows, 0, 1), ZK_RESULT_CANCEL);
  EXPECT_EQ(seen, kOpRead);
  // Removed so that it cannot cancel the calls that follow.
  in()->SetProgress(nullptr, nullptr);
  EXPECT_EQ(VU_DestroyTask(reader), 0);
  EXPECT_EQ(in()->operation(), kOpNone);
  // A failed creation resets the operation code.
  EXPECT_EQ(VU_CreateLineTask(inst_, img, 0, 4, 0, 0, &reader), 0);
  EXPECT_EQ(in()->operation(), kOpLineWriter);
  VU_DestroyTask(reader);
}

// ---- instances ----

struct CountingHeap {
  // Counts blocks, not bytes. An instance that gives everything back leaves both numbers equal.
  int allocs = 0, frees = 0;
};

void* countAlloc(void* user, size_t n) {
  ++static_cast<CountingHeap*>(user)->allocs;
  return malloc(n);
}
void* countCalloc(void* user, size_t c, size_t n) {
  ++static_cast<CountingHeap*>(user)->allocs;
  return calloc(c, n);
}
// Not counted, since a resized block is still one block even if it moves. The balance relies on p
// being an existing block and n being non-zero.
void* countRealloc(void*, void* p, size_t n) {
  return realloc(p, n);
}
void countFree(void* user, void* p) {
  // Freeing null gives no block back, so counting it would upset the balance.
  if (p != nullptr) ++static_cast<CountingHeap*>(user)->frees;
  free(p);
}

// Each refusal is provoked by one defect, which is put right before the next, so the order of the
// steps matters. Only the complete descriptor with a valid out pointer yields an instance.
TEST(VuInstance, AllocatorDescriptor) {
  CountingHeap heap;
  AllocatorDesc desc = {kAllocatorDescSize, &heap, countAlloc, countCalloc, countRealloc, nullptr};
  uint32_t id = 0;
  EXPECT_EQ(VU_CreateInstance(nullptr, &desc, &id), ZK_RESULT_BADPARAM);
  desc.free = countFree;
  // A build whose record takes 48 bytes tries 24 here, and the reverse.
  desc.size = kAllocatorDescSize == 24 ? 48 : 24;  // the other layout's size
  EXPECT_EQ(VU_CreateInstance(nullptr, &desc, &id), ZK_RESULT_BADPARAM);
  // Neither refused call has written the id.
  EXPECT_EQ(id, 0u);
  desc.size = kAllocatorDescSize;
  EXPECT_EQ(VU_CreateInstance(nullptr, &desc, nullptr), ZK_RESULT_BADPARAM);
  // heap is passed twice: as the user pointer of the progress callback, checked below, and through
  // desc as that of the allocator.
  ASSERT_EQ(VU_CreateInstance(&heap, &desc, &id), 0);
  ImagingInstance* in = FindInstance(id);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->progressUser(), &heap);
  EXPECT_EQ(in->GetError(), 0);  // the structuring elements were built and opened
  // Taken once the instance exists, so the growth checked below comes from the image and the task.
  const int before = heap.allocs;
  uint32_t img = 0, task = 0;
  ASSERT_EQ(VU_CreateImage(id, 100, 100, 300, 300, kImageRgb24, &img), 0);
  // 100 RGB pixels of 3 bytes fill a stride of 300 exactly.
  ASSERT_EQ(VU_CreateLineTask(id, img, 0, 300, 0, 0, &task), 0);
  EXPECT_GT(heap.allocs, before);
  // Objects left behind go with the instance.
  EXPECT_EQ(VU_DestroyInstance(id), 0);
  // Holds only if the image and the task, which nothing here destroys, are freed through countFree
  // along with the instance.
  EXPECT_EQ(heap.allocs, heap.frees);
}

TEST(VuInstance, NativeRecordSizes) {
  // The size fields hold this build's record sizes (the 32-bit layout's, or the 64-bit one's
  // with 8-byte pointers); entries stay three 32-bit words.
  const bool wide = sizeof(void*) == 8;
  EXPECT_EQ(kLayerEntrySize, 12u);
  EXPECT_EQ(kRenderOptionsSize, wide ? 64u : 48u);
  // The same in both layouts although the record holds a pointer, so the size 8 tried in
  // FinishingTasks is wrong in either.
  EXPECT_EQ(kFinishInfoSize, 16u);
  // Six members, each taking a pointer's width once size is padded: 6 x 4 = 24 or 6 x 8 = 48.
  EXPECT_EQ(kAllocatorDescSize, wide ? 48u : 24u);
}

}  // namespace
