// exports.cpp: the library's two exports.
//
// Both allocate a reader, store it in *out and answer 1, or answer 0 when memory runs out and
// leave *out untouched.  The start-up code builds the logger and the dispatchers on first use;
// the module's own directory is found when the profile is looked for (through dladdr, or the
// module handle that DllMain recorded, dll_main.cpp).

#include "mrc/mrc_reader.h"
#include "reader/host/mrc_reader.h"

namespace {

int32_t createReader(IMrcReader** out) {
  if (out == nullptr) return 0;
  MrcReader* reader = NewMrcReader();
  if (reader == nullptr) return 0;
  *out = reader;
  return 1;
}

}  // namespace

MRC_EXPORT int32_t MRC_CALL CreateMrcReader(IMrcReader** out) {
  return createReader(out);
}

MRC_EXPORT int32_t MRC_CALL CreateMrcReader2(IMrcReader** out) {
  return createReader(out);
}
