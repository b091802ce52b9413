// debug_log.cpp: log settings from the profile, log lines, the logger, the dispatchers and the
// call tracer.
//
//   LogInitFromIni, LogWriteLine, LogIsLevelEnabled, LogGetLevel, LogGetFlags, LogFilePath,
//   DebugLogger, TheDebugLogger, LogDispatcher, TheReaderDispatcher, TheTracerDispatcher,
//   TraceEnter, TraceExit, TraceLeave, TraceExitLine, LogResetForTest
//
// Notes
//   1. Settings are process-wide and set once, by the first reader's Init.
//   4. One process-wide critical section (logSection) guards the settings, the logger's
//      indentation and counts, both dispatchers and every write to the log file, so readers on
//      different threads log at once and each line reaches the file whole.  It is recursive
//      (the dispatcher's Write calls the logger's, which writes lines) and taken by every entry
//      point here; the lines are rare, so holding it across the file's open, write and close
//      costs nothing that matters.
//   2. Every path is assembled within kPlatMaxPath bytes: a profile or log path that would not
//      fit is not used (the log stays off), never cut into another path.
//   3. A log line is committed to disk when its file is closed (plat_fileCommit: fsync, or
//      FlushFileBuffers), so the file survives an abrupt end of the process.

#include "reader/common/debug_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "reader/common/api_object.h"

namespace {

const char kProfileName[] = "DOROVEVO.INI";
const char kDefaultLogFile[] = "ZkApi.log";

// The settings; guarded by logSection, like everything below that changes.
int32_t gLevel = 0;
uint32_t gFlags = 0;
char gLogPath[kPlatMaxPath] = "";

PlatCriticalSection* logSection() {
  static PlatProcessCriticalSection section;
  return &section.cs;
}

// Joins dir and name into out; false when the result does not fit.
bool joinPath(const char* dir, const char* name, char* out, size_t size) {
  size_t dirLen = strlen(dir);
  bool slash = dirLen > 0 && (dir[dirLen - 1] == '/' || dir[dirLen - 1] == kPlatPathSeparator);
  const char separator[2] = {(slash || dirLen == 0) ? '\0' : kPlatPathSeparator, '\0'};
  int n = snprintf(out, size, "%s%s%s", dir, separator, name);
  if (n < 0 || static_cast<size_t>(n) >= size) {
    out[0] = '\0';
    return false;
  }
  return true;
}

// Appends text to the file at path (truncating first when truncate is set); false when the
// file does not open.
bool appendToFile(const char* path, const char* text, bool truncate) {
  PlatFile* f = plat_fileOpen(path, truncate ? "wb" : "ab");
  if (f == nullptr) return false;
  plat_fileWrite(f, text, strlen(text));
  plat_fileCommit(f);
  plat_fileClose(f);
  return true;
}

// Takes one indentation step on the connected indenter, or else on every sink's indenter.
void indentStep(ILogIndenter* indenter, ILogSinkList* sinks, int32_t (ILogIndenter::*step)(int32_t),
                int32_t level) {
  if (indenter != nullptr) {
    (indenter->*step)(level);
    return;
  }
  if (sinks == nullptr) return;
  for (int32_t i = 0; i < sinks->Count(); ++i) {
    ILogSink* sink = sinks->Item(i);
    if (sink != nullptr && sink->Indenter() != nullptr) (sink->Indenter()->*step)(level);
  }
}

}  // namespace

void LogInitFromIni(const char* section, const char* firstLine) {
  ScopedLock hold(logSection());
  char moduleDir[kPlatMaxPath];
  char systemDir[kPlatMaxPath];
  char profile[kPlatMaxPath];
  char value[20];  // "LOG" is read into 19 characters and a terminator

  const char* profileDir = nullptr;
  value[0] = '\0';
  if (plat_moduleDirectory(moduleDir, sizeof moduleDir) > 0 &&
      joinPath(moduleDir, kProfileName, profile, sizeof profile)) {
    plat_getProfileString(section, "LOG", "", value, sizeof value, profile);
    if (value[0] != '\0') profileDir = moduleDir;
  }
  if (profileDir == nullptr && plat_systemDirectory(systemDir, sizeof systemDir) > 0 &&
      joinPath(systemDir, kProfileName, profile, sizeof profile)) {
    plat_getProfileString(section, "LOG", "", value, sizeof value, profile);
    if (value[0] != '\0') profileDir = systemDir;
  }
  if (profileDir == nullptr) {
    gLevel = 0;
    return;
  }
  gLevel = static_cast<int32_t>(strtol(value, nullptr, 10));
  if (gLevel == 0) return;

  char text[kPlatMaxPath];
  plat_getProfileString(section, "FLAGS1", "", text, sizeof text, profile);
  gFlags = text[0] != '\0' ? static_cast<uint32_t>(strtoul(text, nullptr, 0)) : 0;

  plat_getProfileString(section, "APPEND", "", text, sizeof text, profile);
  bool append = text[0] != '\0';

  plat_getProfileString(section, "LOGFILE", kDefaultLogFile, text, sizeof text, profile);
  if (plat_pathHasDirectory(text)) {
    if (strlen(text) >= sizeof gLogPath) {
      gLogPath[0] = '\0';
      return;
    }
    strcpy(gLogPath, text);
  } else if (!joinPath(profileDir, text, gLogPath, sizeof gLogPath)) {
    return;
  }
  if (appendToFile(gLogPath, firstLine, !append)) plat_debugOutput(firstLine);
}

void LogWriteLine(const char* text, int32_t level) {
  ScopedLock hold(logSection());
  if (text == nullptr || !LogIsLevelEnabled(level) || gLogPath[0] == '\0') return;
  if (appendToFile(gLogPath, text, false)) plat_debugOutput(text);
}

bool LogIsLevelEnabled(int32_t level) {
  ScopedLock hold(logSection());
  return level <= gLevel;
}

int32_t LogGetLevel() {
  ScopedLock hold(logSection());
  return gLevel;
}

uint32_t LogGetFlags() {
  ScopedLock hold(logSection());
  return gFlags;
}

const char* LogFilePath() {
  ScopedLock hold(logSection());
  return gLogPath;
}

// ---- DebugLogger ----

int32_t DebugLogger::QueryInterface(uint32_t, void** out) {
  ScopedLock hold(logSection());
  *out = this;
  AddRef();
  return 0;
}

int32_t DebugLogger::AddRef() {
  ScopedLock hold(logSection());
  ++refCount_;
  return 0;
}

int32_t DebugLogger::Release() {
  ScopedLock hold(logSection());
  --refCount_;
  return 0;
}

int32_t DebugLogger::Write(const char* text, int32_t level) {
  ScopedLock hold(logSection());
  if (indentPending_) {
    indentPending_ = 0;
    for (int32_t i = 0; i < depth_; ++i) LogWriteLine("   ", level);
  }
  if (text != nullptr) LogWriteLine(text, level);
  return 0;
}

int32_t DebugLogger::GetLevel() {
  return LogGetLevel();
}

uint32_t DebugLogger::GetFlags() {
  return LogGetFlags();
}

int32_t DebugLogger::IndentIn(int32_t level) {
  ScopedLock hold(logSection());
  if (level <= LogGetLevel()) ++depth_;
  return 0;
}

int32_t DebugLogger::IndentOut(int32_t level) {
  ScopedLock hold(logSection());
  if (level <= LogGetLevel() && depth_ > 0) --depth_;
  return 0;
}

int32_t DebugLogger::EndLine(int32_t level) {
  ScopedLock hold(logSection());
  LogWriteLine("\r\n", level);
  indentPending_ = 1;
  return 0;
}

int32_t DebugLogger::Reserved9() {
  return ZK_RESULT_NOTIMPLEMENTED;
}

int32_t DebugLogger::Reserved10() {
  return ZK_RESULT_NOTIMPLEMENTED;
}

int32_t DebugLogger::Init(const char* section) {
  ScopedLock hold(logSection());  // readers starting at once: one reads the profile, all wait
  if (!initialized_) {
    LogInitFromIni(section, "Logger Initialized\r\n");
    initialized_ = 1;
  }
  return 0;
}

int32_t DebugLogger::IsInitialized() {
  ScopedLock hold(logSection());
  return initialized_;
}

DebugLogger& TheDebugLogger() {
  static DebugLogger logger;
  return logger;
}

// ---- LogDispatcher ----

LogDispatcher::~LogDispatcher() {
  Forget();
}

void LogDispatcher::Connect(ILogWriter* writer, ILogIndenter* indenter, ILogSinkList* sinks) {
  ScopedLock hold(logSection());
  void* p = nullptr;
  if (writer_ != nullptr) writer_->Release();
  writer_ = nullptr;
  if (writer != nullptr && writer->QueryInterface(kLogWriterId, &p) == 0) {
    writer_ = static_cast<ILogWriter*>(p);
  }
  if (indenter_ != nullptr) indenter_->Release();
  indenter_ = nullptr;
  if (indenter != nullptr && indenter->QueryInterface(kLogIndenterId, &p) == 0) {
    indenter_ = static_cast<ILogIndenter*>(p);
  }
  sinks_ = sinks;
}

int32_t LogDispatcher::GetLevel() {
  ScopedLock hold(logSection());
  if (writer_ != nullptr) return writer_->GetLevel();
  if (sinks_ == nullptr) return 0;
  int32_t highest = 0;
  for (int32_t i = 0; i < sinks_->Count(); ++i) {
    ILogWriter* w = sinks_->Item(i) != nullptr ? sinks_->Item(i)->Writer() : nullptr;
    if (w == nullptr) return 0;
    if (w->GetLevel() > highest) highest = w->GetLevel();
  }
  return highest;
}

void LogDispatcher::Write(const char* text, int32_t level) {
  ScopedLock hold(logSection());
  if (writer_ != nullptr) {
    writer_->Write(text, level);
    return;
  }
  if (sinks_ == nullptr) return;
  for (int32_t i = 0; i < sinks_->Count(); ++i) {
    ILogSink* sink = sinks_->Item(i);
    if (sink != nullptr && sink->Writer() != nullptr) sink->Writer()->Write(text, level);
  }
}

void LogDispatcher::WriteLine(const char* text, int32_t level) {
  ScopedLock hold(logSection());
  Write(text, level);
  EndLine(level);
}

void LogDispatcher::IndentIn(int32_t level) {
  ScopedLock hold(logSection());
  indentStep(indenter_, sinks_, &ILogIndenter::IndentIn, level);
}

void LogDispatcher::IndentOut(int32_t level) {
  ScopedLock hold(logSection());
  indentStep(indenter_, sinks_, &ILogIndenter::IndentOut, level);
}

void LogDispatcher::EndLine(int32_t level) {
  ScopedLock hold(logSection());
  if (indenter_ != nullptr) {
    indenter_->EndLine(level);
    return;
  }
  if (sinks_ != nullptr) {
    for (int32_t i = 0; i < sinks_->Count(); ++i) {
      ILogSink* sink = sinks_->Item(i);
      if (sink == nullptr) continue;
      if (sink->Indenter() != nullptr) {
        sink->Indenter()->EndLine(level);
      } else if (sink->Writer() != nullptr) {
        sink->Writer()->Write("\r\n", level);
      }
    }
    return;
  }
  Write("\r\n", level);
}

void LogDispatcher::PushLevel(int32_t level) {
  ScopedLock hold(logSection());
  levels_.push_back(level);
}

int32_t LogDispatcher::TopLevel() {
  ScopedLock hold(logSection());
  return levels_.empty() ? 3 : levels_.back();
}

void LogDispatcher::EndLineAt(int32_t mode) {
  ScopedLock hold(logSection());
  EndLine(TopLevel());
  if (mode == 0 && levels_.size() > 1) levels_.pop_back();
}

void LogDispatcher::WriteResultName(int32_t code, uint32_t width) {
  ScopedLock hold(logSection());
  const char* name = ResultName(code);
  if (name != nullptr) {
    Write(name, TopLevel());
    return;
  }
  char format[16];
  char text[32];
  if (width != 0) {
    snprintf(format, sizeof format, "%%%uu", width);
  } else {
    snprintf(format, sizeof format, "%%u");
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  snprintf(text, sizeof text, format, static_cast<uint32_t>(code));
#pragma GCC diagnostic pop
  Write(text, TopLevel());
}

void LogDispatcher::Forget() {
  ScopedLock hold(logSection());
  sinks_ = nullptr;
  indenter_ = nullptr;
  writer_ = nullptr;
  levels_.clear();
}

LogDispatcher& TheReaderDispatcher() {
  static LogDispatcher dispatcher;
  return dispatcher;
}

LogDispatcher& TheTracerDispatcher() {
  static LogDispatcher dispatcher;
  return dispatcher;
}

// ---- call tracer ----

void TraceEnter(TraceScope* scope, const char* name, int32_t level) {
  ScopedLock hold(logSection());
  scope->name = name;
  scope->level = level;
  scope->exited = false;
  scope->entered = false;
  LogDispatcher& d = TheTracerDispatcher();
  if (level <= d.GetLevel()) {
    d.WriteLine(name, level);
    d.IndentIn(level);
    scope->entered = true;
  }
}

void TraceLeave(TraceScope* scope) {
  ScopedLock hold(logSection());
  scope->exited = true;
  if (scope->entered) {
    TheTracerDispatcher().IndentOut(scope->level);
    scope->entered = false;
  }
}

void TraceExitLine(TraceScope* scope, const int32_t* code) {
  ScopedLock hold(logSection());
  LogDispatcher& d = TheTracerDispatcher();
  scope->exited = true;
  if (scope->entered) {
    d.IndentOut(scope->level);
    scope->entered = false;
  }
  if (scope->level > d.GetLevel()) return;
  d.Write(scope->name, 1);
  d.Write(" returns ", 1);
  if (code != nullptr) {
    d.PushLevel(1);
    d.WriteResultName(*code);
    d.EndLineAt(1);
  } else {
    d.WriteLine(" unsuccessfully", 1);
  }
}

void TraceExit(TraceScope* scope, int32_t code) {
  scope->exited = true;
  if (code >= ZK_RESULT_OK && code < ZK_RESULT_WARNING) {  // a success below the warnings
    TraceLeave(scope);
    return;
  }
  TraceExitLine(scope, &code);
}

void LogResetForTest() {
  ScopedLock hold(logSection());
  gLevel = 0;
  gFlags = 0;
  gLogPath[0] = '\0';
  TheDebugLogger().~DebugLogger();
  new (&TheDebugLogger()) DebugLogger();
  TheReaderDispatcher().Forget();
  TheTracerDispatcher().Forget();
}
