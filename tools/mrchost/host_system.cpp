// host_system.cpp: the POSIX and Windows forms of mrchost's operating-system calls (see
// host_system.h).
//
//   loadLibrary, librarySymbol, freeLibrary, libraryBesideExecutable, openFile, createNewFile,
//   replaceFile, removeFile, fileKind, isSeekable, seekFile, tellFile, processId,
//   useBinaryStdio, systemMessage, utf8Argument (Windows); private (Windows): widen, narrow,
//   errnoOf

#include "tools/mrchost/host_system.h"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

#if defined(_WIN32)

namespace {

std::wstring widen(const std::string& text) {
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(n > 0 ? n : 0, L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  }
  return out;
}

std::string narrow(const wchar_t* text, size_t len) {
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(len), out.data(), n, nullptr, nullptr);
  return out;
}

// The errno value that stands for a Win32 error, so that the messages read as the C library's.
int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

}  // namespace

void* loadLibrary(const std::string& path, std::string* why) {
  HMODULE module = LoadLibraryW(widen(path).c_str());
  if (module == nullptr) *why = systemMessage(errnoOf(GetLastError()));
  return reinterpret_cast<void*>(module);
}

void* librarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void freeLibrary(void* library) {
  FreeLibrary(static_cast<HMODULE>(library));
}

std::string libraryBesideExecutable() {
  wchar_t exe[32768];
  const DWORD n = GetModuleFileNameW(nullptr, exe, sizeof exe / sizeof exe[0]);
  if (n == 0 || n >= sizeof exe / sizeof exe[0]) return "mrcreader.dll";
  size_t dir = n;
  while (dir > 0 && exe[dir - 1] != L'\\' && exe[dir - 1] != L'/') --dir;
  return narrow(exe, dir) + "mrcreader.dll";
}

FILE* openFile(const std::string& path, const char* mode) {
  return _wfopen(widen(path).c_str(), widen(mode).c_str());
}

FILE* createNewFile(const std::string& path, int* error) {
  const int fd =
      _wopen(widen(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
             _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  FILE* f = _fdopen(fd, "wb");
  if (f == nullptr) {
    *error = errno;
    _close(fd);
    removeFile(path);
  }
  return f;
}

bool replaceFile(const std::string& from, const std::string& to, std::string* error) {
  if (MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
    return true;
  }
  *error = systemMessage(errnoOf(GetLastError()));
  return false;
}

bool removeFile(const std::string& path) {
  return DeleteFileW(widen(path).c_str()) != 0;
}

FileKind fileKind(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::kMissing;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::kDirectory;
  return FileKind::kRegular;
}

bool isSeekable(FILE* f) {
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
  return h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK;
}

bool seekFile(FILE* f, uint64_t position) {
  return _fseeki64(f, static_cast<__int64>(position), SEEK_SET) == 0;
}

uint64_t tellFile(FILE* f) {
  return static_cast<uint64_t>(_ftelli64(f));
}

unsigned long processId() {
  return GetCurrentProcessId();
}

std::string utf8Argument(const wchar_t* argument) {
  return narrow(argument, wcslen(argument));
}

void useBinaryStdio() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

#else  // POSIX

void* loadLibrary(const std::string& path, std::string* why) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* text = dlerror();
    *why = text != nullptr ? text : "unknown reason";
  }
  return library;
}

void* librarySymbol(void* library, const char* name) {
  return dlsym(library, name);
}

void freeLibrary(void* library) {
  dlclose(library);
}

std::string libraryBesideExecutable() {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    exe[n] = '\0';
    std::string dir(exe);
    dir.erase(dir.rfind('/') + 1);
    for (const char* rel :
         {"../lib/libmrcreader.so.0", "../" MRC_INSTALL_LIBDIR "/libmrcreader.so.0"}) {
      std::string path = dir + rel;
      if (access(path.c_str(), R_OK) == 0) return path;
    }
  }
  return "libmrcreader.so.0";
}

FILE* openFile(const std::string& path, const char* mode) {
  return fopen(path.c_str(), mode);
}

FILE* createNewFile(const std::string& path, int* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  FILE* f = fdopen(fd, "wb");
  if (f == nullptr) {
    *error = errno;
    close(fd);
    removeFile(path);
  }
  return f;
}

bool replaceFile(const std::string& from, const std::string& to, std::string* error) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  *error = strerror(errno);
  return false;
}

bool removeFile(const std::string& path) {
  return unlink(path.c_str()) == 0;
}

FileKind fileKind(const std::string& path) {
  struct stat st = {};
  if (stat(path.c_str(), &st) != 0) return FileKind::kMissing;
  if (S_ISDIR(st.st_mode)) return FileKind::kDirectory;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FileKind::kStream;
  return FileKind::kRegular;
}

bool isSeekable(FILE* f) {
  return lseek(fileno(f), 0, SEEK_CUR) >= 0;
}

bool seekFile(FILE* f, uint64_t position) {
  return fseeko(f, static_cast<off_t>(position), SEEK_SET) == 0;
}

uint64_t tellFile(FILE* f) {
  return static_cast<uint64_t>(ftello(f));
}

unsigned long processId() {
  return static_cast<unsigned long>(getpid());
}

void useBinaryStdio() {}

#endif

std::string systemMessage(int error) {
  return strerror(error);
}
