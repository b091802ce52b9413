// session.h: what every mrchost command shares: the reader library loaded as a host loads it,
// one reader, the document stream (a file, or standard input held in memory), the names of
// file types, layers and result codes, the one table of what a result code means for a call,
// and the one way failures are reported.
//
//   kLayerCount, kStatusOk, kStatusFailure, kStatusUsage, HostStream, FileStream, layerName,
//   fileTypeName, resultName, jsonString, defaultLibraryPath, Failure, Session
//
// A failure goes to standard error at once, as
//   mrchost: FILE: page N: layer L (name) image I: ZK_RESULT_NAME (what it means for the call)
// (the page and layer parts only where they apply), or as one JSON object a line with --json;
// the session keeps every failure so that a report can list them too.  Where the file's own
// bytes name the cause of a refusal (a BigTIFF or raw JBIG2 file, a tiled TIFF image, samples
// the reader does not read: tiff_facts.h), the meaning says it.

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

// Exit statuses of every command.
constexpr int kStatusOk = 0;
constexpr int kStatusFailure = 1;  // a failure was reported (the library, the file, a page)
constexpr int kStatusUsage = 2;    // the command line is wrong

// "background", "mask", "foreground", "hidden", "extra"; "layer" for any other number.
const char* layerName(uint32_t layer);
// "VUDA kind 2", "VUDA kind 3", "TIFF / TIFF-FX", ... for GetFileType's answer.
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
  std::string detail;  // replaces the code's meaning when not empty
};

// The document stream of a session: the host's IMrcStream, owned by the session.
class HostStream : public IMrcStream {
 public:
  virtual ~HostStream() = default;
  // n bytes at position into out, the stream's position kept; false when fewer are there.
  bool readAt(uint64_t position, uint8_t* out, size_t n);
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
  const std::string& file() const { return file_; }

  // Reports a failure (see above) and keeps it.
  void fail(const Failure& failure);
  // Checks a reader answer: a failure code is reported for the call (with detail as its
  // meaning when that is not empty) and false answered.
  bool check(int32_t code, const char* call, int64_t page = -1, int64_t layer = -1,
             int64_t image = -1, const std::string& detail = "");
  const std::vector<Failure>& failures() const { return failures_; }
  // The exit status: kStatusOk when nothing failed.
  int status() const { return failures_.empty() ? kStatusOk : kStatusFailure; }
  // The failures as a JSON array.
  std::string failuresJson() const;

 private:
  bool loadLibrary();
  bool openStream(const std::string& file);
  // What the file's bytes say about a refusal of call with code ("" when nothing).
  std::string causeFromFile(const std::string& call, int32_t code, int64_t page);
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
