// bench_wavelet: the benchmarks' A4 colour page brought to 100 dpi (827 x 1169, each pixel the
// mean of a 3 x 3 block), and its grey, decoded from wavelet streams as the VUDA reader decodes
// a wavelet layer (into a framed pixr of one or three channels), beside two peers:
//   - our JPEG layer decode of the same picture as baseline JPEG of about the same size (the
//     libjpeg quality whose stream comes nearest the wavelet stream's size; the strip glue in
//     mode 3, planes in word order, or mode 5 for grey);
//   - libopenjp2 decoding in this process, from memory, on one thread, a JPEG 2000 codestream
//     of the same picture that opj_compress wrote at about the same size (9/7 wavelet, -I -r),
//     its components cut to 8-bit planes.
// Wavelet streams of 5 levels (the layers' usual form) are measured against both peers, of 3
// and 1 level against the JPEG glue.  Each pair's counters give ours / peer (below 1: the
// wavelet decoder is faster).
//
// The three codings of one picture cannot be compared byte for byte; the program prints each
// decode's peak signal-to-noise ratio against the picture instead, the stream sizes, and the
// peak memory of each decode, measured in a child process (maximum resident size above that of
// a child that decodes nothing).  Without opj_compress (libopenjp2-tools) the openjp2 pairs are
// skipped with a message.

#include <benchmark/benchmark.h>
#include <openjpeg.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/support/colour_page.h"
#include "bench/support/output_check.h"
#include "bench/support/pair.h"
#include "codecs/jpeg/strip_glue.h"
#include "codecs/wavelet/wavelet.h"
#include "imagelib/pixr.h"
#include "tools/jpegenc/jpegenc.h"
#include "tools/waveenc/waveenc.h"

namespace {

constexpr int32_t kWidth = (kPageWidth + 2) / 3;
constexpr int32_t kHeight = kPageHeight / 3;
constexpr int32_t kStripRows = 128;
constexpr int32_t kFinalThreshold = 16;
constexpr size_t kPlaneStride = size_t(kWidth + 3) / 4 * 4;

waveenc::Picture pageAt100Dpi(int32_t channels) {
  const std::vector<uint8_t> rgb = makeColourPage();
  waveenc::Picture colour{kWidth, kHeight, 3, std::vector<uint8_t>(size_t(kWidth) * kHeight * 3)};
  for (int32_t c = 0; c < 3; ++c) {
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        int32_t sum = 0, n = 0;
        for (int32_t dy = 0; dy < 3; ++dy) {
          for (int32_t dx = 0; dx < 3 && 3 * x + dx < int32_t(kPageWidth); ++dx, ++n) {
            sum += rgb[((size_t(3 * y + dy) * kPageWidth) + 3 * x + dx) * 3 + c];
          }
        }
        colour.at(c, x, y) = static_cast<uint8_t>((sum + n / 2) / n);
      }
    }
  }
  if (channels == 3) return colour;
  waveenc::Picture grey{kWidth, kHeight, 1, std::vector<uint8_t>(size_t(kWidth) * kHeight)};
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      grey.at(0, x, y) = static_cast<uint8_t>(
          (299 * colour.at(0, x, y) + 587 * colour.at(1, x, y) + 114 * colour.at(2, x, y) + 500) /
          1000);
    }
  }
  return grey;
}

// The picture's samples pixel by pixel (as libjpeg and the PNM files take them).
std::vector<uint8_t> interleaved(const waveenc::Picture& p) {
  std::vector<uint8_t> out(size_t(p.width) * p.height * p.channels);
  for (int32_t y = 0; y < p.height; ++y) {
    for (int32_t x = 0; x < p.width; ++x) {
      for (int32_t c = 0; c < p.channels; ++c) {
        out[(size_t(y) * p.width + x) * p.channels + c] = p.at(c, x, y);
      }
    }
  }
  return out;
}

// The baseline JPEG quality whose stream size comes nearest `target` bytes (sizes grow with
// quality).
std::vector<uint8_t> jpegNear(const waveenc::Picture& p, size_t target, int* quality) {
  const std::vector<uint8_t> samples = interleaved(p);
  auto encode = [&](int q) {
    return p.channels == 3 ? encodeRgbJpeg(samples, p.width, p.height, q)
                           : encodeGreyJpeg(samples, p.width, p.height, q);
  };
  int lo = 1, hi = 100;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (encode(mid).size() < target) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  std::vector<uint8_t> best = encode(lo);
  *quality = lo;
  if (lo > 1) {
    std::vector<uint8_t> below = encode(lo - 1);
    const auto off = [&](const std::vector<uint8_t>& s) {
      return s.size() > target ? s.size() - target : target - s.size();
    };
    if (off(below) < off(best)) {
      best = std::move(below);
      *quality = lo - 1;
    }
  }
  return best;
}

// A JPEG 2000 codestream from opj_compress (9/7 wavelet, rate for about `target` bytes);
// empty when the tool is not there.
std::vector<uint8_t> openJpegNear(const waveenc::Picture& p, size_t target, std::string* why) {
  char dir[] = "/tmp/bench_wavelet_XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    *why = "no temporary directory";
    return {};
  }
  const std::string in = std::string(dir) + (p.channels == 3 ? "/in.ppm" : "/in.pgm");
  const std::string out = std::string(dir) + "/out.j2k";
  {
    std::ofstream f(in, std::ios::binary);
    f << (p.channels == 3 ? "P6" : "P5") << "\n" << p.width << " " << p.height << "\n255\n";
    const std::vector<uint8_t> samples = interleaved(p);
    f.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size()));
  }
  const double ratio = double(size_t(p.width) * p.height * p.channels) / double(target);
  char command[512];
  snprintf(command, sizeof command, "opj_compress -i %s -o %s -I -r %.3f >/dev/null 2>&1",
           in.c_str(), out.c_str(), ratio);
  std::vector<uint8_t> bytes;
  if (system(command) == 0) {
    std::ifstream f(out, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  if (bytes.empty()) *why = "opj_compress (libopenjp2-tools) did not write a codestream";
  std::remove(in.c_str());
  std::remove(out.c_str());
  rmdir(dir);
  return bytes;
}

struct Cursor {
  const std::vector<uint8_t>* bytes;
  size_t at;
};

uint32_t waveRead(IPWState*, void* handle, void* buffer, uint32_t count) {
  auto* c = static_cast<Cursor*>(handle);
  if (count > c->bytes->size() - c->at) return kIpDecodeError;
  memcpy(buffer, c->bytes->data() + c->at, count);
  c->at += count;
  return kIpOk;
}

uint32_t jpegRead(IPWState*, void* handle, void* buffer, uint32_t count, uint32_t* bytesRead) {
  auto* c = static_cast<Cursor*>(handle);
  size_t n = std::min<size_t>(count, c->bytes->size() - c->at);
  memcpy(buffer, c->bytes->data() + c->at, n);
  c->at += n;
  *bytesRead = static_cast<uint32_t>(n);
  return 0;
}

// libopenjp2's stream over the bytes in memory.
OPJ_SIZE_T opjRead(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* c = static_cast<Cursor*>(user);
  const size_t left = c->bytes->size() - c->at;
  if (left == 0) return static_cast<OPJ_SIZE_T>(-1);
  const size_t k = std::min<size_t>(n, left);
  memcpy(buffer, c->bytes->data() + c->at, k);
  c->at += k;
  return k;
}

OPJ_OFF_T opjSkip(OPJ_OFF_T n, void* user) {
  auto* c = static_cast<Cursor*>(user);
  const size_t left = c->bytes->size() - c->at;
  const size_t k = n < 0 ? 0 : std::min<size_t>(size_t(n), left);
  c->at += k;
  return OPJ_OFF_T(k);
}

OPJ_BOOL opjSeek(OPJ_OFF_T at, void* user) {
  auto* c = static_cast<Cursor*>(user);
  if (at < 0 || size_t(at) > c->bytes->size()) return OPJ_FALSE;
  c->at = size_t(at);
  return OPJ_TRUE;
}

// One layer: the picture, its three codings, and the decoders' outputs.
struct Layer {
  IPWState state{};
  waveenc::Picture picture;
  std::vector<uint8_t> wavelet, jpeg, j2k;
  int quality = 0;
  std::string noJ2k;
  pixr* target = nullptr;
  std::vector<std::vector<uint8_t>> planes;  // the JPEG glue's, then openjp2's, word order

  Layer(int32_t channels, int32_t levels) : picture(pageAt100Dpi(channels)) {
    i_initState(&state, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr, nullptr, 200, nullptr, nullptr, sizeof state);
    wavelet = waveenc::encodePicture(picture, levels, kStripRows, kFinalThreshold).bytes;
    jpeg = jpegNear(picture, wavelet.size(), &quality);
    if (levels == 5) j2k = openJpegNear(picture, wavelet.size(), &noJ2k);
    if (channels == 3) {
      w_createMultiPixr(&state, kWidth, kHeight, 8, 0, 0, kPixrFrame, 3, kPixrColorRgb, nullptr,
                        &target);
    } else {
      w_createPixr(&state, kWidth, kHeight, 8, 0, 0, kPixrFrame, &target);
    }
    planes.assign(size_t(channels), std::vector<uint8_t>(kPlaneStride * kHeight));
  }

  uint32_t decodeWavelet() {
    Cursor cursor{&wavelet, 0};
    return iw_dwaveDecodeToPixr(&state, waveRead, &cursor, &target);
  }

  uint32_t decodeJpeg() {
    IWJpegDecoder decoder;
    memset(&decoder, 0, sizeof decoder);
    Cursor cursor{&jpeg, 0};
    uint32_t w = 0, h = 0, n = 0;
    const uint32_t channels = uint32_t(picture.channels);
    iw_djpegSetBufferedImage(&state, &decoder, 0);
    uint32_t code = iw_djpegStart(&state, &decoder, jpegRead, &cursor, 0, channels == 3 ? 3 : 5,
                                  1.0, &w, &h, &n, 0, 0, nullptr);
    IwJpegRows rows = nullptr;
    uint32_t perRead = 0;
    if (code == 0) code = iw_djpegAllocRows(&state, &decoder, 0, &rows);
    if (code == 0) code = iw_djpegGetRowsPerRead(&state, &decoder, &perRead);
    for (uint32_t y = 0; code == 0 && y < h; y += perRead) {
      for (uint32_t p = 0; p < channels; ++p) {
        for (uint32_t r = 0; r < perRead && y + r < h; ++r) {
          rows[p][r] = planes[p].data() + (y + r) * kPlaneStride;
        }
      }
      code = iw_djpegReadRows(&state, &decoder, rows);
    }
    if (rows != nullptr) iw_djpegFreeRows(&state, &decoder, 0, rows);
    if (code == 0) code = iw_djpegFinish(&state, &decoder);
    if (code != 0) {
      jpeg_destroy_decompress(&decoder.cinfo);
      iw_djpegFreeErrorMgr(&state, &decoder);
    }
    return code;
  }

  // libopenjp2 from memory on the calling thread, its components cut to 8-bit planes in word
  // order as the others write them.
  uint32_t decodeOpenJpeg() {
    Cursor cursor{&j2k, 0};
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    opj_stream_set_user_data(stream, &cursor, nullptr);
    opj_stream_set_user_data_length(stream, j2k.size());
    opj_stream_set_read_function(stream, opjRead);
    opj_stream_set_skip_function(stream, opjSkip);
    opj_stream_set_seek_function(stream, opjSeek);
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_image_t* image = nullptr;
    bool ok = opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &image) &&
              opj_decode(codec, stream, image) && opj_end_decompress(codec, stream);
    ok = ok && image->numcomps == uint32_t(picture.channels);
    for (uint32_t c = 0; ok && c < image->numcomps; ++c) {
      const opj_image_comp_t& comp = image->comps[c];
      ok = comp.w == uint32_t(kWidth) && comp.h == uint32_t(kHeight);
      for (int32_t y = 0; ok && y < kHeight; ++y) {
        const OPJ_INT32* from = comp.data + size_t(y) * kWidth;
        uint8_t* to = planes[c].data() + y * kPlaneStride;
        for (int32_t x = 0; x < kWidth; ++x) {
          to[x ^ 3] = static_cast<uint8_t>(std::clamp<OPJ_INT32>(from[x], 0, 255));
        }
      }
    }
    if (image != nullptr) opj_image_destroy(image);
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    return ok ? 0 : 1;
  }

  // PSNR of 8-bit channels (at x ^ 3 in rows of stride bytes) against the picture.
  double psnr(const std::vector<const uint8_t*>& channels, size_t stride) const {
    double squares = 0;
    for (int32_t c = 0; c < picture.channels; ++c) {
      for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
          const double d = double(channels[c][y * stride + (x ^ 3)]) - picture.at(c, x, y);
          squares += d * d;
        }
      }
    }
    const double mse = squares / (double(kWidth) * kHeight * picture.channels);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
  }
  double psnrOfPlanes() const {
    std::vector<const uint8_t*> c;
    for (const auto& p : planes) c.push_back(p.data());
    return psnr(c, kPlaneStride);
  }
  double psnrOfWavelet() {
    std::vector<const uint8_t*> c;
    int32_t bytesPerLine = 0;
    w_getPixrBytesPerLine(&state, target, &bytesPerLine);
    for (int32_t k = 0; k < picture.channels; ++k) {
      pixr* channel = nullptr;
      uint8_t* start = nullptr;
      w_getPixrChannel(&state, target, k, &channel);
      w_getPixrImageStart(&state, channel, &start);
      c.push_back(start);
    }
    return psnr(c, size_t(bytesPerLine));
  }
};

// Layers by (channels, levels), made on first use.
Layer& layer(int32_t channels, int32_t levels) {
  static std::map<std::pair<int32_t, int32_t>, Layer*> made;
  Layer*& l = made[{channels, levels}];
  if (l == nullptr) l = new Layer(channels, levels);
  return *l;
}

const char* name(int32_t channels) {
  return channels == 3 ? "colour" : "grey";
}

// range(0): channels (3 colour, 1 grey); range(1): levels.
void BM_WaveletBesideJpegGlue(benchmark::State& st) {
  Layer& l = layer(int32_t(st.range(0)), int32_t(st.range(1)));
  uint32_t code = 0;
  runPair(
      st, [&] { code |= l.decodeWavelet(); }, [&] { code |= l.decodeJpeg(); });
  if (code != 0) st.SkipWithError("decode failed");
  st.SetItemsProcessed(st.iterations() * kWidth * kHeight);
  st.SetLabel(std::string(name(int32_t(st.range(0)))) + ", JPEG quality " +
              std::to_string(l.quality));
}
BENCHMARK(BM_WaveletBesideJpegGlue)
    ->Args({3, 5})
    ->Args({1, 5})
    ->Args({3, 3})
    ->Args({1, 3})
    ->Args({3, 1})
    ->Args({1, 1})
    ->Iterations(kPairRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_WaveletBesideOpenJpeg(benchmark::State& st) {
  Layer& l = layer(int32_t(st.range(0)), 5);
  if (l.j2k.empty()) {
    st.SkipWithError(l.noJ2k.c_str());
    for (auto _ : st) {
    }
    return;
  }
  uint32_t code = 0;
  runPair(
      st, [&] { code |= l.decodeWavelet(); }, [&] { code |= l.decodeOpenJpeg(); });
  if (code != 0) st.SkipWithError("decode failed");
  st.SetItemsProcessed(st.iterations() * kWidth * kHeight);
  st.SetLabel(name(int32_t(st.range(0))));
}
BENCHMARK(BM_WaveletBesideOpenJpeg)
    ->Arg(3)
    ->Arg(1)
    ->Iterations(kPairRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The peak resident size of a child that runs the decode once, in KiB.
long childPeak(Layer& l, int which) {
  pid_t pid = fork();
  if (pid == 0) {
    uint32_t code = which == 1   ? l.decodeWavelet()
                    : which == 2 ? l.decodeJpeg()
                    : which == 3 ? l.decodeOpenJpeg()
                                 : 0;
    _exit(code == 0 ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || status != 0) return -1;
  return usage.ru_maxrss;
}

void describe(int32_t channels) {
  Layer& l = layer(channels, 5);
  uint32_t code = l.decodeWavelet();
  const double wave = code == 0 ? l.psnrOfWavelet() : 0;
  code |= l.decodeJpeg();
  const double jpg = l.psnrOfPlanes();
  double j2k = 0;
  if (!l.j2k.empty()) {
    code |= l.decodeOpenJpeg();
    j2k = l.psnrOfPlanes();
  }
  std::printf(
      "%s layer %d x %d: wavelet stream %zu bytes (5 levels), JPEG quality %d %zu bytes, JPEG "
      "2000 %zu bytes%s%s\n",
      name(channels), kWidth, kHeight, l.wavelet.size(), l.quality, l.jpeg.size(), l.j2k.size(),
      l.j2k.empty() ? ": " : "", l.noJ2k.c_str());
  char detail[256];
  snprintf(detail, sizeof detail,
           "three codings of one picture; PSNR against it: wavelet %.2f dB, JPEG %.2f dB, JPEG "
           "2000 %.2f dB%s",
           wave, jpg, j2k, code != 0 ? " (a decode failed)" : "");
  noteOutputs(std::string("the ") + name(channels) + " layer's three decoders", code == 0, detail,
              false);
  const long base = childPeak(l, 0), w = childPeak(l, 1), j = childPeak(l, 2);
  const long o = l.j2k.empty() ? -1 : childPeak(l, 3);
  std::printf("  peak memory above an idle child: wavelet %ld KiB, JPEG glue %ld KiB", w - base,
              j - base);
  if (o >= 0) std::printf(", openjp2 %ld KiB", o - base);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  unsetenv("OPJ_NUM_THREADS");  // libopenjp2 on the calling thread only
  const bool check = checkOnly(&argc, argv);
  describe(3);
  describe(1);
  if (check) return outputsStatus();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return outputsStatus();
}
