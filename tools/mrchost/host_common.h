// host_common.h: the render command's entry; the document stream over a file and where the
// library is found come from session.h.

#ifndef MRC_TOOLS_MRCHOST_HOST_COMMON_H_
#define MRC_TOOLS_MRCHOST_HOST_COMMON_H_

#include <cstdint>
#include <cstdio>
#include <string>

#include "mrc/mrc_reader.h"
#include "tools/mrchost/session.h"  // FileStream, defaultLibraryPath

// mrchost render ARGS...: the exit status.
int RenderCommand(int argc, char** argv);

#endif  // MRC_TOOLS_MRCHOST_HOST_COMMON_H_
