// debug_log.h: the debug log, its process-wide logger, the log dispatchers and the call tracer.
//
// The reader writes a log only when the profile "DOROVEVO.INI" asks for one: key "LOG" of the
// reader's section sets the level, "FLAGS1" a flag mask, "APPEND" chooses appending and
// "LOGFILE" names the file.  The profile is looked for in the library's own directory, then in
// the system directory.  Every line opens, appends to and closes the file, so the file is
// complete even if the process ends abruptly, and is copied to the debugger output.  One
// process-wide critical section guards the settings, the logger, the dispatchers and the file,
// so readers on different threads may log at once.
//
//   LogInitFromIni, LogWriteLine, LogIsLevelEnabled, LogGetLevel, LogGetFlags, LogFilePath,
//   ILogWriter, ILogIndenter, DebugLogger, TheDebugLogger, LogDispatcher,
//   TheReaderDispatcher, TheTracerDispatcher, TraceScope, TraceEnter, TraceExit, TraceLeave,
//   TraceExitLine, LogResetForTest

#ifndef MRC_READER_DEBUGLOG_H_
#define MRC_READER_DEBUGLOG_H_

#include <cstdint>
#include <vector>

inline constexpr uint32_t kLogWriterId = 10;
inline constexpr uint32_t kLogIndenterId = 22;

// Reads the profile for section and, when logging is on, starts the log file with firstLine.
void LogInitFromIni(const char* section, const char* firstLine);
// Appends text to the log file when level is enabled and a log file is set.
void LogWriteLine(const char* text, int32_t level);
bool LogIsLevelEnabled(int32_t level);
int32_t LogGetLevel();
uint32_t LogGetFlags();
// The log file's full path; empty when there is none.
const char* LogFilePath();

// A line writer (interface id 10).
class ILogWriter {
 public:
  virtual int32_t QueryInterface(uint32_t id, void** out) = 0;
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  virtual int32_t Write(const char* text, int32_t level) = 0;
  virtual int32_t GetLevel() = 0;
  virtual uint32_t GetFlags() = 0;

 protected:
  ~ILogWriter() = default;
};

// An indenter (interface id 22): the writer's slots followed by three of its own.
class ILogIndenter : public ILogWriter {
 public:
  virtual int32_t IndentIn(int32_t level) = 0;
  virtual int32_t IndentOut(int32_t level) = 0;
  virtual int32_t EndLine(int32_t level) = 0;

 protected:
  ~ILogIndenter() = default;
};

// The process-wide logger.  It is never deleted; its reference count is kept but unused.
class DebugLogger final : public ILogIndenter {
 public:
  DebugLogger() = default;
  int32_t QueryInterface(uint32_t id, void** out) override;
  int32_t AddRef() override;
  int32_t Release() override;
  int32_t Write(const char* text, int32_t level) override;
  int32_t GetLevel() override;
  uint32_t GetFlags() override;
  int32_t IndentIn(int32_t level) override;
  int32_t IndentOut(int32_t level) override;
  int32_t EndLine(int32_t level) override;
  virtual int32_t Reserved9();
  virtual int32_t Reserved10();
  virtual ~DebugLogger() = default;
  // The first call reads the profile for section; later calls do nothing.
  virtual int32_t Init(const char* section);
  virtual int32_t IsInitialized();

  int32_t refCount() const { return refCount_; }
  int32_t depth() const { return depth_; }

 private:
  int32_t refCount_ = 1;
  int32_t initialized_ = 0;
  int32_t depth_ = 0;
  int32_t indentPending_ = 0;
};

DebugLogger& TheDebugLogger();

// An item of a dispatcher's collection of sinks.  Nothing in this system makes one.
class ILogSink {
 public:
  virtual ILogWriter* Writer() = 0;
  virtual ILogIndenter* Indenter() = 0;

 protected:
  ~ILogSink() = default;
};

class ILogSinkList {
 public:
  virtual int32_t Count() = 0;
  virtual ILogSink* Item(int32_t index) = 0;

 protected:
  ~ILogSinkList() = default;
};

// Routes writes to one writer and indenter, or to the items of a collection.  Every operation
// holds the log's process-wide critical section.
class LogDispatcher {
 public:
  LogDispatcher() = default;
  ~LogDispatcher();

  // Connects the dispatcher; each interface is obtained through QueryInterface and released when
  // replaced.
  void Connect(ILogWriter* writer, ILogIndenter* indenter, ILogSinkList* sinks);
  int32_t GetLevel();
  void Write(const char* text, int32_t level);
  void WriteLine(const char* text, int32_t level);
  void IndentIn(int32_t level);
  void IndentOut(int32_t level);
  void EndLine(int32_t level);
  void PushLevel(int32_t level);
  int32_t TopLevel();
  void EndLineAt(int32_t mode);
  void WriteResultName(int32_t code, uint32_t width = 0);
  // Forgets the interfaces without releasing them and empties the level stack.
  void Forget();

 private:
  ILogSinkList* sinks_ = nullptr;
  ILogIndenter* indenter_ = nullptr;
  ILogWriter* writer_ = nullptr;
  std::vector<int32_t> levels_;
};

LogDispatcher& TheReaderDispatcher();
LogDispatcher& TheTracerDispatcher();

// The call tracer of the imaging API: writes through the tracer's dispatcher.
struct TraceScope {
  const char* name = nullptr;
  int32_t level = 0;
  bool exited = false;
  bool entered = false;
};

void TraceEnter(TraceScope* scope, const char* name, int32_t level);
void TraceExit(TraceScope* scope, int32_t code);
void TraceLeave(TraceScope* scope);
void TraceExitLine(TraceScope* scope, const int32_t* code);

// Returns the logger and settings to their state at load (tests only).
void LogResetForTest();

#endif  // MRC_READER_DEBUGLOG_H_
