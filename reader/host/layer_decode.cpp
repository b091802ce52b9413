// layer_decode.cpp: decoding a layer-image descriptor into an image of the imaging API.
//
// The pixels come by one of four roads: decoded strips from the document layer, the composed
// whole layer from the document layer, a JBIG2 page, or a strip decoder that the host made
// through its codec factory for a TIFF compression the system does not know.  Every road
// writes into the library image of a line-writer task; an 8-bit grey image is inverted after
// its last row; a companion mask is decoded the same way and attached to its image.
//
//   DocTypeBits, TypeToFlag, RowLengthBytes, DecodedImageBytes, DecoderWorkingBytes,
//   CopyRowsToImage,
//   MrcDecoder::DecodeImage, DecodeLayerImage, BeginLayerRead, DecodeStrips, DecodeHostStrip,
//   EndLayerRead, ReleaseImage (DecodeJbig2Layer: jbig2_layer.cpp)
//
// Notes
//   1. Host codec calls, for one layer image: IO_GetCompression, FindCodec, CreateDecoder,
//      QueryInterface(19), Begin once; per strip IO_CompressedReadStrip, DecodeStrip,
//      IO_FreeMemory, CopyRowsToImage; at the end End, Release of the decoder, Release of the
//      strip decoder.  A host result in -9999 to -667 is a failure and is answered unchanged.
//   2. A strip is addressed by its first row and holds min(rows per strip, rows left) rows: the
//      last strip of an image is shorter, and the document layer wants exactly its rows.
//   3. Each successful strip call advances by at least one row, and a success that delivers no
//      rows is refused (ZK_RESULT_INTERNALERROR), so the strip loop ends after at most height
//      calls.
//   4. Once the document layer's read has started, every way out ends it (EndLayerRead), so the
//      host decoders are released and a second decode of the image does not meet kIoSequence.
//   5. A host decoder that reports fewer rows than a strip holds leaves the rest of the strip
//      cleared; the next strip still starts where the document layer's next strip starts.
//   6. The layer image is made cleared, except where the document layer's strips define every
//      pixel of the rows they deliver (JPEG strips of 8-bit samples): there only the bytes
//      around the pixels are cleared, and the strip decode writes each pixel once.  A failed
//      strip drops the image, so no image with an undefined pixel is ever handed out.
//   7. An image whose companion mask fails to decode (damaged data, a coding or sample layout
//      the reader does not read, a mask the document layer cannot describe, memory) is dropped
//      and DecodeImage answers the mask's failure: the page is not shown without the mask it
//      holds.  A decoded mask of another size than its image is still left off, as the imaging
//      API refuses it.

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "imagelib/pixr.h"
#include "imagelib/wordio.h"
#include "platform/wide_arith.h"
#include "reader/api/vu_api.h"
#include "reader/host/mrc_decoder.h"
#include "reader/images/imaging_instance.h"
#include "reader/render/image_task.h"

namespace {

constexpr CodecParams kCodecParams = {16, 0, 1, 0};
constexpr uint32_t kCodecBeginMode = 2;
constexpr uint32_t kCreateDecoderOne = 1;

// Types whose rows the three-plane copy cannot place into the 24-bit RGB image made for them.
bool hostRowsUnsupported(uint32_t docType) {
  return docType == kDocRgb12 || docType == kDocCmyk4 || docType == kDocCmyk16 ||
         docType == kDocCmyk32;
}

// Whether the document layer's strips of an image define every pixel of the rows they deliver,
// so that its layer image need not be cleared first: JPEG strips of 8-bit samples (the JPEG
// strip decoder clears the rows a stream does not fill, after a failure too).  A failed strip
// drops the image, so a delivered image has had every row delivered.
bool stripsDefineEveryPixel(const LayerImageDesc* desc) {
  return desc->compression == kCompressionJpeg &&
         (desc->type == kDocGray8 || desc->type == kDocRgb24);
}

// The channel start addresses and the row stride of a library image.
uint32_t planesOf(IPWState* state, pixr* p, uint8_t* planes[3], int32_t* bytesPerLine) {
  int32_t channels = 0;
  uint32_t rc = w_getPixrChannelCount(state, p, &channels);
  if (rc == 0) rc = w_getPixrBytesPerLine(state, p, bytesPerLine);
  if (rc != 0) return rc;
  if (channels < 1 || channels > 3) return kIpBadParam;
  for (int32_t c = 0; c < channels; ++c) {
    pixr* ch = nullptr;
    rc = w_getPixrChannel(state, p, c, &ch);
    if (rc == 0) rc = w_getPixrImageStart(state, ch, &planes[c]);
    if (rc != 0) return rc;
  }
  return 0;
}

}  // namespace

// ---- types and rows ----

uint32_t DocTypeBits(uint32_t docType) {
  static constexpr uint32_t kBits[] = {0, 1, 4, 8, 4, 8, 12, 24, 4, 16, 32};
  return docType < sizeof kBits / sizeof kBits[0] ? kBits[docType] : 0;
}

uint32_t TypeToFlag(uint32_t docType) {
  switch (docType) {
    case kDocBilevel:
      return kImageBilevel;
    case kDocGray4:
      return kImageGray4;
    case kDocGray8:
      return kImageGray8;
    case kDocPalette4:
      return kImagePalette4;
    case kDocPalette8:
      return kImagePalette8;
    default:
      return kImageRgb24;
  }
}

uint32_t RowLengthBytes(uint32_t bits, uint32_t width) {
  const uint64_t bytes = (uint64_t{bits} * width + 31) / 32 * 4;
  return bytes > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(bytes);
}

uint64_t DecodedImageBytes(uint32_t docType, uint32_t width, uint32_t height) {
  uint32_t depth = 8, channels = 1;
  switch (TypeToFlag(docType)) {
    case kImageBilevel:
      depth = 1;
      break;
    case kImageGray4:
    case kImagePalette4:
      depth = 4;
      break;
    case kImageRgb24:
      channels = 3;
      break;
    default:
      break;
  }
  // As the library lays a buffer out with 8-byte words (the larger form): rows of whole words
  // and the frame, the height rounded up to a whole word of rows.
  constexpr uint64_t kWordBits = 64;
  const uint64_t line = (uint64_t{width} * depth + kWordBits - 1) / kWordBits * (kWordBits / 8) +
                        2 * kPixrFrame * depth / 8;
  const uint64_t rows = (uint64_t{height} * depth + kWordBits - 1) / kWordBits * kWordBits / depth;
  // Sizes from the file reach 2^64 bytes: the product saturates, so it never wraps below the
  // page's bound.
  return satMulU64(channels, satAddU64(satMulU64(line, rows + 2 * kPixrFrame), 4));
}

uint64_t DecoderWorkingBytes(const LayerImageDesc* desc) {
  const uint64_t width = desc->width;
  const uint64_t channels = TypeToFlag(desc->type) == kImageRgb24 ? 3 : 1;
  const uint64_t stripRows = desc->rowsPerStrip != 0 && desc->rowsPerStrip < desc->height
                                 ? desc->rowsPerStrip
                                 : desc->height;
  // A layer image cut to the page: the document layer decodes each strip whole into a strip
  // image of its own, as wide as the strips, before it cuts the rows (and converts the colour
  // of an RGB strip through a copy of its rows).
  const uint64_t cut =
      desc->stripWidth > desc->width
          ? satAddU64(
                DecodedImageBytes(desc->type, desc->stripWidth, static_cast<uint32_t>(stripRows)),
                channels == 3 ? satMulU64(3 * uint64_t{desc->stripWidth}, stripRows) : 0)
          : 0;
  switch (desc->compression) {
    case kCompressionJpeg:
      // libjpeg's sample rows (two MCU rows of 16 at most) and its colour and upsampling
      // buffers, and the glue's rows of one read: well within 48 rows of 8-bit samples.
      return satAddU64(cut, 48 * width * channels);
    case kCompressionWavelet:
      // One 16-bit coefficient plane per component and one scratch plane, for a strip.
      return satAddU64(cut, satMulU64(2 * (channels + 1) * width, stripRows));
    case kCompressionJbig2:
      // The library's page, as wide as the image in whole 32-bit words.
      return satAddU64(cut, (width + 31) / 32 * 4 * desc->height);
    case kCompressionHostCodec:
      // The rows of one strip that the host's decoder fills before they are copied.
      return satAddU64(cut,
                       satMulU64(RowLengthBytes(DocTypeBits(desc->type), desc->width), stripRows));
    default:
      // The CCITT, token, LD and raw decoders work a row or a symbol at a time.
      return cut;
  }
}

int32_t CopyRowsToImage(IPWState* state, const uint8_t* src, uint32_t first, uint32_t rowCount,
                        pixr* p, uint32_t flags, uint32_t bitsPerPixel, uint32_t srcStride) {
  if (src == nullptr || rowCount == 0 || p == nullptr) return ZK_RESULT_BADPARAM;
  int32_t height = 0, width = 0, line = 0, depth = 0, channels = 0;
  uint32_t rc = w_getPixrHeight(state, p, &height);
  if (rc == 0) rc = w_getPixrWidth(state, p, &width);
  if (rc == 0) rc = w_getPixrBytesPerLine(state, p, &line);
  if (rc == 0) rc = w_getPixrDepth(state, p, &depth);
  if (rc == 0) rc = w_getPixrChannelCount(state, p, &channels);
  if (rc != 0) return MapLibraryResult(rc);
  const bool threePlanes = bitsPerPixel > 8;
  // The rows must lie inside the image, the image must have the layout the rows are for, and
  // a source row must hold one image row.
  const uint64_t rowWords = (uint64_t(width) * (threePlanes ? 8 : depth) + 31) / 32;
  const uint64_t delivered =
      threePlanes ? 3 * uint64_t(width) : (uint64_t(width) * bitsPerPixel + 7) / 8;
  if (uint64_t{first} + rowCount > uint64_t(height) || srcStride < delivered ||
      (threePlanes ? channels != 3 || depth != 8
                   : channels != 1 || uint32_t(depth) != bitsPerPixel)) {
    return ZK_RESULT_BADPARAM;
  }
  uint8_t* planes[3] = {};
  int32_t bytesPerLine = 0;
  rc = planesOf(state, p, planes, &bytesPerLine);
  if (rc != 0) return MapLibraryResult(rc);
  IpSwapRowFn oneRow = nullptr;
  IpPlanesRowFn threeRow = nullptr;
  rc = w_getPcRowConverter(state, flags & kRowCopyInvert, 0, threePlanes ? 1 : 0, &oneRow, &oneRow,
                           &oneRow, &threeRow);
  if (rc != 0) return MapLibraryResult(rc);
  // A stride that is not whole words: each row goes through a zero-padded word row first.
  uint8_t* padded = nullptr;
  if (!threePlanes && srcStride % 4 != 0 && srcStride / 4 < rowWords) {
    size_t paddedWords = 0;
    if (!sizeFromU64(rowWords, &paddedWords)) return ZK_RESULT_OUTOFMEMORY;
    padded = static_cast<uint8_t*>(calloc(paddedWords, 4));
    if (padded == nullptr) return ZK_RESULT_OUTOFMEMORY;
  }
  const uint64_t words = srcStride / 4 < rowWords && padded == nullptr ? srcStride / 4 : rowWords;
  const bool bottomUp = (flags & kRowCopyBottomUp) != 0;
  const bool byteStream = (flags & kRowCopyByteStream) != 0;
  for (uint32_t k = 0; k < rowCount; ++k) {
    const int64_t row = bottomUp ? int64_t(height) - 1 - first - k : int64_t{first} + k;
    const uint8_t* s = src + uint64_t{k} * srcStride;
    const int64_t offset = row * bytesPerLine;
    if (!threePlanes) {
      if (padded != nullptr) {
        memcpy(padded, s, srcStride);
        s = padded;
      }
      uint8_t* d = planes[0] + offset;
      oneRow(state, s, d, static_cast<int32_t>(words));
      if (!byteStream) SwapRowWords(d, static_cast<uint32_t>(words * 4));
      continue;
    }
    // The packed converter puts byte 0 of a pixel into its third plane.
    uint8_t* r0 = planes[0] + offset;
    uint8_t* r1 = planes[1] + offset;
    uint8_t* r2 = planes[2] + offset;
    auto* packed = const_cast<uint8_t*>(s);
    if ((flags & kRowCopyReversePlanes) != 0) {
      threeRow(state, packed, r0, r1, r2, width);
    } else {
      threeRow(state, packed, r2, r1, r0, width);
    }
    if (!byteStream) {
      for (uint8_t* r : {r0, r1, r2}) SwapRowWords(r, static_cast<uint32_t>(rowWords * 4));
    }
  }
  free(padded);
  // Whole words spill past the last pixel into the right frame: clear it again, over the rows
  // written only, so that a strip costs its own rows and not the image's height.
  const int64_t top = bottomUp ? int64_t(height) - first - rowCount : int64_t{first};
  rc = w_rasterop(state, 0, 0, nullptr, kRopClear | kRopNoClip, width, static_cast<int32_t>(top),
                  kPixrFrame, static_cast<int32_t>(rowCount), p);
  return rc != 0 ? MapLibraryResult(rc) : ZK_RESULT_OK;
}

// ---- decoding ----

int32_t MrcDecoder::DecodeImage(uint32_t layer, uint32_t image) {
  if (document_ == nullptr) return ZK_RESULT_BADSEQUENCE;
  LayerImageDesc* desc = GetLayerImageDesc(layer, image, false);
  if (desc == nullptr) {
    // An image whose description could not be read answers why (mrc_decoder.cpp, note 5).
    const int32_t failure = DescReadFailure(layer, image);
    return failure != 0 ? failure : ZK_RESULT_INTERNALERROR;
  }
  int32_t rc = DecodeLayerImage(desc);
  if (rc != ZK_RESULT_OK) return rc;
  LayerImageDesc** maskSlot = image != kWholeLayer ? FindDescSlot(layer, image, true) : nullptr;
  LayerImageDesc* mask = maskSlot != nullptr ? *maskSlot : nullptr;
  if (mask == nullptr) return ZK_RESULT_OK;
  rc = mask->readFailure != 0 ? mask->readFailure : DecodeLayerImage(mask);
  if (rc != ZK_RESULT_OK) {
    // Without its mask the image would show what the mask hides (note 7).
    ReleaseImage(desc);
    return rc;
  }
  // The mask now belongs to the image; one that cannot be attached is destroyed.
  if (IsSuccessResult(VU_SetMask(imagingInstance_, desc->image, mask->image)) == 0) {
    VU_DestroyImage(imagingInstance_, mask->image);
  }
  mask->image = 0;
  return ZK_RESULT_OK;
}

void MrcDecoder::ReleaseImage(LayerImageDesc* desc) {
  if (desc == nullptr || desc->image == 0) return;
  VU_UnlinkForeground(imagingInstance_, desc->image);
  VU_UnlinkBackground(imagingInstance_, desc->image);
  VU_DestroyImage(imagingInstance_, desc->image);
  desc->image = 0;
}

int32_t MrcDecoder::DecodeLayerImage(LayerImageDesc* desc) {
  // A descriptor decoded again gives up its first image.
  ReleaseImage(desc);
  const bool uncleared = !IsWholeLayerDesc(desc) && stripsDefineEveryPixel(desc);
  int32_t rc = uncleared
                   ? CreateUnclearedImage(imagingInstance_, desc->width, desc->height, desc->xRes,
                                          desc->yRes, TypeToFlag(desc->type), &desc->image)
                   : VU_CreateImage(imagingInstance_, desc->width, desc->height, desc->xRes,
                                    desc->yRes, TypeToFlag(desc->type), &desc->image);
  if (IsSuccessResult(rc) == 0) {
    desc->image = 0;
    return MapInternalResult(rc);
  }
  auto dropImage = [&]() {
    VU_DestroyImage(imagingInstance_, desc->image);
    desc->image = 0;
  };
  const uint32_t rowLength = RowLengthBytes(DocTypeBits(desc->type), desc->width);
  uint32_t task = 0;
  rc = VU_CreateLineTask(imagingInstance_, desc->image, 0, rowLength, desc->rowsPerStrip, 0, &task);
  if (IsSuccessResult(rc) == 0) {
    // Without its writer nothing can be decoded: the document layer is not asked at all.
    dropImage();
    return MapInternalResult(rc);
  }
  rc = BeginLayerRead(desc);
  if (rc == ZK_RESULT_OK) {
    if (desc->compression == kCompressionJbig2) {
      rc = DecodeJbig2Layer(task, desc);
    } else {
      bool done = false;
      do {
        rc = DecodeStrips(task, desc, &done);
      } while (rc == ZK_RESULT_OK && !done);
    }
  }
  VU_DestroyTask(task);
  EndLayerRead(desc);
  if (rc != ZK_RESULT_OK) {
    dropImage();
    return rc;
  }
  if (desc->type == kDocPalette4 || desc->type == kDocPalette8) {
    rc = VU_SetPalette(imagingInstance_, desc->image, desc->palette);
    if (IsSuccessResult(rc) == 0) {
      dropImage();
      return MapInternalResult(rc);
    }
  }
  return ZK_RESULT_OK;
}

int32_t MrcDecoder::BeginLayerRead(LayerImageDesc* desc) {
  rowCopyFlags_ = 0;
  layerReadStarted_ = false;
  const bool whole = IsWholeLayerDesc(desc);
  if (!whole) {
    const uint32_t io = io_->imageReadStart(desc->docImage, 0);
    if (io != 0) return MapIoResult(io);
    layerReadStarted_ = true;
  }
  desc->rowsDone = 0;
  if (desc->compression == kCompressionHostCodec) {
    if (codecFactory_ == nullptr || whole || hostRowsUnsupported(desc->type)) {
      return ZK_RESULT_NOSUPPORT;
    }
    uint16_t tiffCompression = 0;
    uint32_t present = 0;
    if (io_->getCompression(desc->docImage, &tiffCompression, &present) != 0) {
      return ZK_RESULT_NOSUPPORT;
    }
    if (present != 1) return ZK_RESULT_BADFILEFORMAT;
    void* codecInfo = nullptr;
    int32_t rc = codecFactory_->FindCodec(fileType_, tiffCompression, &codecInfo);
    if (IsFailureResult(rc)) return rc;
    if (codecInfo == nullptr) return ZK_RESULT_NOSUPPORT;
    rc = codecFactory_->CreateDecoder(codecInfo, kCreateDecoderOne, &codecDecoder_);
    if (IsFailureResult(rc)) {
      codecDecoder_ = nullptr;
      return rc;
    }
    if (codecDecoder_ == nullptr) return ZK_RESULT_NOSUPPORT;
    void* strip = nullptr;
    rc = codecDecoder_->QueryInterface(kStripDecoderInterfaceId, &strip);
    if (IsFailureResult(rc) || strip == nullptr) {
      codecDecoder_->Release();
      codecDecoder_ = nullptr;
      return IsFailureResult(rc) ? rc : ZK_RESULT_NOSUPPORT;
    }
    stripDecoder_ = static_cast<IStripDecoder*>(strip);
    CodecParams params = kCodecParams;
    const uint32_t rowLength = RowLengthBytes(DocTypeBits(desc->type), desc->width);
    rc = codecDecoder_->Begin(desc->width, desc->height, rowLength, codecInfo, &params,
                              kCodecBeginMode);
    if (IsFailureResult(rc)) return rc;
  }
  if (desc->compression != kCompressionJbig2) rowCopyFlags_ = kRowCopyByteStream;
  return ZK_RESULT_OK;
}

int32_t MrcDecoder::EndLayerRead(LayerImageDesc* desc) {
  if (layerReadStarted_ && !IsWholeLayerDesc(desc)) io_->imageReadFinish(desc->docImage);
  layerReadStarted_ = false;
  if (codecDecoder_ != nullptr) {
    codecDecoder_->End();
    codecDecoder_->Release();
    codecDecoder_ = nullptr;
  }
  if (stripDecoder_ != nullptr) {
    stripDecoder_->Release();
    stripDecoder_ = nullptr;
  }
  return ZK_RESULT_OK;
}

int32_t MrcDecoder::DecodeStrips(uint32_t task, LayerImageDesc* desc, bool* done) {
  *done = false;
  pixr* target = nullptr;
  int32_t rc = VU_GetTaskImage(task, &target);
  if (rc != ZK_RESULT_OK) return rc;
  uint8_t* planes[3] = {};
  int32_t bytesPerLine = 0;
  uint32_t lrc = planesOf(state_, target, planes, &bytesPerLine);
  if (lrc != 0) return MapLibraryResult(lrc);
  if (desc->rowsPerStrip == 0 || desc->rowsDone >= desc->height) return ZK_RESULT_INTERNALERROR;
  const uint32_t left = desc->height - desc->rowsDone;
  const uint32_t rows = desc->rowsPerStrip < left ? desc->rowsPerStrip : left;
  uint32_t rowsRead = 0;
  if (IsWholeLayerDesc(desc)) {
    uint32_t io = io_->imageReadLayer(desc->docImage, desc->rowsPerStrip, planes,
                                      static_cast<uint32_t>(bytesPerLine), &rowsRead);
    if (io != 0) return MapIoResult(io);
  } else if (desc->compression == kCompressionHostCodec) {
    rc = DecodeHostStrip(desc, target, rows, done, &rowsRead);
    if (rc != ZK_RESULT_OK) return rc;
  } else {
    uint32_t io =
        io_->imageReadStrip(desc->docImage, desc->rowsDone, rows, planes,
                            static_cast<uint32_t>(bytesPerLine), desc->rowsDone, &rowsRead);
    if (io != 0) return MapIoResult(io);
  }
  if (rowsRead == 0) return ZK_RESULT_INTERNALERROR;
  desc->rowsDone = rowsRead >= left ? desc->height : desc->rowsDone + rowsRead;
  if (desc->rowsDone < desc->height) return ZK_RESULT_OK;
  if (desc->type == kDocGray8) {
    pixr* self = target;
    if (w_invertPixr(state_, target, &self) != 0) return ZK_RESULT_INTERNALERROR;
  }
  *done = true;
  return ZK_RESULT_OK;
}

int32_t MrcDecoder::DecodeHostStrip(LayerImageDesc* desc, pixr* target, uint32_t rows, bool* done,
                                    uint32_t* rowsRead) {
  if (codecFactory_ == nullptr || codecDecoder_ == nullptr || stripDecoder_ == nullptr) {
    return ZK_RESULT_NOSUPPORT;
  }
  uint8_t* in = nullptr;
  uint32_t inSize = 0, inBytes = 0;
  const uint32_t io =
      io_->compressedReadStrip(desc->docImage, desc->rowsDone, rows, &in, &inSize, &inBytes);
  if (io != 0) {
    if (in != nullptr) io_->freeMemory(ioInstance_, reinterpret_cast<void**>(&in));
    return MapIoResult(io);  // a strip the file cannot give is a bad file
  }
  const uint32_t last = uint64_t{desc->rowsDone} + rows >= desc->height ? 1 : 0;
  if (last != 0) *done = true;
  const uint32_t bits = DocTypeBits(desc->type);
  const uint32_t rowLength = RowLengthBytes(bits, desc->width);
  const uint64_t outBytes = uint64_t{rows} * rowLength;
  auto* out =
      outBytes <= SIZE_MAX ? static_cast<uint8_t*>(calloc(outBytes ? outBytes : 1, 1)) : nullptr;
  if (out == nullptr) {
    io_->freeMemory(ioInstance_, reinterpret_cast<void**>(&in));
    return ZK_RESULT_OUTOFMEMORY;
  }
  uint32_t rowsDecoded = 0;
  const int32_t rc = stripDecoder_->DecodeStrip(out, 0, rows, &rowsDecoded, in, inSize, last);
  io_->freeMemory(ioInstance_, reinterpret_cast<void**>(&in));
  if (IsFailureResult(rc)) {
    free(out);
    return rc;
  }
  // Only the rows the decoder reports are copied; the rest of the strip stays cleared.
  const uint32_t copied = rowsDecoded < rows ? rowsDecoded : rows;
  int32_t copy = ZK_RESULT_OK;
  if (copied != 0) {
    copy = CopyRowsToImage(state_, out, desc->rowsDone, copied, target, rowCopyFlags_, bits,
                           rowLength);
  }
  free(out);
  if (copy != ZK_RESULT_OK) return ZK_RESULT_INTERNALERROR;
  *rowsRead = copied != 0 ? rows : 0;
  return ZK_RESULT_OK;
}
