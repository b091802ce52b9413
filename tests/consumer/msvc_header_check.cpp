// The public header as an MSVC-built host sees it: parsed by clang-cl in MSVC mode for 32-bit
// Windows (windows_test.sh), without any library header.  A host's stream overrides each slot
// with the header's convention, and every slot and the factory type are __stdcall there.

#include "mrc/mrc_reader.h"

namespace {

template <typename A, typename B>
struct Same {
  static const bool value = false;
};
template <typename A>
struct Same<A, A> {
  static const bool value = true;
};

class Stream final : public IMrcStream {
 public:
  uint32_t MRC_CALL Read(uint8_t*, uint32_t) override { return 0; }
  uint32_t MRC_CALL Write(const uint8_t*, uint32_t) override { return 0; }
  uint32_t MRC_CALL Seek(uint32_t position) override { return position; }
  uint32_t MRC_CALL Tell() override { return 0; }
  uint32_t MRC_CALL Op4() override { return 0; }
};

#if defined(_M_IX86)
static_assert(Same<decltype(&IMrcStream::Read),
                   uint32_t (__stdcall IMrcStream::*)(uint8_t*, uint32_t)>::value,
              "IMrcStream slots are __stdcall");
static_assert(Same<decltype(&IMrcReader::ReadBand),
                   int32_t (__stdcall IMrcReader::*)(uint8_t*, uint32_t, uint32_t)>::value,
              "IMrcReader slots are __stdcall");
static_assert(Same<decltype(&IStripDecoder::DecodeStrip),
                   int32_t (__stdcall IStripDecoder::*)(uint8_t*, uint32_t, uint32_t, uint32_t*,
                                                        const uint8_t*, uint32_t, uint32_t)>::value,
              "IStripDecoder slots are __stdcall");
static_assert(Same<CreateMrcReaderFn, int32_t(__stdcall*)(IMrcReader**)>::value,
              "the factories are __stdcall");
#endif

}  // namespace

int32_t OpenWith(IMrcReader* reader) {
  Stream stream;
  uint16_t pages = 0;
  CreateMrcReaderFn create = &CreateMrcReader;
  (void)create;
  return reader->OpenDocument(&stream, &pages, 0);
}
