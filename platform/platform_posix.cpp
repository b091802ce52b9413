// platform_posix.cpp: POSIX forms of the services declared in platform.h.
//
//   plat_moduleDirectory, plat_systemDirectory, plat_pathHasDirectory, plat_getProfileString,
//   plat_debugOutput, the critical sections and the file functions.

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/platform.h"
#include "platform/platform_internal.h"

#ifndef MRC_SYSTEM_DIR
// Locates directories, reads profile files and wraps stdio streams and a recursive mutex for POSIX
// systems. The directory functions ask the test hooks first, then copy out all or nothing, whereas
// profile values are cut to the buffer. Each profile lookup opens, scans and closes the file
// itself, so nothing is cached between calls. A critical section must be initialised before it is
// entered, and a PlatFile belongs to the caller from plat_fileOpen until plat_fileClose deletes
// it.
#define MRC_SYSTEM_DIR "/etc"
#endif

namespace {

// The first text is a slice of the line buffer with no terminator of its own, hence the explicit
// length.
bool equalNoCase(const char* a, size_t alen, const char* b) {
  size_t blen = strlen(b);
  if (alen != blen) return false;
  for (size_t i = 0; i < alen; ++i) {
    // tolower is undefined for negative values, which a signed char gives for bytes above 0x7F.
    if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

void trim(const char*& begin, const char*& end) {
  while (begin < end && isspace(static_cast<unsigned char>(*begin))) ++begin;
  while (end > begin && isspace(static_cast<unsigned char>(end[-1]))) --end;
}

// Unlike platCopyOut, keeps what fits: "value" with size 4 stores "val" and returns 3.
size_t storeTruncated(const char* begin, size_t len, char* buf, size_t size) {
  if (buf == nullptr || size == 0) return 0;
  if (len > size - 1) len = size - 1;
  memcpy(buf, begin, len);
  buf[len] = '\0';
  return len;
}

}  // namespace

size_t plat_moduleDirectory(char* buf, size_t size) {
  size_t len = 0;
  if (platForcedModuleDirectory(buf, size, &len)) return len;
  Dl_info info;
  // Looking up this function's own address names the shared object holding it, even when another
  // program loaded it.
  if (dladdr(reinterpret_cast<void*>(&plat_moduleDirectory), &info) == 0 ||
      info.dli_fname == nullptr) {
    return platCopyOut("", 0, buf, size);
  }
  const char* name = info.dli_fname;
  const char* slash = strrchr(name, '/');
  if (slash == nullptr) return platCopyOut("./", 2, buf, size);
  // The +1 keeps the slash: "/opt/lib/x.so" gives "/opt/lib/", length 9.
  return platCopyOut(name, static_cast<size_t>(slash - name) + 1, buf, size);
}

size_t plat_systemDirectory(char* buf, size_t size) {
  size_t len = 0;
  if (platForcedSystemDirectory(buf, size, &len)) return len;
  return platCopyOut(MRC_SYSTEM_DIR,
                     platTrimmedDirectoryLength(MRC_SYSTEM_DIR, strlen(MRC_SYSTEM_DIR)), buf, size);
}

size_t plat_getProfileString(const char* section, const char* key, const char* defaultValue,
                             char* buf, size_t size, const char* path) {
  const char* def = defaultValue != nullptr ? defaultValue : "";
  if (buf == nullptr || size == 0) return 0;
  FILE* f = (path != nullptr && section != nullptr && key != nullptr) ? fopen(path, "rb") : nullptr;
  if (f == nullptr) return storeTruncated(def, strlen(def), buf, size);

  bool inSection = false;
  char line[4096];
  size_t result = 0;
  bool found = false;
  while (!found && fgets(line, sizeof line, f) != nullptr) {
    const char* begin = line;
    const char* end = line + strlen(line);
    // The file is opened in binary mode, so this also removes the CR and LF at the line's end.
    trim(begin, end);
    if (begin == end || *begin == ';') continue;
    if (*begin == '[') {
      const char* close = static_cast<const char*>(memchr(begin, ']', end - begin));
      if (close == nullptr) continue;
      const char* nameBegin = begin + 1;
      const char* nameEnd = close;
      trim(nameBegin, nameEnd);
      // Any other header ends the section, and a repeated one resumes it; the first matching key
      // wins.
      inSection = equalNoCase(nameBegin, nameEnd - nameBegin, section);
      continue;
    }
    if (!inSection) continue;
    // Splitting at the first '=' lets a value contain more: "a=b=c" gives key "a" and value "b=c".
    const char* eq = static_cast<const char*>(memchr(begin, '=', end - begin));
    if (eq == nullptr) continue;
    const char* keyBegin = begin;
    const char* keyEnd = eq;
    trim(keyBegin, keyEnd);
    if (!equalNoCase(keyBegin, keyEnd - keyBegin, key)) continue;
    const char* valBegin = eq + 1;
    const char* valEnd = end;
    trim(valBegin, valEnd);
    // The length test stops a lone quote from counting as both ends. Blanks inside the quotes
    // survive, as trimming is already done.
    if (valEnd - valBegin >= 2 &&
        ((*valBegin == '"' && valEnd[-1] == '"') || (*valBegin == '\'' && valEnd[-1] == '\''))) {
      ++valBegin;
      --valEnd;
    }
    result = storeTruncated(valBegin, static_cast<size_t>(valEnd - valBegin), buf, size);
    // A separate flag is needed because an empty value also stores 0 characters, yet must not fall
    // back to the default.
    found = true;
  }
  fclose(f);
  if (!found) return storeTruncated(def, strlen(def), buf, size);
  return result;
}

void plat_debugOutput(const char* text) {
  if (text == nullptr) return;
  fputs(text, stderr);
  fflush(stderr);
}

void plat_initCriticalSection(PlatCriticalSection* cs) {
  cs->impl = new (std::nothrow) std::recursive_mutex();
}

void plat_enterCriticalSection(PlatCriticalSection* cs) {
  if (cs->impl != nullptr) static_cast<std::recursive_mutex*>(cs->impl)->lock();
}

void plat_leaveCriticalSection(PlatCriticalSection* cs) {
  if (cs->impl != nullptr) static_cast<std::recursive_mutex*>(cs->impl)->unlock();
}

void plat_deleteCriticalSection(PlatCriticalSection* cs) {
  delete static_cast<std::recursive_mutex*>(cs->impl);
  // Null makes later enter and leave calls skip the mutex.
  cs->impl = nullptr;
}

struct PlatFile {
  FILE* stream;
};

PlatFile* plat_fileOpen(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  FILE* f = fopen(path, mode);
  if (f == nullptr) return nullptr;
  auto* file = new (std::nothrow) PlatFile{f};
  // Without a wrapper nobody would own the stream, so it is closed here.
  if (file == nullptr) fclose(f);
  return file;
}

int plat_fileClose(PlatFile* file) {
  if (file == nullptr) return -1;
  const int rc = fclose(file->stream) == 0 ? 0 : -1;
  delete file;
  return rc;
}

size_t plat_fileRead(PlatFile* file, void* buffer, size_t size) {
  return size == 0 ? 0 : fread(buffer, 1, size, file->stream);
}

size_t plat_fileWrite(PlatFile* file, const void* buffer, size_t size) {
  return size == 0 ? 0 : fwrite(buffer, 1, size, file->stream);
}

int plat_fileGetc(PlatFile* file) {
  const int c = fgetc(file->stream);
  // Bytes arrive as 0 to 255, so 0xFF stays distinct from -1.
  return c == EOF ? -1 : c;
}

uint64_t plat_fileRemaining(PlatFile* file) {
  struct stat st {};
  if (fstat(fileno(file->stream), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  const long pos = ftell(file->stream);
  // A position past the end would wrap the unsigned subtraction to a huge count.
  if (pos < 0 || static_cast<uint64_t>(pos) > static_cast<uint64_t>(st.st_size)) return 0;
  return static_cast<uint64_t>(st.st_size) - static_cast<uint64_t>(pos);
}

int plat_fileCommit(PlatFile* file) {
  // fsync covers only data the kernel already has, so the stdio buffer must be flushed first.
  if (fflush(file->stream) != 0) return -1;
  return fsync(fileno(file->stream)) == 0 ? 0 : -1;
}
