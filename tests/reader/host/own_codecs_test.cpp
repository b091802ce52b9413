// Layer images of the system's own codecs through the reader: a docwriter VUDA page of each
// codec decodes to the pixels its source describes, two readers decode token images in turn,
// and a damaged token strip reaches the host as ZK_RESULT_BADFILEFORMAT.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imagelib/pixr.h"
#include "reader/host/mrc_decoder.h"
#include "reader/images/image.h"
#include "tests/support/memstream.h"
#include "tools/docwriter/codec_images.h"

namespace {

bool pixelOf(pixr* p, uint32_t x, uint32_t y) {
  const uint8_t* row = p->data + int64_t{p->frame + static_cast<int32_t>(y)} * p->bytesPerLine;
  uint32_t word;
  memcpy(&word, row + 4 * ((p->frame + x) / 32), 4);
  return (word >> (31 - (p->frame + x) % 32)) & 1;
}

// Opens the stream and page 0 in the reader.
int32_t openFirstPage(MemStream& stream, MrcDecoder& reader) {
  EXPECT_EQ(reader.Init(), 1);
  uint16_t pages = 0;
  int32_t rc = reader.OpenDocument(&stream, &pages);
  return rc == ZK_RESULT_OK ? reader.OpenPage(0) : rc;
}

// Decodes image 0 of a reader layer of the open page; answers the reader's code and the image
// when decoded.
int32_t decodeLayer(MrcDecoder& reader, uint32_t layer, pixr** image) {
  *image = nullptr;
  int32_t rc = reader.DecodeImage(layer, 0);
  if (rc == ZK_RESULT_OK) {
    Image* im = FindHandleAs<Image>(reader.GetLayerImageDesc(layer, 0, false)->image);
    *image = im != nullptr ? im->library() : nullptr;
  }
  return rc;
}

int32_t decodePageImage(MemStream& stream, MrcDecoder& reader, pixr** image) {
  *image = nullptr;
  const int32_t rc = openFirstPage(stream, reader);
  return rc == ZK_RESULT_OK ? decodeLayer(reader, 1, image) : rc;
}

void expectPixels(pixr* image, const faxenc::Bitmap& want, const char* what) {
  ASSERT_NE(image, nullptr);
  for (int32_t y = 0; y < want.height; ++y) {
    for (int32_t x = 0; x < want.width; ++x) {
      ASSERT_EQ(pixelOf(image, x, y), want.at(x, y) != 0) << what << " " << x << "," << y;
    }
  }
}

TEST(OwnCodecsThroughTheReader, LdPageDecodesToItsCells) {
  MemStream stream(docwriter::write(docwriter::ownCodecsDocument(false)).bytes);
  MrcDecoder reader;
  pixr* image = nullptr;
  ASSERT_EQ(decodePageImage(stream, reader, &image), ZK_RESULT_OK);
  expectPixels(image, ldenc::render(docwriter::ownCodecsCells(), 24), "LD");
  reader.FreeImages();
}

TEST(OwnCodecsThroughTheReader, TwoReadersDecodeTokenImagesInTurn) {
  // The token layer (document layer 4, the reader's layer 3) of two documents in two readers:
  // each decodes through its own instance, also after the other reader has gone.
  MemStream a(docwriter::write(docwriter::ownCodecsDocument(false)).bytes);
  MemStream b(docwriter::write(docwriter::ownCodecsDocument(true)).bytes);
  auto first = std::make_unique<MrcDecoder>();
  auto second = std::make_unique<MrcDecoder>();
  ASSERT_EQ(openFirstPage(a, *first), ZK_RESULT_OK);
  ASSERT_EQ(openFirstPage(b, *second), ZK_RESULT_OK);
  const faxenc::Bitmap want = docwriter::ownCodecsTokens();
  pixr* image = nullptr;
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(decodeLayer(*first, 3, &image), ZK_RESULT_OK);
    expectPixels(image, want, "first");
    ASSERT_EQ(decodeLayer(*second, 3, &image), ZK_RESULT_OK);
    expectPixels(image, want, "second");
    first->FreeImages();
    second->FreeImages();
  }
  second.reset();
  ASSERT_EQ(decodeLayer(*first, 3, &image), ZK_RESULT_OK);
  expectPixels(image, want, "first, alone");
  first->FreeImages();
}

TEST(OwnCodecsThroughTheReader, DamagedStripsAreBadFileFormat) {
  // A token dictionary cut short inside its first class.
  docwriter::Document doc = docwriter::ownCodecsDocument(false);
  doc.objects[0].resize(12);
  MemStream stream(docwriter::write(doc).bytes);
  MrcDecoder reader;
  pixr* image = nullptr;
  ASSERT_EQ(openFirstPage(stream, reader), ZK_RESULT_OK);
  EXPECT_EQ(decodeLayer(reader, 3, &image), ZK_RESULT_BADFILEFORMAT);
  reader.FreeImages();
}

}  // namespace
