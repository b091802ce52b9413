// mrc_reader.h: the public interface of the MRC document reader library.
//
// A host loads libmrcreader.so.0 (mrcreader.dll on Windows), calls CreateMrcReader (or
// CreateMrcReader2) for a reader, calls Init once, and hands the reader a document stream of its
// own (IMrcStream).  It then opens a page, decodes the page's layer images, sets the view
// (output size, type, clip, layers) and reads the composed page band by band into its own
// buffer.
//
// Every interface here is a table of virtual slots in a fixed order; the order is part of the
// interface.  Integers are 32-bit.  Results are public result codes (ZK_RESULT_*) unless a slot
// says otherwise: 0 to 9999 mean success (500 and up with a warning), -9999 to -667 failure.
//
// Every slot and both exports are MRC_CALL: __stdcall on 32-bit Windows, the COM convention
// (the object is the first argument on the stack, the callee pops the arguments), so that a
// host built by any Windows compiler calls them, and implements IMrcStream and the codec
// interfaces, alike; elsewhere it is empty and the platform's own convention holds.
//
// Threads: different readers may be used on different threads at once; one reader is used by
// one thread at a time (the host serialises calls on a reader it shares), and calls the host's
// stream and codec factory on the calling thread.  The library creates no threads.
//
// This is the only header a host includes; it compiles as C++11 and later with GCC, clang and
// MSVC.

#ifndef MRC_MRC_READER_H_
#define MRC_MRC_READER_H_

#include <stdint.h>

#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#define MRC_CALL __stdcall
#else
#define MRC_CALL
#endif

#if defined(__GNUC__) && !defined(_WIN32)
#define MRC_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define MRC_EXPORT extern "C"  // the DLL's exports are named by its .def file
#endif

// ---- public result codes ----
enum ZkResult : int32_t {
  ZK_RESULT_OK = 0,
  ZK_RESULT_PRINTEDHIGHLIGHTS = 1,
  ZK_RESULT_NOTENOUGHINFO = 2,
  ZK_RESULT_ENDOFLIST = 3,
  ZK_RESULT_WARNING = 500,
  ZK_RESULT_CANTSPLITPAGE = 502,
  ZK_RESULT_OUTOFMEMORY = -1000,
  ZK_RESULT_BADPARAM = -1001,
  ZK_RESULT_BADINSTHANDLE = -1002,
  ZK_RESULT_BADIMGHANDLE = -1003,
  ZK_RESULT_BADIMGTYPE = -1004,
  ZK_RESULT_BADIMGDATA = -1005,
  ZK_RESULT_BADTASKHANDLE = -1006,
  ZK_RESULT_BADSEQUENCE = -1007,
  ZK_RESULT_BADSEGMENTNUMBER = -1008,
  ZK_RESULT_BADFILETOKEN = -1009,
  ZK_RESULT_ENDOFDATA = -1010,
  ZK_RESULT_NOTIMPLEMENTED = -1011,
  ZK_RESULT_INTERNALERROR = -1012,
  ZK_RESULT_UNKNOWNERROR = -1013,
  ZK_RESULT_CANCEL = -1014,
  ZK_RESULT_SELFCANCEL = -1015,
  ZK_RESULT_PROFILENOTFOUND = -1016,
  ZK_RESULT_COLORDLLNOTFOUND = -1017,
  ZK_RESULT_NOINSTANCE = -1018,
  ZK_RESULT_BUFFEROVERFLOW = -1020,
  ZK_RESULT_BADFILEFORMAT = -2000,
  ZK_RESULT_IOERROR = -2001,
  ZK_RESULT_FILEERROR = -2002,
  ZK_RESULT_BADFILEMODE = -2003,
  ZK_RESULT_NOSUPPORT = -2004,
  ZK_RESULT_LOADTWAINDLLERROR = -3000,
  ZK_RESULT_BADSCANINDEX = -3001,
  ZK_RESULT_LOADSCANNERERROR = -3002,
  ZK_RESULT_UNLOADSCANNERERROR = -3003,
  ZK_RESULT_PIXSCANERROR = -3004,
  ZK_RESULT_BADSCANSOURCE = -3005,
  ZK_RESULT_LOADSCANCONFIGERROR = -3006,
  ZK_RESULT_SCANNOTREADYTRANSFER = -3007,
  ZK_RESULT_SCANNEREXIST = -3008,
  ZK_RESULT_BADLANG = -4000,
  ZK_RESULT_ACCESSDENIED = -4001,
  ZK_RESULT_REGIONMISMATCH = -4002,
  ZK_RESULT_NOVERIFIER = -4003,
  ZK_RESULT_NOTEXTPLANE = -4004,
  ZK_RESULT_BADPAGETYPE = -4005,
  ZK_RESULT_BADHANDLE = -4006,
  ZK_RESULT_OUTOFHANDLES = -4007,
  ZK_RESULT_BADRGNDESCRIPTOR = -4008,
  ZK_RESULT_BADIMGRGNDESCRIPTOR = -4009,
  ZK_RESULT_UNMAPPEDOCRERROR = -4010,
  ZK_RESULT_APICONFIGERROR = -4011,
  ZK_RESULT_BADPAGEITEM = -4012,
  ZK_RESULT_TOOMANYRESOLUTIONS = -4013,
  ZK_RESULT_OCR_FATAL = -4014,
};

// The name of a public result code ("ZK_RESULT_OK" ...), or NULL for a code without one.
inline const char* ZkResultName(int32_t code) {
  struct NamedCode {
    int32_t code;
    const char* name;
  };
  static constexpr NamedCode kNames[] = {
      {ZK_RESULT_OK, "ZK_RESULT_OK"},
      {ZK_RESULT_PRINTEDHIGHLIGHTS, "ZK_RESULT_PRINTEDHIGHLIGHTS"},
      {ZK_RESULT_NOTENOUGHINFO, "ZK_RESULT_NOTENOUGHINFO"},
      {ZK_RESULT_ENDOFLIST, "ZK_RESULT_ENDOFLIST"},
      {ZK_RESULT_WARNING, "ZK_RESULT_WARNING"},
      {ZK_RESULT_CANTSPLITPAGE, "ZK_RESULT_CANTSPLITPAGE"},
      {ZK_RESULT_OUTOFMEMORY, "ZK_RESULT_OUTOFMEMORY"},
      {ZK_RESULT_BADPARAM, "ZK_RESULT_BADPARAM"},
      {ZK_RESULT_BADINSTHANDLE, "ZK_RESULT_BADINSTHANDLE"},
      {ZK_RESULT_BADIMGHANDLE, "ZK_RESULT_BADIMGHANDLE"},
      {ZK_RESULT_BADIMGTYPE, "ZK_RESULT_BADIMGTYPE"},
      {ZK_RESULT_BADIMGDATA, "ZK_RESULT_BADIMGDATA"},
      {ZK_RESULT_BADTASKHANDLE, "ZK_RESULT_BADTASKHANDLE"},
      {ZK_RESULT_BADSEQUENCE, "ZK_RESULT_BADSEQUENCE"},
      {ZK_RESULT_BADSEGMENTNUMBER, "ZK_RESULT_BADSEGMENTNUMBER"},
      {ZK_RESULT_BADFILETOKEN, "ZK_RESULT_BADFILETOKEN"},
      {ZK_RESULT_ENDOFDATA, "ZK_RESULT_ENDOFDATA"},
      {ZK_RESULT_NOTIMPLEMENTED, "ZK_RESULT_NOTIMPLEMENTED"},
      {ZK_RESULT_INTERNALERROR, "ZK_RESULT_INTERNALERROR"},
      {ZK_RESULT_UNKNOWNERROR, "ZK_RESULT_UNKNOWNERROR"},
      {ZK_RESULT_CANCEL, "ZK_RESULT_CANCEL"},
      {ZK_RESULT_SELFCANCEL, "ZK_RESULT_SELFCANCEL"},
      {ZK_RESULT_PROFILENOTFOUND, "ZK_RESULT_PROFILENOTFOUND"},
      {ZK_RESULT_COLORDLLNOTFOUND, "ZK_RESULT_COLORDLLNOTFOUND"},
      {ZK_RESULT_NOINSTANCE, "ZK_RESULT_NOINSTANCE"},
      {ZK_RESULT_BUFFEROVERFLOW, "ZK_RESULT_BUFFEROVERFLOW"},
      {ZK_RESULT_BADFILEFORMAT, "ZK_RESULT_BADFILEFORMAT "},  // the name ends with a blank
      {ZK_RESULT_IOERROR, "ZK_RESULT_IOERROR"},
      {ZK_RESULT_FILEERROR, "ZK_RESULT_FILEERROR"},
      {ZK_RESULT_BADFILEMODE, "ZK_RESULT_BADFILEMODE"},
      {ZK_RESULT_NOSUPPORT, "ZK_RESULT_NOSUPPORT"},
      {ZK_RESULT_LOADTWAINDLLERROR, "ZK_RESULT_LOADTWAINDLLERROR"},
      {ZK_RESULT_BADSCANINDEX, "ZK_RESULT_BADSCANINDEX"},
      {ZK_RESULT_LOADSCANNERERROR, "ZK_RESULT_LOADSCANNERERROR"},
      {ZK_RESULT_UNLOADSCANNERERROR, "ZK_RESULT_UNLOADSCANNERERROR"},
      {ZK_RESULT_PIXSCANERROR, "ZK_RESULT_PIXSCANERROR"},
      {ZK_RESULT_BADSCANSOURCE, "ZK_RESULT_BADSCANSOURCE"},
      {ZK_RESULT_LOADSCANCONFIGERROR, "ZK_RESULT_LOADSCANCONFIGERROR"},
      {ZK_RESULT_SCANNOTREADYTRANSFER, "ZK_RESULT_SCANNOTREADYTRANSFER"},
      {ZK_RESULT_SCANNEREXIST, "ZK_RESULT_SCANNEREXIST"},
      {ZK_RESULT_BADLANG, "ZK_RESULT_BADLANG"},
      {ZK_RESULT_ACCESSDENIED, "ZK_RESULT_ACCESSDENIED"},
      {ZK_RESULT_REGIONMISMATCH, "ZK_RESULT_REGIONMISMATCH"},
      {ZK_RESULT_NOVERIFIER, "ZK_RESULT_NOVERIFIER"},
      {ZK_RESULT_NOTEXTPLANE, "ZK_RESULT_NOTEXTPLANE"},
      {ZK_RESULT_BADPAGETYPE, "ZK_RESULT_BADPAGETYPE"},
      {ZK_RESULT_BADHANDLE, "ZK_RESULT_BADHANDLE"},
      {ZK_RESULT_OUTOFHANDLES, "ZK_RESULT_OUTOFHANDLES"},
      {ZK_RESULT_BADRGNDESCRIPTOR, "ZK_RESULT_BADRGNDESCRIPTOR"},
      {ZK_RESULT_BADIMGRGNDESCRIPTOR, "ZK_RESULT_BADIMGRGNDESCRIPTOR"},
      {ZK_RESULT_UNMAPPEDOCRERROR, "ZK_RESULT_UNMAPPEDOCRERROR"},
      {ZK_RESULT_APICONFIGERROR, "ZK_RESULT_APICONFIGERROR"},
      {ZK_RESULT_BADPAGEITEM, "ZK_RESULT_BADPAGEITEM"},
      {ZK_RESULT_TOOMANYRESOLUTIONS, "ZK_RESULT_TOOMANYRESOLUTIONS"},
      {ZK_RESULT_OCR_FATAL, "ZK_RESULT_OCR_FATAL"},
  };
  for (const NamedCode& n : kNames) {
    if (n.code == code) return n.name;
  }
  return nullptr;
}

// ---- public image types (SetOutputType, HasImageType) ----
enum PublicImageType : uint32_t {
  MRC_IMAGE_BILEVEL = 1,
  MRC_IMAGE_GRAY4 = 2,
  MRC_IMAGE_GRAY8 = 3,
  MRC_IMAGE_PALETTE4 = 4,
  MRC_IMAGE_PALETTE8 = 5,
  MRC_IMAGE_RGB24 = 6,
};

// The file types GetFileType reports.
enum MrcFileType : int32_t {
  MRC_FILE_UNKNOWN = -1,
  MRC_FILE_VUDA_KIND2 = 0,
  MRC_FILE_VUDA_KIND3 = 7,
  MRC_FILE_TIFFFX_CLASS7 = 51,
  MRC_FILE_TIFFFX_CLASS6 = 56,
  MRC_FILE_TIFFFX_CLASS8 = 57,  // TIFF-FX classes 8 to 17 are 57 to 66 in order
  MRC_FILE_TIFFFX = 60,         // class 11: what a TIFF document is detected as
  MRC_FILE_TIFFFX_CLASS17 = 66,
  MRC_FILE_MRC_FAMILY4 = 67,  // the two reported types of the MRC_ document family
  MRC_FILE_MRC_FAMILY5 = 68,
};

// Layer flags of SetLayerFlags: which layers take part in the render.
enum MrcLayerFlag : uint32_t {
  MRC_LAYER_BACKGROUND = 1,
  MRC_LAYER_FOREGROUND = 2,
  MRC_LAYER_EXTRA_IMAGES = 4,
};

// The option block of SetLayerFlagsEx.
struct LayerFlagsOption {
  uint32_t size;       // must be 16
  uint32_t mode;       // render mode 0, 1 or 2 (scaling quality)
  uint32_t reserved1;  // must be 0
  uint32_t reserved2;  // must be 0
};

static_assert(sizeof(LayerFlagsOption) == 16, "the option block is four 32-bit words");

// The host's document stream.  The reader calls Read and Seek only; the stream is borrowed
// from OpenDocument until the document is closed.
class IMrcStream {
 public:
  virtual uint32_t MRC_CALL Read(uint8_t* buffer, uint32_t size) = 0;         // answers bytes read
  virtual uint32_t MRC_CALL Write(const uint8_t* buffer, uint32_t size) = 0;  // never called
  virtual uint32_t MRC_CALL Seek(uint32_t position) = 0;  // answers the new position
  virtual uint32_t MRC_CALL Tell() = 0;
  virtual uint32_t MRC_CALL Op4() = 0;  // a fifth operation, handed on only

 protected:
  ~IMrcStream() = default;
};

// ---- the host's plug-in decoders, for TIFF compressions the reader does not know ----
// A result in -9999 to -667 is a failure; any other result is success.

class IStripDecoder {
 public:
  virtual int32_t MRC_CALL QueryInterface(uint32_t id, void** out) = 0;  // never called
  virtual int32_t MRC_CALL AddRef() = 0;                                 // never called
  virtual int32_t MRC_CALL Release() = 0;
  virtual int32_t MRC_CALL Reserved3() = 0;  // never called
  virtual int32_t MRC_CALL Reserved4() = 0;  // never called
  virtual int32_t MRC_CALL Reserved5() = 0;  // never called
  // Decodes one strip: rowsPerStrip rows of the announced row length into out.
  virtual int32_t MRC_CALL DecodeStrip(uint8_t* out, uint32_t zero, uint32_t rowsPerStrip,
                                       uint32_t* rowsDecoded, const uint8_t* in, uint32_t inSize,
                                       uint32_t last) = 0;

 protected:
  ~IStripDecoder() = default;
};

// The parameter block of ICodecDecoder::Begin: {16, 0, 1, 0}.
struct CodecParams {
  uint32_t size;
  uint32_t value1;
  uint32_t value2;
  uint32_t value3;
};

static_assert(sizeof(CodecParams) == 16, "the parameter block is four 32-bit words");

class ICodecDecoder {
 public:
  // Id 19 asks for the IStripDecoder.
  virtual int32_t MRC_CALL QueryInterface(uint32_t id, void** out) = 0;
  virtual int32_t MRC_CALL AddRef() = 0;  // never called
  virtual int32_t MRC_CALL Release() = 0;
  virtual int32_t MRC_CALL Begin(uint32_t width, uint32_t height, uint32_t bytesPerLine,
                                 void* codecInfo, CodecParams* params, uint32_t mode) = 0;
  virtual int32_t MRC_CALL Reserved4() = 0;  // never called
  virtual int32_t MRC_CALL End() = 0;

 protected:
  ~ICodecDecoder() = default;
};

constexpr uint32_t kStripDecoderInterfaceId = 19;

class ICodecFactory {
 public:
  virtual int32_t MRC_CALL QueryInterface(uint32_t id, void** out) = 0;  // never called
  virtual int32_t MRC_CALL AddRef() = 0;                                 // never called
  virtual int32_t MRC_CALL Release() = 0;                                // never called
  // tiffCompression is the 16-bit TIFF Compression value of the layer image.
  virtual int32_t MRC_CALL FindCodec(int32_t fileType, uint32_t tiffCompression,
                                     void** codecInfo) = 0;
  virtual int32_t MRC_CALL Reserved4() = 0;  // never called
  virtual int32_t MRC_CALL Reserved5() = 0;  // never called
  virtual int32_t MRC_CALL CreateDecoder(void* codecInfo, uint32_t one,
                                         ICodecDecoder** decoder) = 0;

 protected:
  ~ICodecFactory() = default;
};

// ---- the reader ----
class IMrcReader {
 public:
  virtual int32_t MRC_CALL Init() = 0;  // 0: 1 success, 0 failure
  virtual int32_t MRC_CALL OpenDocument(IMrcStream* stream, uint16_t* pageCount,
                                        uint32_t ignored) = 0;
  virtual int32_t MRC_CALL OpenPage(uint32_t pageIndex) = 0;
  virtual int32_t MRC_CALL GetFileType(int32_t* fileType) = 0;  // always answers 0
  virtual int32_t MRC_CALL GetPageSize(uint32_t* height, uint32_t* width, uint32_t* xResolution,
                                       uint32_t* yResolution) = 0;
  virtual uint32_t MRC_CALL GetImageCount(uint32_t layer) = 0;     // number of images
  virtual int32_t MRC_CALL HasImageType(uint32_t publicType) = 0;  // 1 or 0
  virtual int32_t MRC_CALL GetAnnotationCount(uint32_t* count) = 0;
  virtual int32_t MRC_CALL GetAnnotationInfo(uint32_t index, uint32_t* type, uint32_t* value1,
                                             uint32_t* value2, uint32_t* value3, uint32_t* value4,
                                             uint32_t* value5, uint32_t* dataLength) = 0;
  virtual int32_t MRC_CALL GetAnnotationData(uint32_t index, uint32_t size, uint8_t* buffer) = 0;
  virtual int32_t MRC_CALL DecodeImage(uint32_t layer, uint32_t image) = 0;  // 10
  virtual int32_t MRC_CALL SetOutputType(uint32_t publicType) = 0;           // always answers 0
  virtual int32_t MRC_CALL SetView(uint32_t height, uint32_t width, uint32_t ignored1,
                                   uint32_t ignored2,
                                   uint32_t* clip) = 0;  // clip: x, y, width, height, or NULL
  virtual int32_t MRC_CALL SetLayerFlags(uint32_t flags) = 0;
  virtual int32_t MRC_CALL StartRender(uint32_t bytesPerLine) = 0;
  virtual int32_t MRC_CALL ReadBand(uint8_t* buffer, uint32_t ignored, uint32_t lineCount) = 0;
  virtual int32_t MRC_CALL EndRender() = 0;
  virtual int32_t MRC_CALL GetPalette(uint8_t* rgb) = 0;  // 768 bytes
  virtual void MRC_CALL CloseDocument() = 0;
  virtual void MRC_CALL Release() = 0;
  virtual void MRC_CALL FreeViewImage() = 0;  // 20
  virtual void MRC_CALL FreeImages() = 0;
  virtual int32_t MRC_CALL SetCodecFactory(ICodecFactory* factory) = 0;
  virtual int32_t MRC_CALL SetLayerFlagsEx(uint32_t flags, LayerFlagsOption* option,
                                           uint32_t ignored) = 0;
  virtual int32_t MRC_CALL StartRenderEx(uint32_t bytesPerLine, uint32_t ignored1,
                                         uint32_t ignored2) = 0;
  virtual int32_t MRC_CALL ReadBandEx(uint8_t* buffer, uint32_t a, uint32_t lineCount,
                                      uint32_t ignored1, uint32_t ignored2) = 0;
  virtual int32_t MRC_CALL EndRenderEx(uint32_t ignored1, uint32_t ignored2) = 0;
  virtual int32_t MRC_CALL GetPaletteEx(uint8_t* rgb, uint32_t ignored1,
                                        uint32_t ignored2) = 0;  // 27

 protected:
  ~IMrcReader() = default;
};

// The library's two exports: store a new reader in *out and answer 1, or answer 0 when memory
// runs out (leaving *out untouched).
MRC_EXPORT int32_t MRC_CALL CreateMrcReader(IMrcReader** out);
MRC_EXPORT int32_t MRC_CALL CreateMrcReader2(IMrcReader** out);

using CreateMrcReaderFn = int32_t(MRC_CALL*)(IMrcReader** out);

#endif  // MRC_MRC_READER_H_
