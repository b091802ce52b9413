// platform_internal.h: what the platform forms (platform_posix.cpp, platform_win32.cpp) share
// with platform_common.cpp.  Nothing outside platform/ includes it.

#ifndef MRC_PLATFORM_PLATFORM_INTERNAL_H_
#define MRC_PLATFORM_PLATFORM_INTERNAL_H_

#include <cstddef>

// True for a directory separator of this platform ('/', and on Windows also a backslash).
bool platIsSeparator(char c);

// When a test hook set the directory, copies it into buf (the module directory with a trailing
// separator, the system directory without one), stores the length copied (0 when it does not
// fit) in *len and answers true; answers false when no hook is set.
bool platForcedModuleDirectory(char* buf, size_t size, size_t* len);
bool platForcedSystemDirectory(char* buf, size_t size, size_t* len);

// Copies len bytes of text and a terminator into buf; answers len, or 0 (and an empty buf) when
// they do not fit.
size_t platCopyOut(const char* text, size_t len, char* buf, size_t size);

// The length of dir without its trailing separators (a lone root separator stays).
size_t platTrimmedDirectoryLength(const char* dir, size_t len);

#endif  // MRC_PLATFORM_PLATFORM_INTERNAL_H_
