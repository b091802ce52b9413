// session.cpp: the reader library, the document stream and failure reports of mrchost.
//
//   HostStream::readAt, FileStream, layerName, fileTypeName, resultName, jsonString,
//   defaultLibraryPath; private: MemoryStream, readAll, meaningOf, CodecProbe; Session
//   (loadLibrary, openStream, openDocument, fail, check, causeFromFile, failuresJson, the
//   failure texts, the end)
//
// Notes
//   1. The reader seeks in its stream, so standard input is read whole into memory first; it
//      is refused beyond 4 GiB, the most a stream position can name.  A named file that cannot
//      seek (a pipe, a socket) is refused before it is opened, with the advice to give it as
//      standard input; a directory likewise.
//   2. What a result code means depends on the call that answered it: the table of meanings is
//      looked up by call and code first, then by code alone.  Every command reports through
//      this one table, so info and render give the same reason for the same answer.
//   3. The library is loaded once per session, with its exports checked by name: a library
//      without CreateMrcReader is a load failure that names the export.

#include "tools/mrchost/session.h"

#include <cerrno>
#include <cstring>

#include "tools/mrchost/host_system.h"
#include "tools/mrchost/tiff_facts.h"

// Carries a document from its file or standard input to the reader library, and turns the reader's
// result codes into reports. openDocument loads the library, makes the reader and its codec probe,
// opens a stream, then hands that stream to the reader. Later calls pass their result codes to
// check, which looks for the most exact reason and gives it to fail to print and keep. The reader
// and the search for reasons share one stream, so readAt puts the position back after each read.
// The session holds the library, reader, stream and file until its destructor releases them in a
// fixed order.
bool HostStream::readAt(uint64_t position, uint8_t* out, size_t n) {
  if (position > 0xFFFFFFFFu || n > 0xFFFFFFFFu) return false;
  const uint32_t was = Tell();
  // Seek answers the position it reached, so any other value than the one asked for means the seek
  // was refused. A short read counts as a failure too.
  bool ok =
      Seek(static_cast<uint32_t>(position)) == position && Read(out, static_cast<uint32_t>(n)) == n;
  // Done after a failure as well, so that looking for a reason does not move the reader's place in
  // the document.
  Seek(was);
  return ok;
}

// A short count is the only sign of the end of the file or of a read error; the two are not told
// apart here.
uint32_t FileStream::Read(uint8_t* buffer, uint32_t size) {
  return static_cast<uint32_t>(fread(buffer, 1, size, f_));
}

// A failed seek answers where the stream really is, which lets the caller see the failure by
// comparing positions.
uint32_t FileStream::Seek(uint32_t position) {
  if (!seekFile(f_, position)) return Tell();
  return position;
}

uint32_t FileStream::Tell() {
  return static_cast<uint32_t>(tellFile(f_));
}

namespace {

// Indexed by layer number, so the order is fixed. If kLayerCount grew without a new name here, the
// entry would be a null pointer, which the report texts cannot use.
const char* const kLayerNames[kLayerCount] = {"background", "mask", "foreground", "hidden",
                                              "extra"};

// Keeps pos_ at or below bytes_.size() at all times; Read relies on this, since its subtraction
// would otherwise wrap around.
class MemoryStream final : public HostStream {
 public:
  explicit MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint32_t MRC_CALL Read(uint8_t* buffer, uint32_t size) override {
    size_t n = bytes_.size() - pos_ < size ? bytes_.size() - pos_ : size;
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n != 0) memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return static_cast<uint32_t>(n);
  }
  uint32_t MRC_CALL Write(const uint8_t*, uint32_t) override { return 0; }
  uint32_t MRC_CALL Seek(uint32_t position) override {
    // The end itself is a valid position, from which Read answers 0. A position past it is
    // refused: pos_ stays, and the answer differs from what was asked.
    if (position <= bytes_.size()) pos_ = position;
    return static_cast<uint32_t>(pos_);
  }
  uint32_t MRC_CALL Tell() override { return static_cast<uint32_t>(pos_); }
  uint32_t MRC_CALL Op4() override { return 0; }

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
};

// Reads f to its end into bytes; false on a read error or beyond 4 GiB.
bool readAll(FILE* f, std::vector<uint8_t>* bytes, std::string* error) {
  // With at most this many bytes, even the position just past the last one fits the 32 bits of
  // Tell.
  constexpr uint64_t kMaxBytes = 0xFFFFFFFFu;
  uint8_t chunk[65536];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) {
    // Tested before the chunk is added, so the buffer never grows past the limit.
    if (bytes->size() + n > kMaxBytes) {
      *error = "more than 4 GiB, the most a document stream can hold";
      return false;
    }
    bytes->insert(bytes->end(), chunk, chunk + n);
  }
  // fread answers 0 both at the end and on an error; only ferror tells which one ended the loop.
  if (ferror(f)) {
    *error = std::string("cannot read: ") + strerror(errno);
    return false;
  }
  return true;
}

// One row of the table below. The order of rows matters: a row with a null call placed above a row
// for a named call with the same code would hide it.
struct Meaning {
  const char* call;  // null: any call
  int32_t code;
  const char* text;
};

// What a code means for a call (first match wins, so calls come before the general rows).
const Meaning kMeanings[] = {
    {"OpenDocument", ZK_RESULT_BADFILEFORMAT,
     "not a TIFF, TIFF-FX or VUDA document, or its header is damaged"},
    {"OpenDocument", ZK_RESULT_INTERNALERROR,
     "the document's structure cannot be read: its directories or page table are damaged"},
    {"OpenDocument", ZK_RESULT_OUTOFMEMORY, "not enough memory to open the document"},
    {"OpenPage", ZK_RESULT_NOSUPPORT,
     "the page's images are of a kind the reader does not read: 16-, 32- or 64-bit or "
     "floating-point samples, or values it does not support"},
    {"OpenPage", ZK_RESULT_BADFILEFORMAT, "the page's directory or image descriptions are damaged"},
    {"OpenPage", ZK_RESULT_INTERNALERROR, "the page cannot be opened"},
    {"OpenPage", ZK_RESULT_OUTOFMEMORY, "not enough memory to open the page"},
    {"DecodeImage", ZK_RESULT_NOSUPPORT,
     "the reader does not decode this image's coding or sample layout, or a feature of its "
     "coding (for a JBIG2 layer: arithmetic coding, refinement, halftone or pattern segments)"},
    {"DecodeImage", ZK_RESULT_BADFILEFORMAT, "the image's coded data is damaged"},
    {"DecodeImage", ZK_RESULT_INTERNALERROR, "the image could not be decoded"},
    {"DecodeImage", ZK_RESULT_OUTOFMEMORY, "not enough memory to decode the image"},
    {"ReadBand", ZK_RESULT_INTERNALERROR,
     "the render failed; this output type or mode may need an operation the library does not "
     "provide (thresholding, dithering to bilevel, smoothing)"},
    {"CreateMrcReader", ZK_RESULT_OUTOFMEMORY, "the library could not make a reader"},
    {"Init", ZK_RESULT_INTERNALERROR, "the reader could not be initialised"},
    {nullptr, ZK_RESULT_OUTOFMEMORY, "not enough memory"},
    {nullptr, ZK_RESULT_BADPARAM, "a value the reader refuses"},
    {nullptr, ZK_RESULT_BADSEQUENCE, "called out of order"},
    {nullptr, ZK_RESULT_NOTIMPLEMENTED, "an operation the library does not provide"},
    {nullptr, ZK_RESULT_INTERNALERROR, "the reader failed"},
    {nullptr, ZK_RESULT_BADFILEFORMAT, "the document is damaged"},
    {nullptr, ZK_RESULT_NOSUPPORT, "not supported by the reader"},
    {nullptr, ZK_RESULT_FILEERROR, "the file cannot be opened"},
    {nullptr, ZK_RESULT_IOERROR, "the file cannot be read"},
    {nullptr, ZK_RESULT_ENDOFDATA, "past the end of the page"},
};

const char* meaningOf(const std::string& call, int32_t code) {
  for (const Meaning& m : kMeanings) {
    // The null test must come first, as a string cannot be compared with a null pointer. For
    // example, ReadBand with ZK_RESULT_OUTOFMEMORY has no row of its own and ends at the general
    // "not enough memory".
    if (m.code == code && (m.call == nullptr || call == m.call)) return m.text;
  }
  return "the call failed";
}

}  // namespace

const char* layerName(uint32_t layer) {
  return layer < kLayerCount ? kLayerNames[layer] : "layer";
}

std::string fileTypeName(int32_t fileType) {
  switch (fileType) {
    case MRC_FILE_UNKNOWN:
      return "unknown";
    case MRC_FILE_VUDA_KIND2:
      return "VUDA kind 2";
    case MRC_FILE_VUDA_KIND3:
      return "VUDA kind 3";
    case MRC_FILE_TIFFFX:
      return "TIFF / TIFF-FX";
    case MRC_FILE_MRC_FAMILY4:
    case MRC_FILE_MRC_FAMILY5:
      return "MRC";
    case MRC_FILE_TIFFFX_CLASS7:
      return "TIFF-FX class 7";
    case MRC_FILE_TIFFFX_CLASS6:
      return "TIFF-FX class 6";
    default:
      // Classes 8 to 17 are taken as consecutive values, so the class number is the distance from
      // the first plus 8: a value three above it reads "class 11".
      if (fileType >= MRC_FILE_TIFFFX_CLASS8 && fileType <= MRC_FILE_TIFFFX_CLASS17) {
        return "TIFF-FX class " + std::to_string(fileType - MRC_FILE_TIFFFX_CLASS8 + 8);
      }
      return "file type " + std::to_string(fileType);
  }
}

std::string resultName(int32_t code) {
  // A code without a name is shown as its number, so a report is never left without a result.
  const char* name = ZkResultName(code);
  if (name == nullptr) return std::to_string(code);
  std::string text(name);
  while (!text.empty() && text.back() == ' ') text.pop_back();  // one name ends with a blank
  return text;
}

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  // Taken as unsigned char so that bytes from 0x80 up are not negative and mistaken for control
  // characters; they pass through unchanged, so the output is valid UTF-8 only when the input is.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string defaultLibraryPath() {
  return libraryBesideExecutable();
}

// The host's codec factory: it has no codecs, and records the TIFF compression the reader asked
// for, so that a layer refused for want of a host codec is told from one whose coding the
// reader decodes but not all of (a JBIG2 layer with arithmetic coding, say).
class CodecProbe final : public ICodecFactory {
 public:
  int32_t MRC_CALL QueryInterface(uint32_t, void** out) override {
    if (out != nullptr) *out = nullptr;
    return ZK_RESULT_NOSUPPORT;
  }
  // The counts are constant because the session owns the probe through a unique_ptr; a Release by
  // the reader must not delete it.
  int32_t MRC_CALL AddRef() override { return 1; }
  int32_t MRC_CALL Release() override { return 1; }
  int32_t MRC_CALL FindCodec(int32_t, uint32_t tiffCompression, void** codecInfo) override {
    // Only the last request is kept; check reads it right after the reader call that caused it and
    // clears the flag.
    asked = true;
    compression = tiffCompression;
    *codecInfo = nullptr;
    return ZK_RESULT_OK;
  }
  int32_t MRC_CALL Reserved4() override { return ZK_RESULT_NOSUPPORT; }
  int32_t MRC_CALL Reserved5() override { return ZK_RESULT_NOSUPPORT; }
  int32_t MRC_CALL CreateDecoder(void*, uint32_t, ICodecDecoder** decoder) override {
    *decoder = nullptr;
    return ZK_RESULT_NOSUPPORT;
  }

  bool asked = false;
  uint32_t compression = 0;
};

// Nothing is loaded yet, so the constructor cannot fail; openDocument does the work that can.
Session::Session(std::string library, bool json) : library_(std::move(library)), json_(json) {}

// The order matters. The reader goes first, while its file is still open, and the library goes
// last, because Release runs code inside it. The stream and the probe are members, destroyed after
// this body, so they still exist while the reader closes the document. The null tests cover a
// session that stopped halfway through opening.
Session::~Session() {
  if (reader_ != nullptr) {
    if (documentOpen_) reader_->CloseDocument();
    reader_->Release();
  }
  if (input_ != nullptr) fclose(input_);
  if (handle_ != nullptr) freeLibrary(handle_);
}

bool Session::loadLibrary() {
  std::string why;
  // The leading :: picks the free function; without it the name would mean this method.
  handle_ = ::loadLibrary(library_, &why);
  if (handle_ == nullptr) {
    fail({"load the library", ZK_RESULT_FILEERROR, -1, -1, -1,
          "cannot load " + library_ + ": " + why});
    return false;
  }
  auto create = reinterpret_cast<CreateMrcReaderFn>(librarySymbol(handle_, "CreateMrcReader"));
  if (create == nullptr) {
    fail({"load the library", ZK_RESULT_FILEERROR, -1, -1, -1,
          "cannot load " + library_ + ": it has no export CreateMrcReader"});
    return false;
  }
  // Creation and Init report success as 1, so they are tested here and not through check, which
  // compares with ZK_RESULT_OK.
  if (create(&reader_) != 1 || reader_ == nullptr) {
    // A refused creation may have left something in the pointer; null keeps the destructor from
    // calling through it.
    reader_ = nullptr;
    fail({"CreateMrcReader", ZK_RESULT_OUTOFMEMORY});
    return false;
  }
  if (reader_->Init() != 1) {
    fail({"Init", ZK_RESULT_INTERNALERROR});
    return false;
  }
  // Installed before a document is opened, so that requests made during decoding are seen. Until
  // this point probe_ is null, which check allows for.
  probe_ = std::make_unique<CodecProbe>();
  reader_->SetCodecFactory(probe_.get());
  return true;
}

bool Session::openStream(const std::string& file) {
  // input_ stays null on this path, so the destructor does not close standard input.
  if (file == "-") {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!readAll(stdin, &bytes, &error)) {
      fail({"read standard input", ZK_RESULT_IOERROR, -1, -1, -1, error});
      return false;
    }
    stream_ = std::make_unique<MemoryStream>(std::move(bytes));
    return true;
  }
  // Looked at by name first because opening a named pipe for reading can wait until some program
  // writes to it.
  const FileKind kind = fileKind(file);
  if (kind == FileKind::kDirectory) {
    fail({"open the file", ZK_RESULT_FILEERROR, -1, -1, -1, "a directory, not a document"});
    return false;
  }
  if (kind == FileKind::kStream) {
    fail({"open the file", ZK_RESULT_FILEERROR, -1, -1, -1,
          "a stream that cannot seek: give it as - (standard input), which is read whole "
          "into memory"});
    return false;
  }
  input_ = openFile(file, "rb");
  if (input_ == nullptr) {
    fail({"open the file", ZK_RESULT_FILEERROR, -1, -1, -1,
          "cannot open the file: " + systemMessage(errno)});
    return false;
  }
  // Asked again of the open file, for a stream its name did not give away. After a refusal input_
  // remains set and the destructor closes it.
  if (!isSeekable(input_)) {
    fail({"open the file", ZK_RESULT_FILEERROR, -1, -1, -1,
          "a stream that cannot seek: give it as - (standard input), which is read whole "
          "into memory"});
    return false;
  }
  stream_ = std::make_unique<FileStream>(input_);
  return true;
}

// To be called once per session: a second call would replace handle_ and reader_ without releasing
// the first ones.
bool Session::openDocument(const std::string& file) {
  // Set before anything can fail, since the failure texts name the file.
  file_ = file;
  if (!loadLibrary() || !openStream(file)) return false;
  int32_t rc = reader_->OpenDocument(stream_.get(), &pageCount_, 0);
  // causeFromFile uses the type later to keep from reading a VUDA document as TIFF.
  reader_->GetFileType(&fileType_);
  if (!check(rc, "OpenDocument")) return false;
  // Set only after success, so the destructor does not close a document that never opened.
  documentOpen_ = true;
  return true;
}

// Every failure of the session passes through here: it is printed at once and also kept, in order,
// for failuresJson.
void Session::fail(const Failure& failure) {
  failures_.push_back(failure);
  fflush(stdout);  // what was reported before the failure shows before it
  std::string line = json_ ? failureJson(failure) : failureText(failure);
  fprintf(stderr, "%s\n", line.c_str());
}

// Goes back to the document's own bytes for a reason more exact than the table's. An empty answer
// means nothing more was found, and the table then supplies the text.
std::string Session::causeFromFile(const std::string& call, int32_t code, int64_t page) {
  if (stream_ == nullptr) return "";
  HostStream* stream = stream_.get();
  const ByteSource read = [stream](uint64_t at, uint8_t* out, size_t n) {
    return stream->readAt(at, out, n);
  };
  // The header alone is examined here, as no page exists yet when the open is refused.
  if (call == "OpenDocument" && code == ZK_RESULT_BADFILEFORMAT) {
    const std::string kind = headerKind(read);
    return kind.empty() ? "" : "not a document the reader reads: " + kind;
  }
  const bool vuda = fileType_ == MRC_FILE_VUDA_KIND2 || fileType_ == MRC_FILE_VUDA_KIND3;
  // A negative page means the failure belongs to no page; leaving here also keeps the cast below
  // from turning -1 into a huge page number. VUDA documents have no TIFF directory to examine.
  if (code != ZK_RESULT_NOSUPPORT || page < 0 || vuda) return "";
  if (call != "OpenPage" && call != "DecodeImage") return "";
  const std::string cause = tiffPageRefusal(read, static_cast<uint32_t>(page));
  if (cause.empty()) return "";
  return (call == "OpenPage" ? "the reader does not read this page: "
                             : "the reader does not decode this image: ") +
         cause;
}

// Takes the first reason it has, in this order: the caller's detail, a codec request the host
// could not meet, what the file itself shows, and last, by leaving the detail empty, the table of
// meanings.
bool Session::check(int32_t code, const char* call, int64_t page, int64_t layer, int64_t image,
                    const std::string& detail) {
  const bool hostCodecAsked = probe_ != nullptr && probe_->asked;
  const uint32_t compression = hostCodecAsked ? probe_->compression : 0;
  // Cleared before the result is tested, so that a request made during a successful call is not
  // blamed for a later failure.
  if (probe_ != nullptr) probe_->asked = false;
  if (code == ZK_RESULT_OK) return true;
  std::string why = detail;
  // All three conditions are needed: a refusal without a codec request has another cause, for
  // which the file is searched below.
  if (why.empty() && code == ZK_RESULT_NOSUPPORT && hostCodecAsked &&
      std::string(call) == "DecodeImage") {
    why = "the reader does not decode TIFF compression " + std::to_string(compression) +
          " itself and no host codec is registered";
  }
  if (why.empty()) why = causeFromFile(call, code, page);
  fail({call, code, page, layer, image, why});
  return false;
}

// A negative page or layer is left out. With both given, the text runs "mrchost: FILE: page 0:
// layer 1 (mask) image 0: RESULT (meaning)".
std::string Session::failureText(const Failure& f) const {
  std::string text = "mrchost: " + file_ + ": ";
  if (f.page >= 0) text += "page " + std::to_string(f.page) + ": ";
  if (f.layer >= 0) {
    text += "layer " + std::to_string(f.layer) + " (" + layerName(static_cast<uint32_t>(f.layer)) +
            ") image " + std::to_string(f.image) + ": ";
  }
  const std::string meaning = f.detail.empty() ? meaningOf(f.call, f.code) : f.detail;
  return text + resultName(f.code) + " (" + meaning + ")";
}

std::string Session::failureJson(const Failure& f) const {
  std::string text = "{\"file\":" + jsonString(file_);
  if (f.page >= 0) text += ",\"page\":" + std::to_string(f.page);
  if (f.layer >= 0) {
    text += ",\"layer\":" + std::to_string(f.layer) +
            ",\"layerName\":" + jsonString(layerName(static_cast<uint32_t>(f.layer))) +
            ",\"image\":" + std::to_string(f.image);
  }
  // Chosen by the same rule as in failureText, so both forms give the same reason; only this one
  // also names the call and gives the numeric code.
  const std::string meaning = f.detail.empty() ? meaningOf(f.call, f.code) : f.detail;
  return text + ",\"call\":" + jsonString(f.call) +
         ",\"result\":" + jsonString(resultName(f.code)) + ",\"code\":" + std::to_string(f.code) +
         ",\"meaning\":" + jsonString(meaning) + "}";
}

// The objects stand in the order the failures happened; with none, the answer is an empty array.
std::string Session::failuresJson() const {
  std::string text = "[";
  for (size_t k = 0; k < failures_.size(); ++k) {
    if (k != 0) text += ",";
    text += failureJson(failures_[k]);
  }
  return text + "]";
}
