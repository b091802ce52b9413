// colour_planes.h: YCbCr component rows as the library decodes them (before its upsampling and
// colour conversion) into three RGB planes in pixr word order, in one pass.
//
// The result is the library's own, byte for byte: its fancy upsampling of chroma subsampled
// 2 x 1 or 2 x 2 (a triangle filter, rows and columns at the image's edges repeated) and its
// YCbCr to RGB conversion (16-bit fixed-point tables, rounded, clamped), computed here without
// the library's intermediate rows and written straight into the planes.
//
//   IwPlaneRow, iw_planesFromComponents, iw_planesFromComponentsScalar, iw_hasPlaneKernels

#ifndef MRC_CODECS_JPEG_COLOUR_PLANES_H_
#define MRC_CODECS_JPEG_COLOUR_PLANES_H_

#include <cstdint>

// One output row.  The chroma rows hold the component's downsampled width of samples, and the
// sample before the first and the 48 after the last are repeats of the edge samples (the
// caller writes them).  With vertical subsampling, far is the chroma row above (for an even
// output row) or below (odd) the near one; without, far is near.
struct IwPlaneRow {
  const uint8_t* luma;  // width samples
  const uint8_t* cbNear;
  const uint8_t* cbFar;
  const uint8_t* crNear;
  const uint8_t* crFar;
  uint8_t* planes[3];  // R, G, B: sample x at byte x ^ 3; only the bytes of the pixels written
  uint32_t width;
  bool halfWidth;   // chroma subsampled 2 x horizontally
  bool halfHeight;  // and vertically
};

// Whether the processor has the byte permutations and masked loads the vector kernel needs
// (AVX-512 BW, VL and VBMI).
bool iw_hasPlaneKernels();
// The row through the vector kernel where iw_hasPlaneKernels (64 pixels at a time, the last
// width mod 64 as one group under byte masks), else one pixel at a time.
void iw_planesFromComponents(const IwPlaneRow& row);
// The row one pixel at a time, from pixel `from` on.
void iw_planesFromComponentsScalar(const IwPlaneRow& row, uint32_t from);

#endif  // MRC_CODECS_JPEG_COLOUR_PLANES_H_
