// platform_win32.cpp: Windows forms of the services declared in platform.h, over the wide
// (UTF-16) kernel services.
//
//   plat_setModuleHandle, plat_moduleDirectory, plat_systemDirectory, plat_getProfileString,
//   plat_debugOutput, the critical sections and the file functions; private: widen, narrow,
//   narrowPath, storeDefault, fillBuffer, flushBuffer
//
// Notes
//   1. Texts arrive and leave as UTF-8 and are UTF-16 at the kernel.  A path that does not fit
//      (kPlatMaxPath bytes of UTF-8, 519 UTF-16 units at the kernel) is not used: the call fails
//      as it would for a missing file; a path is never cut into another path.
//   2. A UTF-8 profile value that does not fit its buffer is cut before the first character
//      that does not fit, so it stays valid UTF-8 (the profile reader's "cut to size - 1" rule,
//      counted in bytes here).
//   3. A PlatFile buffers 64 KiB: reads fill the buffer, writes collect in it until it is full,
//      the file is committed or closed.  "ab" opens for appending only (FILE_APPEND_DATA), so
//      every write lands at the end as the C library's append mode does.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstring>
#include <new>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

constexpr size_t kWidePath = 520;  // 519 UTF-16 units and a terminator
constexpr size_t kFileBuffer = 64 * 1024;

HMODULE gModule = nullptr;

// UTF-8 text (terminated) into out (at most size units with the terminator); false when it is
// not valid UTF-8 or does not fit.
bool widen(const char* text, wchar_t* out, size_t size) {
  if (text == nullptr || size == 0) return false;
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out, static_cast<int>(size)) >
         0;
}

// len UTF-16 units of text into buf as UTF-8 and a terminator, cut before the first character
// that does not fit (note 2); answers the bytes stored.
size_t narrow(const wchar_t* text, size_t len, char* buf, size_t size) {
  if (buf == nullptr || size == 0) return 0;
  buf[0] = '\0';
  while (len > 0) {
    const int need =
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
    if (need > 0 && static_cast<size_t>(need) < size) {
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(len), buf, need, nullptr, nullptr);
      buf[need] = '\0';
      return static_cast<size_t>(need);
    }
    --len;
    if (len > 0 && text[len - 1] >= 0xD800 && text[len - 1] <= 0xDBFF) --len;  // a whole pair
  }
  return 0;
}

// len UTF-16 units of a path into buf as UTF-8 and a terminator; answers the bytes stored, or 0
// (and an empty buf) when the whole path does not fit (note 1).
size_t narrowPath(const wchar_t* text, size_t len, char* buf, size_t size) {
  if (buf == nullptr || size == 0) return 0;
  buf[0] = '\0';
  const int need =
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
  if (need <= 0 || static_cast<size_t>(need) >= size) return 0;
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(len), buf, need, nullptr, nullptr);
  buf[need] = '\0';
  return static_cast<size_t>(need);
}

// The default of the profile reader when the profile cannot even be asked: the UTF-8 default cut
// to size - 1 bytes, before a character that would not fit.
size_t storeDefault(const char* def, char* buf, size_t size) {
  size_t len = strlen(def);
  if (len > size - 1) {
    len = size - 1;
    while (len > 0 && (static_cast<unsigned char>(def[len]) & 0xC0) == 0x80) --len;
  }
  memcpy(buf, def, len);
  buf[len] = '\0';
  return len;
}

}  // namespace

void plat_setModuleHandle(void* module) {
  gModule = static_cast<HMODULE>(module);
}

size_t plat_moduleDirectory(char* buf, size_t size) {
  size_t len = 0;
  if (platForcedModuleDirectory(buf, size, &len)) return len;
  HMODULE module = gModule;
  if (module == nullptr &&
      GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&plat_moduleDirectory), &module) == 0) {
    return platCopyOut("", 0, buf, size);
  }
  wchar_t path[kWidePath];
  const DWORD n = GetModuleFileNameW(module, path, kWidePath);
  if (n == 0 || n >= kWidePath) return platCopyOut("", 0, buf, size);  // none, or cut
  size_t dirLen = n;
  while (dirLen > 0 && path[dirLen - 1] != L'\\' && path[dirLen - 1] != L'/') --dirLen;
  if (dirLen == 0) return platCopyOut(".\\", 2, buf, size);
  return narrowPath(path, dirLen, buf, size);
}

size_t plat_systemDirectory(char* buf, size_t size) {
  size_t len = 0;
  if (platForcedSystemDirectory(buf, size, &len)) return len;
  wchar_t path[kWidePath];
  const UINT n = GetWindowsDirectoryW(path, kWidePath);
  if (n == 0 || n >= kWidePath) return platCopyOut("", 0, buf, size);
  char dir[kPlatMaxPath];
  const size_t stored = narrowPath(path, n, dir, sizeof dir);
  if (stored == 0) return platCopyOut("", 0, buf, size);
  return platCopyOut(dir, platTrimmedDirectoryLength(dir, stored), buf, size);
}

size_t plat_getProfileString(const char* section, const char* key, const char* defaultValue,
                             char* buf, size_t size, const char* path) {
  const char* def = defaultValue != nullptr ? defaultValue : "";
  if (buf == nullptr || size == 0) return 0;
  wchar_t wSection[kPlatMaxPath], wKey[kPlatMaxPath], wDefault[kPlatMaxPath], wPath[kWidePath];
  if (!widen(section, wSection, kPlatMaxPath) || !widen(key, wKey, kPlatMaxPath) ||
      !widen(def, wDefault, kPlatMaxPath) || !widen(path, wPath, kWidePath)) {
    return storeDefault(def, buf, size);
  }
  wchar_t value[kPlatMaxPath];
  const DWORD units = static_cast<DWORD>(size < kPlatMaxPath ? size : kPlatMaxPath);
  const DWORD n = GetPrivateProfileStringW(wSection, wKey, wDefault, value, units, wPath);
  return narrow(value, n, buf, size);
}

void plat_debugOutput(const char* text) {
  if (text != nullptr) OutputDebugStringA(text);
}

void plat_initCriticalSection(PlatCriticalSection* cs) {
  auto* section = new (std::nothrow) CRITICAL_SECTION;
  if (section != nullptr) InitializeCriticalSection(section);
  cs->impl = section;
}

void plat_enterCriticalSection(PlatCriticalSection* cs) {
  if (cs->impl != nullptr) EnterCriticalSection(static_cast<CRITICAL_SECTION*>(cs->impl));
}

void plat_leaveCriticalSection(PlatCriticalSection* cs) {
  if (cs->impl != nullptr) LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(cs->impl));
}

void plat_deleteCriticalSection(PlatCriticalSection* cs) {
  auto* section = static_cast<CRITICAL_SECTION*>(cs->impl);
  if (section != nullptr) {
    DeleteCriticalSection(section);
    delete section;
  }
  cs->impl = nullptr;
}

struct PlatFile {
  HANDLE handle;
  bool writing;     // the buffer holds bytes not yet written
  bool failed;      // a write did not complete
  size_t pos, len;  // reading: the next byte and the end of what was read
  uint8_t buffer[kFileBuffer];
};

namespace {

bool writeAll(HANDLE handle, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const DWORD part = static_cast<DWORD>(size < 0x40000000u ? size : 0x40000000u);
    DWORD done = 0;
    if (WriteFile(handle, bytes, part, &done, nullptr) == 0 || done == 0) return false;
    bytes += done;
    size -= done;
  }
  return true;
}

bool flushBuffer(PlatFile* file) {
  if (!file->writing) return !file->failed;
  if (!writeAll(file->handle, file->buffer, file->len)) file->failed = true;
  file->writing = false;
  file->pos = file->len = 0;
  return !file->failed;
}

bool fillBuffer(PlatFile* file) {
  DWORD got = 0;
  if (ReadFile(file->handle, file->buffer, kFileBuffer, &got, nullptr) == 0) got = 0;
  file->pos = 0;
  file->len = got;
  return got > 0;
}

}  // namespace

PlatFile* plat_fileOpen(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  DWORD access = 0, disposition = 0;
  if (strcmp(mode, "rb") == 0 || strcmp(mode, "r") == 0) {
    access = GENERIC_READ;
    disposition = OPEN_EXISTING;
  } else if (strcmp(mode, "wb") == 0 || strcmp(mode, "w") == 0) {
    access = GENERIC_WRITE;
    disposition = CREATE_ALWAYS;
  } else if (strcmp(mode, "ab") == 0 || strcmp(mode, "a") == 0) {
    access = FILE_APPEND_DATA;
    disposition = OPEN_ALWAYS;
  } else {
    return nullptr;
  }
  wchar_t wPath[kWidePath];
  if (!widen(path, wPath, kWidePath)) return nullptr;
  HANDLE handle = CreateFileW(wPath, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  auto* file = new (std::nothrow) PlatFile;
  if (file == nullptr) {
    CloseHandle(handle);
    return nullptr;
  }
  file->handle = handle;
  file->writing = file->failed = false;
  file->pos = file->len = 0;
  return file;
}

int plat_fileClose(PlatFile* file) {
  if (file == nullptr) return -1;
  const bool flushed = flushBuffer(file);
  const bool closed = CloseHandle(file->handle) != 0;
  delete file;
  return flushed && closed ? 0 : -1;
}

size_t plat_fileRead(PlatFile* file, void* buffer, size_t size) {
  if (size == 0 || !flushBuffer(file)) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    if (file->pos == file->len && !fillBuffer(file)) break;
    const size_t part = file->len - file->pos < size - done ? file->len - file->pos : size - done;
    memcpy(out + done, file->buffer + file->pos, part);
    file->pos += part;
    done += part;
  }
  return done;
}

size_t plat_fileWrite(PlatFile* file, const void* buffer, size_t size) {
  if (size == 0 || file->failed) return 0;
  if (!file->writing) {
    file->writing = true;
    file->pos = file->len = 0;
  }
  const auto* in = static_cast<const uint8_t*>(buffer);
  if (file->len + size > kFileBuffer) {
    if (!flushBuffer(file)) return 0;
    file->writing = true;
    if (size >= kFileBuffer) {
      if (!writeAll(file->handle, in, size)) {
        file->failed = true;
        return 0;
      }
      return size;
    }
  }
  memcpy(file->buffer + file->len, in, size);
  file->len += size;
  return size;
}

int plat_fileGetc(PlatFile* file) {
  if (!flushBuffer(file)) return -1;
  if (file->pos == file->len && !fillBuffer(file)) return -1;
  return file->buffer[file->pos++];
}

uint64_t plat_fileRemaining(PlatFile* file) {
  if (GetFileType(file->handle) != FILE_TYPE_DISK || !flushBuffer(file)) return 0;
  LARGE_INTEGER size, at, zero;
  zero.QuadPart = 0;
  if (GetFileSizeEx(file->handle, &size) == 0 ||
      SetFilePointerEx(file->handle, zero, &at, FILE_CURRENT) == 0) {
    return 0;
  }
  const uint64_t position = static_cast<uint64_t>(at.QuadPart) - (file->len - file->pos);
  const uint64_t total = static_cast<uint64_t>(size.QuadPart);
  return position > total ? 0 : total - position;
}

int plat_fileCommit(PlatFile* file) {
  if (!flushBuffer(file)) return -1;
  return FlushFileBuffers(file->handle) != 0 ? 0 : -1;
}
