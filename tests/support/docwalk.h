// docwalk.h: opens a document from bytes through the dispatch layer and walks everything it
// holds: pages, images, mask sub-images, layers, annotations and stored strips.  The record it
// returns lets tests compare two documents ("II" and "MM" twins) and check fault codes.
//
//   WalkResult, walkDocument, OpenedDoc

#ifndef MRC_TESTS_SUPPORT_DOCWALK_H_
#define MRC_TESTS_SUPPORT_DOCWALK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "doclayer/iomrc.h"
#include "tests/support/memstream.h"

struct WalkResult {
  uint32_t firstError = 0;         // the first non-zero code met, 0 when none
  std::string where;               // the call that gave it
  std::vector<std::string> lines;  // one line per fact, in walk order
  uint32_t endResult = 0;          // IO_EndInstance's answer (21 when memory leaked)
};

// Opens and walks; every call's failure is noted and the walk goes on where it can.
WalkResult walkDocument(const std::vector<uint8_t>& bytes);

// A document opened through the dispatch layer, closed and ended on destruction.
class OpenedDoc {
 public:
  explicit OpenedDoc(std::vector<uint8_t> bytes);
  ~OpenedDoc();
  uint32_t openResult() const { return openResult_; }
  uint32_t infoResult() const { return infoResult_; }
  IoInstance* instance() { return instance_; }
  IoDoc* doc() { return doc_; }
  MemStream& stream() { return stream_; }
  int32_t type() const { return type_; }
  uint16_t pages() const { return pages_; }
  // Closes the document and ends the instance; answers IO_EndInstance's code.
  uint32_t finish();

 private:
  MemStream stream_;
  IoInstance* instance_ = nullptr;
  IoDoc* doc_ = nullptr;
  int32_t type_ = 0;
  uint16_t pages_ = 0;
  uint32_t openResult_ = 0, infoResult_ = 0;
};

#endif  // MRC_TESTS_SUPPORT_DOCWALK_H_
