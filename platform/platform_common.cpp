// platform_common.cpp: the parts of platform.h that both platform forms share: the processor
// probe, the test hooks, path separators and the copy-out rule of the directory functions.
//
//   plat_pathHasDirectory, plat_hasMultimediaWords, plat_setModuleDirectoryForTest,
//   plat_setSystemDirectoryForTest, plat_forceWordSize; private (platform_internal.h):
//   platIsSeparator, platCopyOut, platTrimmedDirectoryLength, platForcedModuleDirectory,
//   platForcedSystemDirectory

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/platform_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

std::string& moduleDirOverride() {
  static std::string dir;
  return dir;
}

std::string& systemDirOverride() {
  static std::string dir;
  return dir;
}

int gForcedWordSize = 0;

}  // namespace

bool platIsSeparator(char c) {
#if defined(_WIN32)
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

size_t platCopyOut(const char* text, size_t len, char* buf, size_t size) {
  if (buf == nullptr || size == 0) return 0;
  if (len >= size) {
    buf[0] = '\0';
    return 0;
  }
  memcpy(buf, text, len);
  buf[len] = '\0';
  return len;
}

size_t platTrimmedDirectoryLength(const char* dir, size_t len) {
  while (len > 1 && platIsSeparator(dir[len - 1])) --len;
  return len;
}

bool platForcedModuleDirectory(char* buf, size_t size, size_t* len) {
  const std::string& forced = moduleDirOverride();
  if (forced.empty()) return false;
  std::string dir = forced;
  if (!platIsSeparator(dir.back())) dir += kPlatPathSeparator;
  *len = platCopyOut(dir.c_str(), dir.size(), buf, size);
  return true;
}

bool platForcedSystemDirectory(char* buf, size_t size, size_t* len) {
  const std::string& forced = systemDirOverride();
  if (forced.empty()) return false;
  *len = platCopyOut(forced.c_str(), platTrimmedDirectoryLength(forced.c_str(), forced.size()), buf,
                     size);
  return true;
}

bool plat_pathHasDirectory(const char* path) {
  if (path == nullptr) return false;
  for (const char* c = path; *c != '\0'; ++c) {
#if defined(_WIN32)
    if (*c == ':') return true;
#endif
    if (platIsSeparator(*c)) return true;
  }
  return false;
}

bool plat_hasMultimediaWords() {
  if (gForcedWordSize != 0) return gForcedWordSize == 8;
#if defined(__x86_64__) || defined(__i386__)
  // Asked once: the row converters ask for every row, and CPUID traps in a virtual machine.
  static const bool kMmx = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (edx & (1u << 23)) != 0;  // MMX
  }();
  return kMmx;
#else
  return true;  // 64-bit words are native on every 64-bit target we build for
#endif
}

void plat_setModuleDirectoryForTest(const char* dir) {
  moduleDirOverride() = dir ? dir : "";
}

void plat_setSystemDirectoryForTest(const char* dir) {
  systemDirOverride() = dir ? dir : "";
}

void plat_forceWordSize(int wordSize) {
  gForcedWordSize = (wordSize == 4 || wordSize == 8) ? wordSize : 0;
}
