// host_system.h: the operating-system calls of mrchost, in a POSIX form and a Windows form
// (host_system.cpp), so that the rest of mrchost is the same on both.
//
//   loadLibrary, librarySymbol, freeLibrary, libraryBesideExecutable, openFile, createNewFile,
//   replaceFile, removeFile, fileKind, isSeekable, seekFile, tellFile, processId,
//   useBinaryStdio, systemMessage, utf8Argument (Windows)
//
// Notes
//   1. Paths are UTF-8 strings.  On Windows mrchost's arguments arrive as UTF-16 (wmain) and are
//      turned into UTF-8; each call here turns a path back into UTF-16 for the kernel, so a file
//      or directory whose name holds any character works.
//   2. On Windows the library is mrcreader.dll from mrchost's own directory (LoadLibraryW with
//      its full path), standard input and output are binary (the bytes of a document on
//      standard input, and mrchost's messages, are the same as on Linux), and a file is
//      replaced with MoveFileExW (MOVEFILE_REPLACE_EXISTING), the platform's rename over a file.

#ifndef MRC_TOOLS_MRCHOST_HOST_SYSTEM_H_
#define MRC_TOOLS_MRCHOST_HOST_SYSTEM_H_

#include <cstdint>
#include <cstdio>
#include <string>

// The reader library at path, or null with the system's reason in *why.
void* loadLibrary(const std::string& path, std::string* why);
void* librarySymbol(void* library, const char* name);
void freeLibrary(void* library);
// The library a host beside mrchost loads: on Linux ../lib/libmrcreader.so.0 (or the install's
// library directory) next to mrchost when it is there, else libmrcreader.so.0 from the loader's
// search path; on Windows mrcreader.dll in mrchost's directory.
std::string libraryBesideExecutable();

// fopen of a UTF-8 path.
FILE* openFile(const std::string& path, const char* mode);
// A new file opened for binary writing, never one that exists (the errno of the failure in
// *error, EEXIST when the name is taken).
FILE* createNewFile(const std::string& path, int* error);
// Puts the file from in the place of to, replacing what is there; false with the reason in
// *error.
bool replaceFile(const std::string& from, const std::string& to, std::string* error);
bool removeFile(const std::string& path);

enum class FileKind { kMissing, kRegular, kDirectory, kStream };
FileKind fileKind(const std::string& path);
bool isSeekable(FILE* f);
bool seekFile(FILE* f, uint64_t position);
// The position, or UINT64_MAX when it cannot be told.
uint64_t tellFile(FILE* f);

unsigned long processId();
// Standard input and output in binary mode (Windows); nothing on POSIX.
void useBinaryStdio();
// The text of an errno value.
std::string systemMessage(int error);

#if defined(_WIN32)
// A UTF-16 argument of wmain as UTF-8.
std::string utf8Argument(const wchar_t* argument);
#endif

#endif  // MRC_TOOLS_MRCHOST_HOST_SYSTEM_H_
