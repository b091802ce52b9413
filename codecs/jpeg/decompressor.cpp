// decompressor.cpp: the decompressor interface: error record, header reads, settings,
// decompression.
//
// Each entry that calls the library arms the error record's recovery point first (JDX_GUARD);
// the fatal handler formats the message, translates its code, releases the decompressor's memory
// and jumps back to that entry, which returns the code.  Between the recovery point and the
// library call no object with a destructor is alive, so the jump skips no clean-up.
//
// Beside the handlers the error record carries a progress monitor that ends a sequential stream
// with more scans than components, and creation caps the library's working memory, so that a
// small hostile stream can neither make the library decode the image over and over nor claim
// gigabytes of coefficient buffers.
//
//   jdxTranslateMessage, jdxLibraryRaised, jdxFail, jdx_create, jdx_createFromMemory,
//   jdx_setScale, jdx_forceGray, jdx_setColorSpaces, jdx_setSmoothing, jdx_bufferedImage,
//   jdx_setRawOutput, jdx_startDecompress, jdx_getRowsAvailable, jdx_readScanlines,
//   jdx_readRawData, jdx_startOutput, jdx_finishOutput, jdx_inputComplete, jdx_getWidth,
//   jdx_getHeight, jdx_getComponents, jdx_getDensity, jdx_getOutputPosition, jdx_getMessageText,
//   jdx_finish, jdx_destroy, jdx_free

#include "codecs/jpeg/decompressor.h"

#include <jerror.h>

#include <cmath>
#include <cstring>

#include "codecs/not_provided/not_provided.h"

// Arms the recovery point of the entry: a fatal error inside the library returns its code here.
#define JDX_GUARD(record) \
  if (setjmp((record)->recovery) != 0) return (record)->code

namespace {

// The installed library's messages in the version 6 numbering, by message identity.  That
// numbering is the version 6 list with three messages inserted at 5 ("Invalid cinfo - probable
// abort"), 14 ("Invalid quality setting specified") and 43 ("Memory alloc failure for error
// manager"), which this layer raises itself where it needs them.  Messages the installed library
// has and version 6 had not take the nearest listed meaning:
//   JERR_BAD_CROP_SPEC       -> 47 "Not implemented yet" (cropping is never asked for)
//   JERR_BAD_DCT_COEF        -> 15 "Invalid progressive parameters" (a progressive refinement
//                               beyond the coefficient range)
//   JERR_BAD_DROP_SAMPLING   -> 17 "Bogus sampling factors"
//   JERR_BAD_HUFF_TABLE      -> 28 "Bogus DHT counts" (its successor message)
//   JERR_BAD_LIB_VERSION     -> 5  "Invalid cinfo - probable abort"
//   JERR_BAD_STRUCT_SIZE     -> 5  "Invalid cinfo - probable abort"
//   JERR_NO_ARITH_TABLE      -> 1  (arithmetic coding, refused before decoding)
//   JERR_NOTIMPL             -> 47 "Not implemented yet" (its text changed, not its use)
//   JWRN_ADOBE_XFORM         -> 116 (an unknown marker parameter, decoded on)
//   JWRN_ARITH_BAD_CODE      -> 115 "Corrupt JPEG data: bad Huffman code" (its arithmetic twin)
//   JWRN_BOGUS_PROGRESSION   -> 119 "Invalid SOS parameters for sequential JPEG"
//   JWRN_BOGUS_ICC           -> 113 (corrupt marker data, decoded on)
// Warnings (113 to 120) are counted and never returned.  Trace messages have no number of
// their own here; they never end a call.  A code outside the table answers kJdxInvalidRecord, so
// that no fatal error of the library can come back as success.
struct MessageNumber {
  int installed;
  uint16_t number;
};

constexpr MessageNumber kMessageNumbers[] = {
    {JERR_ARITH_NOTIMPL, 1},
    {JERR_BAD_ALIGN_TYPE, 2},
    {JERR_BAD_ALLOC_CHUNK, 3},
    {JERR_BAD_BUFFER_MODE, 4},
    {JERR_BAD_COMPONENT_ID, 6},
    {JERR_BAD_CROP_SPEC, 47},
    {JERR_BAD_DCT_COEF, 15},
    {JERR_BAD_DCTSIZE, 7},
    {JERR_BAD_DROP_SAMPLING, 17},
    {JERR_BAD_HUFF_TABLE, 28},
    {JERR_BAD_IN_COLORSPACE, 8},
    {JERR_BAD_J_COLORSPACE, 9},
    {JERR_BAD_LENGTH, 10},
    {JERR_BAD_LIB_VERSION, 5},
    {JERR_BAD_MCU_SIZE, 11},
    {JERR_BAD_POOL_ID, 12},
    {JERR_BAD_PRECISION, 13},
    {JERR_BAD_PROGRESSION, 15},
    {JERR_BAD_PROG_SCRIPT, 16},
    {JERR_BAD_SAMPLING, 17},
    {JERR_BAD_SCAN_SCRIPT, 18},
    {JERR_BAD_STATE, 19},
    {JERR_BAD_STRUCT_SIZE, 5},
    {JERR_BAD_VIRTUAL_ACCESS, 20},
    {JERR_BUFFER_SIZE, 21},
    {JERR_CANT_SUSPEND, 22},
    {JERR_CCIR601_NOTIMPL, 23},
    {JERR_COMPONENT_COUNT, 24},
    {JERR_CONVERSION_NOTIMPL, 25},
    {JERR_DAC_INDEX, 26},
    {JERR_DAC_VALUE, 27},
    {JERR_DHT_INDEX, 29},
    {JERR_DQT_INDEX, 30},
    {JERR_EMPTY_IMAGE, 31},
    {JERR_EMS_READ, 32},
    {JERR_EMS_WRITE, 33},
    {JERR_EOI_EXPECTED, 34},
    {JERR_FILE_READ, 35},
    {JERR_FILE_WRITE, 36},
    {JERR_FRACT_SAMPLE_NOTIMPL, 37},
    {JERR_HUFF_CLEN_OVERFLOW, 38},
    {JERR_HUFF_MISSING_CODE, 39},
    {JERR_IMAGE_TOO_BIG, 40},
    {JERR_INPUT_EMPTY, 41},
    {JERR_INPUT_EOF, 42},
    {JERR_MISMATCHED_QUANT_TABLE, 44},
    {JERR_MISSING_DATA, 45},
    {JERR_MODE_CHANGE, 46},
    {JERR_NOTIMPL, 47},
    {JERR_NOT_COMPILED, 48},
    {JERR_NO_ARITH_TABLE, 1},
    {JERR_NO_BACKING_STORE, 49},
    {JERR_NO_HUFF_TABLE, 50},
    {JERR_NO_IMAGE, 51},
    {JERR_NO_QUANT_TABLE, 52},
    {JERR_NO_SOI, 53},
    {JERR_OUT_OF_MEMORY, 54},
    {JERR_QUANT_COMPONENTS, 55},
    {JERR_QUANT_FEW_COLORS, 56},
    {JERR_QUANT_MANY_COLORS, 57},
    {JERR_SOF_DUPLICATE, 58},
    {JERR_SOF_NO_SOS, 59},
    {JERR_SOF_UNSUPPORTED, 60},
    {JERR_SOI_DUPLICATE, 61},
    {JERR_SOS_NO_SOF, 62},
    {JERR_TFILE_CREATE, 63},
    {JERR_TFILE_READ, 64},
    {JERR_TFILE_SEEK, 65},
    {JERR_TFILE_WRITE, 66},
    {JERR_TOO_LITTLE_DATA, 67},
    {JERR_UNKNOWN_MARKER, 68},
    {JERR_VIRTUAL_BUG, 69},
    {JERR_WIDTH_OVERFLOW, 70},
    {JERR_XMS_READ, 71},
    {JERR_XMS_WRITE, 72},
    {JMSG_COPYRIGHT, 73},
    {JMSG_VERSION, 74},
    {JWRN_ADOBE_XFORM, 116},
    {JWRN_ARITH_BAD_CODE, 115},
    {JWRN_BOGUS_PROGRESSION, 119},
    {JWRN_EXTRANEOUS_DATA, 113},
    {JWRN_HIT_MARKER, 114},
    {JWRN_HUFF_BAD_CODE, 115},
    {JWRN_JFIF_MAJOR, 116},
    {JWRN_JPEG_EOF, 117},
    {JWRN_MUST_RESYNC, 118},
    {JWRN_NOT_SEQUENTIAL, 119},
    {JWRN_TOO_MUCH_DATA, 120},
    {JWRN_BOGUS_ICC, 113},
};

// Fatal error: the message text, then the fatal path with the translated code.
void onFatal(j_common_ptr common) {
  auto cinfo = reinterpret_cast<j_decompress_ptr>(common);
  JdxErrorRecord* record = jdxRecord(cinfo);
  (*record->pub.format_message)(common, record->message);
  jdxFail(cinfo, jdxTranslateMessage(record->pub.msg_code));
}

// Warnings (level -1) and trace messages (level > 0): formatted into the record, never printed.
// Only the first warning is formatted unless the trace level is 3 or more; all are counted.
void onMessage(j_common_ptr common, int level) {
  JdxErrorRecord* record = reinterpret_cast<JdxErrorRecord*>(common->err);
  if (level < 0) {
    if (record->pub.num_warnings == 0 || record->pub.trace_level >= 3) {
      (*record->pub.format_message)(common, record->message);
    }
    ++record->pub.num_warnings;
  } else if (record->pub.trace_level >= level) {
    (*record->pub.format_message)(common, record->message);
  }
}

void onOutput(j_common_ptr common) {
  JdxErrorRecord* record = reinterpret_cast<JdxErrorRecord*>(common->err);
  (*record->pub.format_message)(common, record->message);
}

// A sequential stream codes every component in exactly one scan; a stream with more scans than
// components is corrupt, and ending it here keeps a small input from making the library decode
// the whole image again for every scan it repeats.
void onProgress(j_common_ptr common) {
  auto cinfo = reinterpret_cast<j_decompress_ptr>(common);
  if (!cinfo->progressive_mode && cinfo->input_scan_number > cinfo->num_components) {
    ERREXIT(cinfo, JERR_EOI_EXPECTED);
  }
}

// The state test every entry starts with: a destroyed decompressor (or one without its error
// record) answers kJdxInvalidRecord and nothing is touched.
bool isLive(j_decompress_ptr cinfo) {
  return cinfo->err != nullptr && cinfo->global_state != 0;
}

// Fails the entry in progress with the library's own "Improper call" message unless the
// decompressor is in one of the states from low to high.
void requireState(j_decompress_ptr cinfo, int low, int high) {
  if (cinfo->global_state < low || cinfo->global_state > high) {
    ERREXIT1(cinfo, JERR_BAD_STATE, cinfo->global_state);
  }
}

// One value of a decompressor whose header has been read; the recovery point is armed here,
// so a state failure returns its code from this frame.
template <typename Get>
uint32_t headerValue(j_decompress_ptr cinfo, uint32_t* value, Get get) {
  if (!isLive(cinfo)) return kJdxInvalidRecord;
  JdxErrorRecord* record = jdxRecord(cinfo);
  JDX_GUARD(record);
  requireState(cinfo, kJdxStateReady, kJdxStateReady);
  *value = get(cinfo);
  return kIpOk;
}

// Reads the header; a stream of tables only is followed by a second read that requires the
// image (the library restarts the source for it, so input that ends there fails with
// kJdxEmptyInput).
uint32_t readHeader(j_decompress_ptr cinfo) {
  JdxErrorRecord* record = jdxRecord(cinfo);
  JDX_GUARD(record);
  if (jpeg_read_header(cinfo, FALSE) == JPEG_HEADER_TABLES_ONLY) {
    jpeg_read_header(cinfo, TRUE);
  }
  return kIpOk;
}

// Divisor of the output scale: the next of 1/1, 1/2, 1/4 and 1/8 not smaller than scale, with
// anything above 1 taken as 1 and anything below 1/8 (or not a number) as 1/8.
unsigned scaleDivisor(double scale) {
  if (!(scale >= 0.125)) return 8;
  if (scale > 0.5) return 1;
  if (scale > 0.25) return 2;
  if (scale > 0.125) return 4;
  return 8;
}

bool isBuffered(j_decompress_ptr cinfo) {
  return cinfo->buffered_image && cinfo->progressive_mode;
}

}  // namespace

uint32_t jdxTranslateMessage(int installedCode) {
  for (const MessageNumber& m : kMessageNumbers) {
    if (m.installed == installedCode) return m.number;
  }
  return kJdxInvalidRecord;
}

// A fatal message ends the entry that raised it, so the last message is that failure's only
// when it translates to the code answered; a code of this layer alone follows warnings and
// trace messages, which translate to other numbers (or to none).
bool jdxLibraryRaised(j_decompress_ptr cinfo, uint32_t code) {
  const JdxErrorRecord* record = cinfo != nullptr ? jdxRecord(cinfo) : nullptr;
  if (record == nullptr || code == kIpOk) return false;
  return record->pub.msg_code != JMSG_NOMESSAGE &&
         jdxTranslateMessage(record->pub.msg_code) == code;
}

void jdxFail(j_decompress_ptr cinfo, uint32_t code) {
  JdxErrorRecord* record = jdxRecord(cinfo);
  record->code = code;
  jpeg_destroy(reinterpret_cast<j_common_ptr>(cinfo));
  cinfo->src = nullptr;  // it lived in the released pools
  longjmp(record->recovery, 1);
}

namespace {

// Creation up to the source: the error record, the library's decompressor, its memory cap, the
// progress monitor and the marker processors.
uint32_t createRecord(IPWState* state, j_decompress_ptr cinfo, uint32_t keep,
                      JdxMarkerTable markers) {
  if (state == nullptr || cinfo == nullptr) return kJdxNoErrorRecord;
  // 1. A kept decompressor would need the library's private restart of its marker reader.
  if (keep != 0) return kIpBadParam;
  auto* record = static_cast<JdxErrorRecord*>(ip_allocHeader(state, sizeof(JdxErrorRecord)));
  if (record == nullptr) return kJdxNoErrorRecord;
  memset(record, 0, sizeof *record);
  jpeg_std_error(&record->pub);
  record->pub.error_exit = onFatal;
  record->pub.emit_message = onMessage;
  record->pub.output_message = onOutput;
  record->pub.trace_level = 0;
  record->pub.num_warnings = 0;
  record->state = state;
  cinfo->err = &record->pub;
  {
    JDX_GUARD(record);
    jpeg_create_decompress(cinfo);
    // Keep a smaller limit the environment (JPEGMEM) asked for.
    if (cinfo->mem->max_memory_to_use == 0 || cinfo->mem->max_memory_to_use > kJdxMemoryLimit) {
      cinfo->mem->max_memory_to_use = kJdxMemoryLimit;
    }
    record->progress.progress_monitor = onProgress;
    cinfo->progress = &record->progress;
    if (markers != nullptr) {
      for (int i = 0; i < 16; ++i) {
        if (markers[i] != nullptr) jpeg_set_marker_processor(cinfo, JPEG_APP0 + i, markers[i]);
      }
    }
  }
  return kIpOk;
}

}  // namespace

uint32_t jdx_create(IPWState* state, j_decompress_ptr cinfo, IwJpegReadFn readFn, void* handle,
                    uint32_t keep, JdxMarkerTable markers) {
  uint32_t code = createRecord(state, cinfo, keep, markers);
  if (code == kIpOk) code = jdx_setCallbackSource(state, cinfo, handle, readFn);
  if (code != kIpOk) return code;
  return readHeader(cinfo);
}

uint32_t jdx_createFromMemory(IPWState* state, j_decompress_ptr cinfo,
                              const JdxMemoryStream& stream, uint32_t keep,
                              JdxMarkerTable markers) {
  uint32_t code = createRecord(state, cinfo, keep, markers);
  if (code == kIpOk) code = jdx_setMemorySource(state, cinfo, stream);
  if (code != kIpOk) return code;
  return readHeader(cinfo);
}

uint32_t jdx_setScale(IPWState* state, j_decompress_ptr cinfo, double scale, uint32_t* width,
                      uint32_t* height) {
  if (!isLive(cinfo)) return kJdxInvalidRecord;
  JdxErrorRecord* record = jdxRecord(cinfo);
  JDX_GUARD(record);
  requireState(cinfo, kJdxStateReady, kJdxStateReady);
  const unsigned divisor = scaleDivisor(scale);
  cinfo->scale_num = 1;
  cinfo->scale_denom = divisor;
  *width = (cinfo->image_width + divisor - 1) / divisor;
  *height = (cinfo->image_height + divisor - 1) / divisor;
  return kIpOk;
}

uint32_t jdx_forceGray(IPWState* state, j_decompress_ptr cinfo) {
  if (!isLive(cinfo)) return kJdxInvalidRecord;
  JdxErrorRecord* record = jdxRecord(cinfo);
  JDX_GUARD(record);
  requireState(cinfo, kJdxStateReady, kJdxStateReady);
  cinfo->out_color_space = JCS_GRAYSCALE;
  cinfo->out_color_components = 1;
  cinfo->output_components = 1;
  return kIpOk;
}

uint32_t jdx_setColorSpaces(IPWState* state, j_decompress_ptr cinfo, int32_t space) {
  if (cinfo == nullptr) return kJdxInvalidRecord;
  cinfo->jpeg_color_space = static_cast<J_COLOR_SPACE>(space);
  cinfo->out_color_space = static_cast<J_COLOR_SPACE>(space);
  return kIpOk;
}

uint32_t jdx_setSmoothing(IPWState* state, j_decompress_ptr cinfo, uint32_t on) {
  if (!isLive(cinfo)) return kJdxInvalidRecord;
  JdxErrorRecord* record = jdxRecord(cinfo);
  JDX_GUARD(record);
  requireState(cinfo, kJdxStateReady, kJdxStateReadCoefs);
  record->smoothing.on = on != 0 ? 1 : 0;
  // Switched on after the start, the pass in progress smooths from its next block on.
  if (on != 0 && cinfo->global_state > kJdxStateReady) jdxWrapInverseTransforms(cinfo);
  return kIpOk;
}

uint32_t jdx_bufferedImage(IPWState* state, j_decompress_ptr cinfo, uint32_t request,
                           uint32_t* multiScan) {
  if (!isLive(cinfo)) return kJdxInvalidRecord;
  const bool progressive = cinfo->progressive_mode && cinfo->global_state >= kJdxStateReady;
  *multiScan = progressive ? 1 : 0;
  if (request != 0 && progressive) cinfo->buffered_image = TRUE;
  return kIpOk;
}

// 1. The refusals come first and go through the fatal path like any library error: an
//    arithmetic-coded stream (the library's message 1), then a progressive one (the progressive
//    decoder is left out and answers kJdxNotProvided).
// 2. Only the integer inverse transform and fancy upsampling are used; no quantisation.
uint32_t jdx_startDecompress(IPWState* state, j_decompress_ptr cinfo) {
  if (!isLive(cinfo)) return kJdxInvalidRecord;
  JdxErrorRecord* record = jdxRecord(cinfo);
  JDX_GUARD(record);
  if (cinfo->global_state == kJdxStateReady) {
    if (cinfo->arith_code) ERREXIT(cinfo, JERR_ARITH_NOTIMPL);
    if (cinfo->progressive_mode) jdxFail(cinfo, jinit_phuff_decoder(state, cinfo));
  }
  cinfo->dct_method = JDCT_ISLOW;
  cinfo->do_fancy_upsampling = TRUE;
  cinfo->quantize_colors = FALSE;
  jpeg_start_decompress(cinfo);
  const uint32_t code = jdxStartPassSmoothing(state, cinfo);
  if (code != kIpOk) jdxFail(cinfo, code);
  return kIpOk;
}

uint32_t jdx_getRowsAvailable(IPWState* state, j_decompress_ptr cinfo, uint32_t* rows) {
  if (!isLive(cinfo)) return kJdxInvalidRecord;
  JdxErrorRecord* record = jdxRecord(cinfo);
  JDX_GUARD(record);
  requireState(cinfo, kJdxStateScanning, kJdxStateScanning);
  const uint32_t group = 8u * static_cast<uint32_t>(cinfo->max_v_samp_factor);
  const uint32_t remaining = cinfo->output_height - cinfo->output_scanline;
  *rows = remaining < group ? remaining : group;
  return kIpOk;
}

// 1. A reduced scale fails before anything is read: the reduced inverse transforms are left out.
// 2. The loop never runs past the last row: a request for more rows than remain fails with the
//    library's own "too many scanlines" message, and a call that delivers nothing (the library
//    would have to suspend, which this source never does) ends it with kJdxCantSuspend.
uint32_t jdx_readScanlines(IPWState* state, j_decompress_ptr cinfo, JSAMPARRAY rows,
                           uint32_t count) {
  if (!isLive(cinfo)) return kJdxInvalidRecord;
  JdxErrorRecord* record = jdxRecord(cinfo);
  JDX_GUARD(record);
  if (count == 0) return kIpOk;
  if (cinfo->scale_denom > cinfo->scale_num) {
    const unsigned divisor = cinfo->scale_denom / (cinfo->scale_num != 0 ? cinfo->scale_num : 1);
    jdxFail(cinfo, divisor >= 8   ? jpeg_idct_1x1(state, cinfo)
                   : divisor >= 4 ? jpeg_idct_2x2(state, cinfo)
                                  : jpeg_idct_4x4(state, cinfo));
  }
  requireState(cinfo, kJdxStateScanning, kJdxStateScanning);
  if (count > cinfo->output_height - cinfo->output_scanline) {
    jdxFail(cinfo, kJdxTooManyScanlines);
  }
  uint32_t done = 0;
  while (done < count) {
    const JDIMENSION got = jpeg_read_scanlines(cinfo, rows + done, count - done);
    if (got == 0) jdxFail(cinfo, kJdxCantSuspend);
    done += got;
  }
  return kIpOk;
}

uint32_t jdx_setRawOutput(IPWState* state, j_decompress_ptr cinfo) {
  if (!isLive(cinfo)) return kJdxInvalidRecord;
  JdxErrorRecord* record = jdxRecord(cinfo);
  JDX_GUARD(record);
  requireState(cinfo, kJdxStateReady, kJdxStateReady);
  cinfo->raw_data_out = TRUE;
  // Grey output asked for: the library's own grey conversion would skip the other components;
  // without it (raw rows), they are skipped here.
  if (cinfo->out_color_space == JCS_GRAYSCALE) {
    for (int i = 1; i < cinfo->num_components; ++i) cinfo->comp_info[i].component_needed = FALSE;
  }
  return kIpOk;
}

// A read past the last row fails with "too many scanlines", a read that delivers nothing with
// 22, as jdx_readScanlines.
uint32_t jdx_readRawData(IPWState* state, j_decompress_ptr cinfo, JSAMPIMAGE planes,
                         uint32_t lines) {
  if (!isLive(cinfo)) return kJdxInvalidRecord;
  JdxErrorRecord* record = jdxRecord(cinfo);
  JDX_GUARD(record);
  requireState(cinfo, kJdxStateRaw, kJdxStateRaw);
  if (cinfo->output_scanline >= cinfo->output_height) jdxFail(cinfo, kJdxTooManyScanlines);
  if (jpeg_read_raw_data(cinfo, planes, lines) == 0) jdxFail(cinfo, kJdxCantSuspend);
  return kIpOk;
}

uint32_t jdx_startOutput(IPWState* state, j_decompress_ptr cinfo, int32_t scan) {
  if (!isLive(cinfo)) return kJdxInvalidRecord;
  if (!isBuffered(cinfo)) return kIpOk;
  JdxErrorRecord* record = jdxRecord(cinfo);
  JDX_GUARD(record);
  jpeg_start_output(cinfo, scan);
  const uint32_t code = jdxStartPassSmoothing(state, cinfo);
  if (code != kIpOk) jdxFail(cinfo, code);
  return kIpOk;
}

uint32_t jdx_finishOutput(IPWState* state, j_decompress_ptr cinfo) {
  if (!isLive(cinfo)) return kJdxInvalidRecord;
  if (!isBuffered(cinfo)) return kIpOk;
  JdxErrorRecord* record = jdxRecord(cinfo);
  JDX_GUARD(record);
  jpeg_finish_output(cinfo);
  return kIpOk;
}

uint32_t jdx_inputComplete(IPWState* state, j_decompress_ptr cinfo, uint32_t* done) {
  if (!isLive(cinfo)) return kJdxInvalidRecord;
  if (!isBuffered(cinfo)) {
    *done = 1;
    return kIpOk;
  }
  JdxErrorRecord* record = jdxRecord(cinfo);
  JDX_GUARD(record);
  const bool complete =
      jpeg_input_complete(cinfo) || cinfo->output_scan_number >= cinfo->input_scan_number;
  *done = complete ? 1 : 0;
  return kIpOk;
}

uint32_t jdx_getWidth(IPWState* state, j_decompress_ptr cinfo, uint32_t* value) {
  return headerValue(cinfo, value, [](j_decompress_ptr c) { return c->image_width; });
}

uint32_t jdx_getHeight(IPWState* state, j_decompress_ptr cinfo, uint32_t* value) {
  return headerValue(cinfo, value, [](j_decompress_ptr c) { return c->image_height; });
}

uint32_t jdx_getComponents(IPWState* state, j_decompress_ptr cinfo, uint32_t* value) {
  return headerValue(cinfo, value, [](j_decompress_ptr c) {
    return static_cast<uint32_t>(c->output_components != 0 ? c->output_components
                                                           : c->num_components);
  });
}

uint32_t jdx_getDensity(IPWState* state, j_decompress_ptr cinfo, uint32_t* x, uint32_t* y,
                        uint32_t* unit) {
  if (!isLive(cinfo)) return kJdxInvalidRecord;
  *x = cinfo->X_density;
  *y = cinfo->Y_density;
  *unit = cinfo->density_unit;
  return kIpOk;
}

uint32_t jdx_getOutputPosition(IPWState* state, j_decompress_ptr cinfo, uint32_t* scan,
                               uint32_t* scanline) {
  if (!isLive(cinfo)) return kJdxInvalidRecord;
  JdxErrorRecord* record = jdxRecord(cinfo);
  JDX_GUARD(record);
  requireState(cinfo, kJdxStateScanning, kJdxStateRaw);
  *scan = static_cast<uint32_t>(cinfo->output_scan_number);
  *scanline = cinfo->output_scanline;
  return kIpOk;
}

uint32_t jdx_getMessageText(IPWState* state, j_decompress_ptr cinfo, const char** address) {
  JdxErrorRecord* record = jdxRecord(cinfo);
  if (record == nullptr) {
    *address = nullptr;
    return kJdxInvalidRecord;
  }
  *address = record->message;
  return kIpOk;
}

// A failing finish keeps the error record for the caller's clean-up, as every failure does.
uint32_t jdx_finish(IPWState* state, j_decompress_ptr cinfo) {
  if (!isLive(cinfo)) return kJdxInvalidRecord;
  JdxErrorRecord* record = jdxRecord(cinfo);
  {
    JDX_GUARD(record);
    if (!jpeg_finish_decompress(cinfo)) jdxFail(cinfo, kJdxCantSuspend);
  }
  return jdx_destroy(state, cinfo);
}

uint32_t jdx_destroy(IPWState* state, j_decompress_ptr cinfo) {
  if (cinfo == nullptr) return kJdxInvalidRecord;
  jpeg_destroy_decompress(cinfo);
  cinfo->src = nullptr;
  void* block = cinfo->err;
  cinfo->err = nullptr;
  return jdx_free(state, &block);
}

uint32_t jdx_free(IPWState* state, void** block) {
  if (state == nullptr || block == nullptr || *block == nullptr) return kIpOk;
  ip_freeHeader(state, *block);
  *block = nullptr;
  return kIpOk;
}
