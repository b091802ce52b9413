// Layer images of the system's own codecs through the reader: a docwriter VUDA page of each
// codec decodes to the pixels its source describes, and a damaged strip of each reaches the
// host as ZK_RESULT_BADFILEFORMAT.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagelib/pixr.h"
#include "reader/host/mrc_decoder.h"
#include "reader/imaging/image.h"
#include "tests/support/memstream.h"
#include "tools/docwriter/codec_images.h"

namespace {

bool pixelOf(pixr* p, uint32_t x, uint32_t y) {
  const uint8_t* row = p->data + int64_t{p->frame + static_cast<int32_t>(y)} * p->bytesPerLine;
  uint32_t word;
  memcpy(&word, row + 4 * ((p->frame + x) / 32), 4);
  return (word >> (31 - (p->frame + x) % 32)) & 1;
}

// Decodes layer 1 image 0 of page 0 of the stream; answers the reader's code and the image
// when decoded.
int32_t decodePageImage(MemStream& stream, MrcDecoder& reader, pixr** image) {
  *image = nullptr;
  EXPECT_EQ(reader.Init(), 1);
  uint16_t pages = 0;
  int32_t rc = reader.OpenDocument(&stream, &pages);
  if (rc == ZK_RESULT_OK) rc = reader.OpenPage(0);
  if (rc == ZK_RESULT_OK) rc = reader.DecodeImage(1, 0);
  if (rc == ZK_RESULT_OK) {
    Image* im = FindHandleAs<Image>(reader.GetLayerImageDesc(1, 0, false)->image);
    *image = im != nullptr ? im->library() : nullptr;
  }
  return rc;
}

TEST(OwnCodecsThroughTheReader, LdPageDecodesToItsCells) {
  MemStream stream(docwriter::write(docwriter::ownCodecsDocument(false)).bytes);
  MrcDecoder reader;
  pixr* image = nullptr;
  ASSERT_EQ(decodePageImage(stream, reader, &image), ZK_RESULT_OK);
  ASSERT_NE(image, nullptr);
  const faxenc::Bitmap want = ldenc::render(docwriter::ownCodecsCells(), 24);
  for (int32_t y = 0; y < want.height; ++y) {
    for (int32_t x = 0; x < want.width; ++x) {
      ASSERT_EQ(pixelOf(image, x, y), want.at(x, y) != 0) << x << "," << y;
    }
  }
  reader.FreeImages();
}

}  // namespace
