// Image objects: default palettes, grey ramps and grey-to-index tables, stored palettes, row
// sizes, resolution matching and fitting, resolution changes along links, derived types, image
// lists as arrays of library images.

#include "reader/images/image.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imagelib/pixr.h"
#include "reader/api/vu_api.h"

namespace {

// Fixture that gives a test its own instance and keeps both its handle and the object found behind
// it. Make creates an image through the public call and then looks the object up by handle, so a
// test can reach methods the handle interface does not show. The tests never delete an image they
// got from Make; they leave it to the instance that TearDown destroys.
class Images : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here ends SetUp before the lookup, and the test body is then skipped, so no
    // test runs with a null in_.
    ASSERT_EQ(VU_CreateInstance(nullptr, nullptr, &inst_), 0);
    in_ = FindInstance(inst_);
  }
  void TearDown() override { VU_DestroyInstance(inst_); }
  // A ydpi of 0 stands for the same resolution in both directions. The check is EXPECT because
  // ASSERT cannot be used in a function that returns a value; after a failed creation the lookup
  // runs on handle 0.
  Image* Make(uint32_t w, uint32_t h, uint32_t type, uint32_t dpi = 300, uint32_t ydpi = 0) {
    uint32_t id = 0;
    EXPECT_EQ(VU_CreateImage(inst_, w, h, dpi, ydpi ? ydpi : dpi, type, &id), 0);
    return FindHandleAs<Image>(id);
  }
  uint32_t inst_ = 0;
  ImagingInstance* in_ = nullptr;
};

TEST(Palettes, DefaultPaletteOf256Colours) {
  uint8_t p[768];
  // 0x5A is none of the values expected below, so an entry left unwritten shows up.
  memset(p, 0x5A, sizeof p);
  ASSERT_EQ(BuildDefaultPalette(8, p), 0);
  auto entry = [&](int i) { return std::vector<int>{p[3 * i], p[3 * i + 1], p[3 * i + 2]}; };
  EXPECT_EQ(entry(0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(entry(1), (std::vector<int>{0, 0, 51}));
  // The first 216 entries are a 6 x 6 x 6 cube in steps of 51, blue running fastest. Levels 2, 3
  // and 4 give index 94 and the colour 102, 153, 204.
  EXPECT_EQ(entry(36 * 2 + 6 * 3 + 4), (std::vector<int>{102, 153, 204}));
  EXPECT_EQ(entry(215), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(entry(216), (std::vector<int>{0, 0, 0}));
  // From 216 on come greys in steps of 8: entry i holds 8 x (i - 216), so 247 holds 8 x 31 = 248.
  // Black is therefore found at both 0 and 216.
  EXPECT_EQ(entry(217), (std::vector<int>{8, 8, 8}));
  EXPECT_EQ(entry(247), (std::vector<int>{248, 248, 248}));
  for (int i = 248; i < 256; ++i) EXPECT_EQ(entry(i), (std::vector<int>{255, 255, 255})) << i;
  // Any other bits build the 256-colour palette too.
  uint8_t q[768];
  BuildDefaultPalette(5, q);
  EXPECT_EQ(memcmp(p, q, 768), 0);
}

TEST(Palettes, SixteenColoursWriteExactly48Bytes) {
  uint8_t p[64];
  memset(p, 0x5A, sizeof p);
  ASSERT_EQ(BuildDefaultPalette(4, p), 0);
  // The lighter grey, 192, sits at entry 7 and the darker, 128, at entry 8. The order is not by
  // brightness, and the 4-bit grey table tested further down depends on that.
  EXPECT_EQ(p[3 * 7], 192);
  EXPECT_EQ(p[3 * 7 + 2], 192);
  EXPECT_EQ(p[3 * 8], 128);
  EXPECT_EQ(p[3 * 9], 255);
  EXPECT_EQ(p[3 * 9 + 1], 0);
  EXPECT_EQ(p[45], 255);
  EXPECT_EQ(p[47], 255);
  EXPECT_EQ(p[48], 0x5A);  // nothing beyond the 16 entries
}

TEST(Palettes, GreyRamps) {
  uint8_t g4[48], g8[768];
  BuildGreyRamp(4, g4);
  // The loop stops at 14, which holds 224: the last entry is 255 and not 16 x 15 = 240, so that
  // the ramp ends in full white.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(g4[3 * i], 16 * i) << i;
  EXPECT_EQ(g4[45], 255);
  EXPECT_EQ(g4[46], 255);
  BuildGreyRamp(8, g8);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(g8[3 * i + 1], i) << i;
}

TEST(Palettes, IsDefaultPalette) {
  uint8_t p[768];
  BuildDefaultPalette(8, p);
  // A null palette counts as the default one.
  EXPECT_EQ(IsDefaultPalette(kImagePalette8, nullptr), 1);
  EXPECT_EQ(IsDefaultPalette(kImagePalette8, p), 1);
  EXPECT_EQ(IsDefaultPalette(kImagePalette4, p), 0);  // the 16-colour set differs
  // Byte 767 is the blue of the last entry and was 255, so this change is noticed only if the
  // comparison runs to the very end.
  p[767] = 0;
  EXPECT_EQ(IsDefaultPalette(kImagePalette8, p), 0);
  // A type without a palette never reads the caller's bytes.
  EXPECT_EQ(IsDefaultPalette(kImageRgb24, p), 0);
}

TEST_F(Images, StoredAndDefaultPalettes) {
  Image* pal = Make(4, 4, kImagePalette8);
  uint8_t def[768], got[768], mine[768];
  BuildDefaultPalette(8, def);
  ASSERT_EQ(pal->GetPalette(got), 0);
  EXPECT_EQ(memcmp(got, def, 768), 0);
  // The cast wraps at 256, which gives the run 0 to 255 three times. It differs from the default
  // palette from byte 1 on.
  for (int i = 0; i < 768; ++i) mine[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(pal->SetPalette(mine), 0);
  ASSERT_EQ(pal->GetPalette(got), 0);
  EXPECT_EQ(memcmp(got, mine, 768), 0);
  // Null drops the stored palette, and the next read falls back to the default colours.
  ASSERT_EQ(pal->SetPalette(nullptr), 0);
  ASSERT_EQ(pal->GetPalette(got), 0);
  EXPECT_EQ(memcmp(got, def, 768), 0);
  // 16 entries for the 4-bit palette type.
  Image* pal4 = Make(4, 4, kImagePalette4);
  uint8_t four[48];
  // The caller's array is longer than this type needs: 16 entries of 3 bytes make 48, and the
  // first 48 bytes are what comes back. The receiving array has no room for more.
  ASSERT_EQ(pal4->SetPalette(mine), 0);
  ASSERT_EQ(pal4->GetPalette(four), 0);
  EXPECT_EQ(memcmp(four, mine, 48), 0);
  // A non-palette image has no palette to give.
  Image* grey = Make(4, 4, kImageGray8);
  // Setting a palette on a grey image succeeds but stores nothing; it is the read further down
  // that reports the wrong type.
  EXPECT_EQ(grey->SetPalette(mine), 0);
  EXPECT_EQ(grey->palette(), nullptr);
  {
    ErrorScope scope(in_);
    in_->ClearError();
    EXPECT_EQ(grey->GetPalette(got), ZK_RESULT_BADIMGTYPE);
  }
}

TEST_F(Images, GreyIndexTables) {
  Image* im = Make(4, 4, kImageGray8);
  uint8_t t8[256], t4[16];
  ASSERT_EQ(im->GetGreyIndexTable(t8, 8), 0);
  // Below 248 a grey g maps to 216 + g / 8 in the default palette's grey entries: 8 gives 217, and
  // 240 to 247 give 246. From 248 on the answer is 215, the white that ends the colour cube.
  EXPECT_EQ(t8[0], 216);
  EXPECT_EQ(t8[8], 217);
  EXPECT_EQ(t8[240], 246);
  EXPECT_EQ(t8[247], 246);
  EXPECT_EQ(t8[248], 215);
  EXPECT_EQ(t8[255], 215);
  ASSERT_EQ(im->GetGreyIndexTable(t4, 4), 0);
  // Four grey levels share one entry. Levels 4 to 7 go to entry 8 (128) and 8 to 11 to entry 7
  // (192), because the 16-colour set has its two greys in that order.
  const uint8_t expected4[16] = {0, 0, 0, 0, 8, 8, 8, 8, 7, 7, 7, 7, 15, 15, 15, 15};
  EXPECT_EQ(memcmp(t4, expected4, 16), 0);
  ErrorScope scope(in_);
  in_->ClearError();
  // Here a depth of 5 is an error, whereas BuildDefaultPalette takes it as a request for 256
  // colours.
  EXPECT_EQ(im->GetGreyIndexTable(t4, 5), ZK_RESULT_INTERNALERROR);
}

// 90 degrees given in thousandths: a quarter of 32768; the words go a0 a1 a2 a3 a6 a7 a4 a5.
TEST(ParameterRecords, AngleWordAndTheEightWordsInTheirOrder) {
  ParameterRecord r{};
  EXPECT_EQ(FillParameterRecord(10, 11, 12, 13, 14, 15, 16, 17, &r, 90000), ZK_RESULT_OK);
  EXPECT_DOUBLE_EQ(r.turn, 8192.0);
  EXPECT_EQ(r.word, 100u);
  const uint32_t want[8] = {10, 11, 12, 13, 16, 17, 14, 15};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r.words[i], want[i]) << i;
  // A negative angle keeps its sign: -45 degrees is an eighth of 32768, and it is not wrapped
  // round to 28672.
  EXPECT_EQ(FillParameterRecord(0, 0, 0, 0, 0, 0, 0, 0, &r, -45000), ZK_RESULT_OK);
  EXPECT_DOUBLE_EQ(r.turn, -4096.0);
}

TEST(ImageSizes, AlignedRowBytesAndTypeBits) {
  // Bits are rounded up to bytes, then bytes to the alignment. 3 x 24 bits are 9 bytes, hence 12;
  // 33 bits are 5 bytes, hence 8; 333 x 24 bits are 999 bytes, hence 1000. An alignment of 0 gives
  // 0.
  EXPECT_EQ(AlignedRowBytes(3, 24, 4), 12u);
  EXPECT_EQ(AlignedRowBytes(33, 1, 4), 8u);
  EXPECT_EQ(AlignedRowBytes(333, 24, 4), 1000u);
  EXPECT_EQ(AlignedRowBytes(7, 4, 1), 4u);
  EXPECT_EQ(AlignedRowBytes(7, 4, 0), 0u);
  // The valid types are single bits. The combined value 3, the value 0 and the unlisted 64 have no
  // depth and give 0.
  const uint32_t types[] = {1, 2, 4, 8, 16, 32, 3, 0, 64};
  const uint32_t bits[] = {1, 4, 8, 4, 8, 24, 0, 0, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(ImageTypeBits(types[i]), bits[i]) << types[i];
  // Two of the types above are 8 bits deep, so the way back from depth to type has to choose, and
  // it chooses grey. A depth without a type gives 0.
  EXPECT_EQ(TypeForBits(8), static_cast<uint32_t>(kImageGray8));
  EXPECT_EQ(TypeForBits(2), 0u);
  // Resolutions are 16.16 fixed point. A fraction just under one half rounds down, and exactly one
  // half rounds up.
  EXPECT_EQ(RoundedDpi((300u << 16) + 0x7FFF), 300u);
  EXPECT_EQ(RoundedDpi((300u << 16) + 0x8000), 301u);
}

TEST_F(Images, ResolutionMatching) {
  // The resolution is finer across only, so widths are compared at a ratio of 2 and heights at 1.
  Image* fine = Make(2000, 10, kImageBilevel, 600, 300);
  for (uint32_t w : {1000u, 999u, 998u, 1001u, 997u}) {
    Image* coarse = Make(w, 10, kImageRgb24, 300);
    // The last column, 1999, falls in column 999 at 300 dpi. Widths within one of 999 match, so
    // 998 to 1000 pass, while 997 and 1001 are two away. The next check shows that the order of
    // the arguments does not matter.
    EXPECT_EQ(ImagesMatchAtResolution(fine, coarse), w >= 998 && w <= 1000 ? 1 : 0) << w;
    EXPECT_EQ(ImagesMatchAtResolution(coarse, fine), w >= 998 && w <= 1000 ? 1 : 0) << w;
  }
  // A size is compared with the other's last index: heights 10 and 12 agree, 13 does not.
  EXPECT_EQ(ImagesMatchAtResolution(fine, Make(1000, 12, kImageRgb24, 300)), 1);
  // The last row of 13 is 12, two away from the height 10; the last row of 12 is 11, just one
  // away.
  EXPECT_EQ(ImagesMatchAtResolution(fine, Make(1000, 13, kImageRgb24, 300)), 0);
}

TEST_F(Images, RectFitsAtResolution) {
  Image* base = Make(100, 100, kImageBilevel, 300);
  Image* extra = Make(10, 10, kImageBilevel, 100);
  RectObject mapped;
  EXPECT_EQ(RectFitsAtResolution(&mapped, 70, 70, base, extra), 1);
  EXPECT_EQ(mapped.x, 69u);  // 70 is in pixel 23 of the 100 dpi grid
  // Ten columns at 100 dpi are 30 at 300 dpi, here 69 to 98, inside the base's 100.
  EXPECT_EQ(mapped.width, 30u);
  // The base grows to whole pixels of the coarser grid (102 columns) but no further.
  EXPECT_EQ(RectFitsAtResolution(&mapped, 72, 0, base, extra), 1);
  // Position 75 is the start of coarse pixel 25, so the extra would reach 75 + 30 = 105, past 102.
  // In the next check 80 moves back to 78 and ends at 108, so rows obey the same limit.
  EXPECT_EQ(RectFitsAtResolution(&mapped, 75, 0, base, extra), 0);
  EXPECT_EQ(RectFitsAtResolution(&mapped, 0, 80, base, extra), 0);
}

TEST_F(Images, SetResolutionKeepsLinkedRatios) {
  Image* img = Make(20, 10, kImageBilevel, 300);
  Image* fg = Make(10, 5, kImageRgb24, 150);
  Image* mask = Make(20, 10, kImageBilevel, 300);
  img->SetLink(LinkRole::kForeground, fg);
  img->SetLink(LinkRole::kMask, mask);
  ErrorScope scope(in_);
  in_->ClearError();
  // The image goes from 300 to 600 across and to 400 down, factors of 2 and 4/3. The linked images
  // take the same factors: the foreground's 150 becomes 300 and 200, and the mask's 300 becomes
  // 400 down.
  ASSERT_EQ(img->SetResolution(600u << 16, 400u << 16), 0);
  EXPECT_EQ(img->XResolution(), 600u << 16);
  EXPECT_EQ(fg->XResolution(), 300u << 16);
  EXPECT_EQ(fg->YResolution(), 200u << 16);
  EXPECT_EQ(mask->YResolution(), 400u << 16);
}

TEST_F(Images, ConstructionAndDerivedTypes) {
  // A library failure leaves the image without pixels and with type 0.
  ErrorScope scope(in_);
  in_->ClearError();
  // With both sides near 2^31 the library cannot create the pixels. The object itself is still
  // built, so the caller must look at IsValid or the instance's error and must still delete it.
  auto* failed = new (in_) Image(in_, kImageGray8, 0x7FFFFFF0u, 0x7FFFFFF0u, 300, 300);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->type(), 0u);
  EXPECT_FALSE(failed->IsValid());
  EXPECT_EQ(in_->GetError(), ZK_RESULT_OUTOFMEMORY);
  delete failed;
  in_->ClearError();

  Image* pal = Make(4, 4, kImagePalette4);
  uint8_t mine[48];
  for (int i = 0; i < 48; ++i) mine[i] = static_cast<uint8_t>(3 * i);
  pal->SetPalette(mine);
  // The type of an image derived from a palette image follows from the record's depth and
  // channels. Only the 4-bit record keeps the palette type; one 8-bit channel becomes plain grey,
  // and a depth of 2 gives type 0.
  const struct {
    int32_t depth, channels;
    uint32_t type;
  } cases[] = {{4, 1, kImagePalette4},
               {8, 1, kImageGray8},
               {1, 1, kImageBilevel},
               {8, 3, kImageRgb24},
               {2, 1, 0}};
  for (const auto& c : cases) {
    pixr* p = nullptr;
    uint32_t rc =
        c.channels == 1
            ? w_createPixr(in_->state(), 4, 4, c.depth, 300 << 16, 300 << 16, 32, &p)
            : w_createMultiPixr(in_->state(), 4, 4, 8, 300 << 16, 300 << 16, 32, 3, 1, nullptr, &p);
    ASSERT_EQ(rc, 0u);
    // The record is handed over here: the loop has no other release for p than deleting the
    // derived image.
    auto* derived = new (in_) Image(pal, p);
    EXPECT_EQ(derived->type(), c.type) << c.depth << "x" << c.channels;
    EXPECT_EQ(derived->palette() != nullptr, c.type == kImagePalette4);
    delete derived;
  }
  // Adopting a record of the wrong depth for the type is refused and leaves it to the caller.
  pixr* p = nullptr;
  ASSERT_EQ(w_createPixr(in_->state(), 4, 4, 8, 300 << 16, 300 << 16, 32, &p), 0u);
  auto* wrong = new (in_) Image(in_, kImageBilevel, p);
  EXPECT_FALSE(wrong->IsValid());
  EXPECT_EQ(in_->GetError(), ZK_RESULT_INTERNALERROR);
  delete wrong;
  in_->ClearError();
  // The same record is offered again, which works because the refusal above neither changed nor
  // freed it. From here on the image owns it.
  auto* right = new (in_) Image(in_, kImageGray8, p);
  EXPECT_TRUE(right->IsValid());
  EXPECT_EQ(right->Width(), 4u);
  // Points count from 0, so (3, 3) is the last pixel of a 4 x 4 image and column 4 is already
  // outside.
  EXPECT_EQ(right->ContainsPoint(3, 3), 1);
  EXPECT_EQ(right->ContainsPoint(4, 0), 0);
  EXPECT_EQ(right->RowBytes(4), 4u);
  delete right;
  // The plain-buffer form holds a copy of the caller's bytes.
  const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  // Six bytes are 3 x 2 pixels of 8 bits, with no padding between the rows.
  auto* plain = new (in_) Image(in_, kImageGray8, 3, 2, 300 << 16, 300 << 16, 0, 6, bytes);
  EXPECT_TRUE(plain->IsValid());
  EXPECT_EQ(plain->Width(), 3u);
  // The plain form reports a row size of 0, unlike the adopted record above, so callers cannot use
  // RowBytes to walk plainData.
  EXPECT_EQ(plain->RowBytes(4), 0u);
  EXPECT_EQ(memcmp(plain->plainData(), bytes, 6), 0);
  delete plain;
}

// An image list of the seven-word layout, its entries' unused words filled with noise.
struct ListOf {
  explicit ListOf(const std::vector<std::array<uint32_t, 3>>& entries) {
    // Three words of header, the first being the count, then seven words per entry. Entry i starts
    // at word 3 + 7i with x and y, and its handle is four words in: entry 1 starts at word 10 and
    // has its handle at 14. The noise makes a read of any other word stand out.
    words.assign(3 + 7 * entries.size(), 0xA5A5A5A5u);
    words[0] = static_cast<uint32_t>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      words[3 + 7 * i] = entries[i][0];
      words[4 + 7 * i] = entries[i][1];
      words[7 + 7 * i] = entries[i][2];
    }
  }
  // The list is a view of the words vector, so it is valid only while this object lives and the
  // vector is not resized.
  const ImageList* list() const { return reinterpret_cast<const ImageList*>(words.data()); }
  std::vector<uint32_t> words;
};

TEST_F(Images, ListToPixrArrayGivesRecordsSharingEachImagesPixels) {
  Image* text = Make(40, 30, kImageBilevel);
  Image* photo = Make(12, 9, kImageRgb24, 100);
  // The same image is listed twice, so two records of the array lie over one set of pixels and
  // must both be released without freeing it.
  const ListOf list({{0, 0, text->id()}, {7, 5, photo->id()}, {20, 3, text->id()}});
  PixrArrayEntry* array = nullptr;
  uint32_t count = 0;
  in_->ClearError();
  ASSERT_EQ(ListToPixrArray(in_, list.list(), &array, &count), 0);
  EXPECT_EQ(in_->GetError(), 0);
  ASSERT_EQ(count, 3u);
  const struct {
    uint32_t x, y;
    Image* image;
  } want[] = {{0, 0, text}, {7, 5, photo}, {20, 3, text}};
  for (uint32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(array[i].x, want[i].x);
    EXPECT_EQ(array[i].y, want[i].y);
    pixr* own = want[i].image->library();
    ASSERT_NE(array[i].image, nullptr);
    EXPECT_NE(array[i].image, own);  // a record of its own ...
    int32_t w = 0, h = 0, depth = 0;
    w_getPixrWidth(in_->state(), array[i].image, &w);
    w_getPixrHeight(in_->state(), array[i].image, &h);
    w_getPixrDepth(in_->state(), array[i].image, &depth);
    EXPECT_EQ(uint32_t(w), want[i].image->Width());
    EXPECT_EQ(uint32_t(h), want[i].image->Height());
    // The colour record reports 8, the depth of one channel, not the 24 bits of a pixel.
    EXPECT_EQ(depth, want[i].image == text ? 1 : 8);
    // ... over the same pixels: a pixel set through the entry is the image's.
    pixr* channel = array[i].image;
    pixr* ownChannel = own;
    // Colour pixels are held in channel records, so the same channel is fetched on both sides
    // before the comparison.
    if (want[i].image == photo) {
      w_getPixrChannel(in_->state(), array[i].image, 1, &channel);
      w_getPixrChannel(in_->state(), own, 1, &ownChannel);
    }
    ASSERT_EQ(w_setPixel(in_->state(), channel, 3, 2, 1), 0u);
    // Starting from 7 keeps a read that stores nothing from passing as the expected 1.
    uint32_t v = 7;
    w_getPixel(in_->state(), ownChannel, 3, 2, &v);
    EXPECT_EQ(v, 1u);
  }
  // Freeing the array leaves the images whole (the sanitizers see a double free or a leak).
  FreePixrArray(in_, array, count);
  EXPECT_EQ(text->Width(), 40u);
  uint32_t v = 0;
  EXPECT_EQ(w_getPixel(in_->state(), text->library(), 3, 2, &v), 0u);
  EXPECT_EQ(v, 1u);
  FreePixrArray(in_, nullptr, 3);  // nothing to free

  // An empty list is an empty array.
  const ListOf none({});
  ASSERT_EQ(ListToPixrArray(in_, none.list(), &array, &count), 0);
  EXPECT_EQ(count, 0u);
  FreePixrArray(in_, array, count);
}

TEST_F(Images, ListToPixrArrayRefusesWhatNamesNoImage) {
  Image* text = Make(8, 8, kImageBilevel);
  uint32_t other = 0, inst2 = 0;
  ASSERT_EQ(VU_CreateInstance(nullptr, nullptr, &inst2), 0);
  // This handle names a live image of the right kind, so refusing it must rest on which instance
  // the image belongs to.
  ASSERT_EQ(VU_CreateImage(inst2, 8, 8, 300, 300, kImageBilevel, &other), 0);
  const struct {
    const char* name;
    uint32_t handle;
  } cases[] = {{"handle 0", 0},
               {"an unused handle", 0x7FFFFFF0u},
               {"the instance itself", inst_},
               {"another instance's image", other}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The bad entry comes after a good one, whose record is destroyed again (no leak).
    const ListOf list({{0, 0, text->id()}, {1, 1, c.handle}});
    // The address of inst2 serves as a recognisable non-null value and is not read through. With
    // the count of 99 it shows that a refused call leaves both outputs as they were.
    PixrArrayEntry* array = reinterpret_cast<PixrArrayEntry*>(&inst2);
    uint32_t count = 99;
    in_->ClearError();
    EXPECT_EQ(ListToPixrArray(in_, list.list(), &array, &count), ZK_RESULT_BADPARAM);
    EXPECT_EQ(in_->GetError(), ZK_RESULT_BADPARAM);
    EXPECT_EQ(array, reinterpret_cast<PixrArrayEntry*>(&inst2));  // untouched
    EXPECT_EQ(count, 99u);
  }
  in_->ClearError();
  PixrArrayEntry* array = nullptr;
  uint32_t count = 0;
  EXPECT_EQ(ListToPixrArray(in_, nullptr, &array, &count), ZK_RESULT_BADPARAM);
  VU_DestroyInstance(inst2);

  // No memory for the array.
  AllocatorDesc desc{sizeof(AllocatorDesc),
                     nullptr,
                     [](void*, size_t size) { return malloc(size); },
                     [](void*, size_t, size_t) -> void* { return nullptr; },
                     [](void*, void* block, size_t size) { return realloc(block, size); },
                     [](void*, void* block) { free(block); }};
  // The second callback returns null while the others work, so the request for the array fails and
  // the rest of the memory handling goes on.
  in_->SetAllocator(&desc);
  const ListOf list({{0, 0, text->id()}});
  in_->ClearError();
  EXPECT_EQ(ListToPixrArray(in_, list.list(), &array, &count), ZK_RESULT_OUTOFMEMORY);
  EXPECT_EQ(in_->GetError(), ZK_RESULT_OUTOFMEMORY);
  // Takes the failing allocator off before TearDown destroys the instance; desc is a local and is
  // gone by then.
  in_->SetAllocator(nullptr);
}

}  // namespace
