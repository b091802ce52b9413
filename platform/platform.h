// platform.h: the operating-system services the reader relies on, in a form of our own.
//
// The reader was laid out around a handful of kernel services: the directory of its own module
// file, the system directory, a profile ("ini") reader, the debugger output and critical
// sections, and a processor probe that decides the word size of the row kernels.  Two forms
// provide them: platform_posix.cpp (dladdr, stdio, a mutex) and platform_win32.cpp (the wide
// kernel services: GetModuleFileNameW, GetWindowsDirectoryW, GetPrivateProfileStringW,
// OutputDebugStringA, CRITICAL_SECTION, Win32 file handles); platform_common.cpp holds what
// both share.  Paths and texts are UTF-8 here; the Windows form turns them into UTF-16 at each
// call, so a directory whose name holds any character works.
//
//   kPlatPathSeparator        the separator this platform puts between directories
//   plat_setModuleHandle      (Windows) the module handle the DLL entry recorded
//   plat_moduleDirectory      directory of the file that holds this code
//   plat_systemDirectory      the directory that stands for the system directory
//   plat_pathHasDirectory     does a path name a directory or a drive
//   plat_getProfileString     read one key of one section of a profile file
//   plat_debugOutput          copy a text to the debugger output (standard error on POSIX)
//   PlatCriticalSection       a critical section (a mutex, a CRITICAL_SECTION); PlatLockGuard
//                             holds one for a scope, PlatProcessCriticalSection is one for the
//                             whole process
//   plat_hasMultimediaWords   does the processor run 64-bit multimedia words
//   PlatFile                  a file opened by path: plat_fileOpen, plat_fileClose,
//                             plat_fileRead, plat_fileWrite, plat_fileGetc, plat_fileRemaining,
//                             plat_fileCommit
//
// Test hooks (never environment variables: the system reads none of its own):
//   plat_setModuleDirectoryForTest, plat_setSystemDirectoryForTest, plat_forceWordSize.

#ifndef MRC_PLATFORM_PLATFORM_H_
#define MRC_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>

// Longest path the platform layer hands out, terminator included (the log settings keep
// paths of up to 519 characters plus the terminator).  On Windows the bytes are UTF-8, so a
// path of characters beyond ASCII fits fewer of them.
inline constexpr size_t kPlatMaxPath = 520;
#if defined(_WIN32)
inline constexpr char kPlatPathSeparator = '\\';
#else
inline constexpr char kPlatPathSeparator = '/';
#endif

#if defined(_WIN32)
// Records the module handle (an HMODULE) whose file plat_moduleDirectory names; the DLL entry
// calls it on process attach.  Without it, the module that holds this code is asked.
void plat_setModuleHandle(void* module);
#endif

// Writes the directory of this module's file, with a trailing separator, into buf (at most size
// bytes, always terminated).  Answers the length written, 0 when it cannot be found or does not
// fit.
size_t plat_moduleDirectory(char* buf, size_t size);

// Writes the system directory (without a trailing separator) into buf; answers its length, 0
// when it does not fit.  On Windows it is the Windows directory.
size_t plat_systemDirectory(char* buf, size_t size);

// True when path holds a directory separator ('/', and on Windows also a backslash or a drive's
// ':').
bool plat_pathHasDirectory(const char* path);

// Reads key of section from the profile at path with the semantics of the platform's profile
// reader: section and key names compare without regard to case, the value is stripped of
// surrounding blanks and of one pair of enclosing quotes, a missing file, section or key gives
// the default, and the result is cut to size - 1 characters.  Answers the characters stored.
size_t plat_getProfileString(const char* section, const char* key, const char* defaultValue,
                             char* buf, size_t size, const char* path);

// Copies text to the debugger output.
void plat_debugOutput(const char* text);

// A critical section.  Init and Delete bracket its life; Enter and Leave nest on one thread.
struct PlatCriticalSection {
  void* impl;
};
void plat_initCriticalSection(PlatCriticalSection* cs);
void plat_enterCriticalSection(PlatCriticalSection* cs);
void plat_leaveCriticalSection(PlatCriticalSection* cs);
void plat_deleteCriticalSection(PlatCriticalSection* cs);

// Holds a critical section entered from its construction to its destruction.
class PlatLockGuard {
 public:
  explicit PlatLockGuard(PlatCriticalSection* cs) : cs_(cs) { plat_enterCriticalSection(cs_); }
  ~PlatLockGuard() { plat_leaveCriticalSection(cs_); }
  PlatLockGuard(const PlatLockGuard&) = delete;
  PlatLockGuard& operator=(const PlatLockGuard&) = delete;

 private:
  PlatCriticalSection* cs_;
};

// A critical section for the life of the process (or of the library, when a host unloads it).
// Declare it as a function-local static: the language makes the first use from several threads
// at once initialise it once.  It is deleted with the other statics at the end; an object
// destroyed after it (only one thread is left then) enters and leaves nothing.
struct PlatProcessCriticalSection {
  PlatProcessCriticalSection() { plat_initCriticalSection(&cs); }
  ~PlatProcessCriticalSection() { plat_deleteCriticalSection(&cs); }
  PlatProcessCriticalSection(const PlatProcessCriticalSection&) = delete;
  PlatProcessCriticalSection& operator=(const PlatProcessCriticalSection&) = delete;
  PlatCriticalSection cs;
};

// True when the processor executes the multimedia state-clearing instruction, so that row
// kernels may use 8-byte words.  A forced word size (below) decides instead.
bool plat_hasMultimediaWords();

// A file opened by its path with a C mode ("rb", "wb", "ab").  Reads and writes are buffered.
struct PlatFile;
// NULL when the file cannot be opened.
PlatFile* plat_fileOpen(const char* path, const char* mode);
// 0, or -1 when buffered writes could not be completed; the file is closed either way.
int plat_fileClose(PlatFile* file);
// Bytes read or written.
size_t plat_fileRead(PlatFile* file, void* buffer, size_t size);
size_t plat_fileWrite(PlatFile* file, const void* buffer, size_t size);
// The next byte, or -1 at the end.
int plat_fileGetc(PlatFile* file);
// Bytes from the position to the end of a regular file; 0 when that is not known.
uint64_t plat_fileRemaining(PlatFile* file);
// Writes out what is buffered and commits the file's data to the disk (fsync,
// FlushFileBuffers); 0, or -1 when that fails.
int plat_fileCommit(PlatFile* file);

// Test hooks.  A null or empty directory restores the default; word size 0 restores the probe.
void plat_setModuleDirectoryForTest(const char* dir);
void plat_setSystemDirectoryForTest(const char* dir);
void plat_forceWordSize(int wordSize);

#endif  // MRC_PLATFORM_PLATFORM_H_
