// host_common.h: what the render command of mrchost uses: the document stream over a file and
// where the library is found (session.h), and the command's entry.

#ifndef MRC_TOOLS_MRCHOST_HOST_COMMON_H_
#define MRC_TOOLS_MRCHOST_HOST_COMMON_H_

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "mrc/mrc_reader.h"
#include "tools/mrchost/session.h"  // defaultLibraryPath

// The document stream over a file.
class FileStream final : public IMrcStream {
 public:
  explicit FileStream(FILE* f) : f_(f) {}
  uint32_t Read(uint8_t* buffer, uint32_t size) override {
    return static_cast<uint32_t>(fread(buffer, 1, size, f_));
  }
  uint32_t Write(const uint8_t*, uint32_t) override { return 0; }
  uint32_t Seek(uint32_t position) override {
    if (fseeko(f_, static_cast<off_t>(position), SEEK_SET) != 0) return Tell();
    return position;
  }
  uint32_t Tell() override { return static_cast<uint32_t>(ftello(f_)); }
  uint32_t Op4() override { return 0; }

 private:
  FILE* f_;
};


// mrchost render ARGS...: the exit status.
int RenderCommand(int argc, char** argv);

#endif  // MRC_TOOLS_MRCHOST_HOST_COMMON_H_
