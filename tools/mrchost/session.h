// session.h: what every mrchost command shares: the reader library loaded as a host loads it,
// one reader, the document stream (a file, or standard input held in memory), the names of
// file types, layers and result codes, and the one way failures are reported.
//
//   kLayerCount, HostStream, FileStream, layerName, fileTypeName, resultName, jsonString,
//   defaultLibraryPath, Failure, Session
//
// A failure goes to standard error at once, as
//   mrchost: FILE: page N: layer L (name) image I: ZK_RESULT_NAME (what it means for the call)
// (the page and layer parts only where they apply), or as one JSON object a line with --json;
// the session keeps every failure so that a report can list them too.

#ifndef MRC_TOOLS_MRCHOST_SESSION_H_
#define MRC_TOOLS_MRCHOST_SESSION_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "mrc/mrc_reader.h"

// The layers of a page, as GetImageCount and DecodeImage number them.
constexpr uint32_t kLayerCount = 5;

// "background", "mask", "foreground", "hidden", "extra"; "layer" for any other number.
const char* layerName(uint32_t layer);
// "VUDA kind 2", "VUDA kind 3", "TIFF-FX", ... for GetFileType's answer.
std::string fileTypeName(int32_t fileType);
// The result code's name ("ZK_RESULT_OK"), or its number when it has none.
std::string resultName(int32_t code);
// text as a JSON string, quotes included.
std::string jsonString(const std::string& text);
// The library mrchost loads unless told otherwise: the one beside it (the build tree's lib/ or
// the install prefix's library directory), else libmrcreader.so.0 wherever the loader finds it.
std::string defaultLibraryPath();

struct Failure {
  Failure(std::string call_, int32_t code_, int64_t page_ = -1, int64_t layer_ = -1,
          int64_t image_ = -1, std::string detail_ = "")
      : call(std::move(call_)),
        code(code_),
        page(page_),
        layer(layer_),
        image(image_),
        detail(std::move(detail_)) {}

  std::string call;  // the reader slot that answered ("OpenPage"), or what mrchost did
  int32_t code;
  int64_t page;  // -1: not about a page
  int64_t layer;
  int64_t image;
  std::string detail;  // replaces the code's meaning when not empty (mrchost's own failures)
};

// The document stream of a session: the host's IMrcStream, owned by the session.
class HostStream : public IMrcStream {
 public:
  virtual ~HostStream() = default;
};

// The document stream over a file.
class FileStream final : public HostStream {
 public:
  explicit FileStream(FILE* f) : f_(f) {}
  uint32_t MRC_CALL Read(uint8_t* buffer, uint32_t size) override;
  uint32_t MRC_CALL Write(const uint8_t*, uint32_t) override { return 0; }
  uint32_t MRC_CALL Seek(uint32_t position) override;
  uint32_t MRC_CALL Tell() override;
  uint32_t MRC_CALL Op4() override { return 0; }

 private:
  FILE* f_;
};

class CodecProbe;

class Session {
 public:
  Session(std::string library, bool json);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Loads the library, makes and initialises a reader, reads or opens the file ("-": standard
  // input) and opens it as a document.  False after a reported failure.
  bool openDocument(const std::string& file);
  IMrcReader* reader() { return reader_; }
  bool documentOpen() const { return documentOpen_; }
  uint16_t pageCount() const { return pageCount_; }
  int32_t fileType() const { return fileType_; }
  bool json() const { return json_; }

  // Reports a failure (see above) and keeps it.
  void fail(const Failure& failure);
  // Checks a reader answer: a failure code is reported for the call and false answered.
  bool check(int32_t code, const char* call, int64_t page = -1, int64_t layer = -1,
             int64_t image = -1);
  const std::vector<Failure>& failures() const { return failures_; }
  // The failures as a JSON array.
  std::string failuresJson() const;

 private:
  std::string failureText(const Failure& f) const;
  std::string failureJson(const Failure& f) const;

  std::string library_;
  bool json_;
  std::string file_;
  void* handle_ = nullptr;
  IMrcReader* reader_ = nullptr;
  std::unique_ptr<HostStream> stream_;
  std::unique_ptr<CodecProbe> probe_;  // the codec factory: records what the reader asks for
  FILE* input_ = nullptr;
  bool documentOpen_ = false;
  uint16_t pageCount_ = 0;
  int32_t fileType_ = -1;
  std::vector<Failure> failures_;
};

#endif  // MRC_TOOLS_MRCHOST_SESSION_H_
