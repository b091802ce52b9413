// library_path.cpp: where mrchost finds the reader library.

#include <unistd.h>

#include "tools/mrchost/host_common.h"

std::string defaultLibraryPath() {
  char exe[4096];
  // readlink writes no terminator, so one byte is kept for it.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "libmrcreader.so";
  exe[n] = '\0';
  std::string dir(exe);
  // Keeps the last slash: /opt/bin/mrchost becomes /opt/bin/.
  dir.erase(dir.rfind('/') + 1);
  for (const char* rel : {"../lib/libmrcreader.so", "libmrcreader.so"}) {
    std::string path = dir + rel;
    if (access(path.c_str(), R_OK) == 0) return path;
  }
  // A name without a slash makes dlopen use the loader's search path.
  return "libmrcreader.so";
}
