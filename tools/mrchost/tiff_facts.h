// tiff_facts.h: what a file's own bytes say about something the reader refuses, so that
// mrchost can name the cause: the kind of a file that is not a document (BigTIFF, raw JBIG2),
// and the tags of a TIFF page that the reader does not read (tiles not as wide as the image,
// JPEG in separate YCbCr planes, samples of other depths or counts).
//
//   ByteSource, headerKind, tiffPageRefusal
//
// Notes
//   1. These look at the file only after the reader has answered; they never decide anything,
//      they only put words to an answer.  A file they cannot follow gives no words ("").
//   2. Every offset is checked against what could be read; the page chain and the SubIFD
//      chains are walked at most a bounded number of steps and never through an IFD twice.

#ifndef MRC_TOOLS_MRCHOST_TIFF_FACTS_H_
#define MRC_TOOLS_MRCHOST_TIFF_FACTS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Reads n bytes at a position of the document into out; false when fewer are there.
using ByteSource = std::function<bool(uint64_t position, uint8_t* out, size_t n)>;

// What the first bytes of a file that is no document say it is, as a phrase ("" when they say
// nothing known).
std::string headerKind(const ByteSource& read);
// Why the reader refuses page p of a TIFF file (the page's IFD and its SubIFD chains), as a
// phrase; "" when the tags name no cause.
std::string tiffPageRefusal(const ByteSource& read, uint32_t page);

#endif  // MRC_TOOLS_MRCHOST_TIFF_FACTS_H_
