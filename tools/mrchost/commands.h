// commands.h: the commands of mrchost and what they are given.
//
// A command is a row of the command table (mrchost.cpp): its name, its operands, one line of
// meaning, its own options, notes for its help and the function that runs it.  The command
// line is parsed with getopt_long from the command's options plus the options every command
// takes (--lib, --help); the function receives what was given and a Session over the reader
// library, which loads it, holds the document stream and reports every failure.
//
//   OptionRule, Options, Command, kInfoCommand, kRenderCommand

#ifndef MRC_TOOLS_MRCHOST_COMMANDS_H_
#define MRC_TOOLS_MRCHOST_COMMANDS_H_

#include <map>
#include <string>
#include <vector>

class Session;

// One option of a command: --name (and -shortName when it is not 0), taking a value named
// argument when that is not null.
struct OptionRule {
  const char* name;
  char shortName;
  const char* argument;
  const char* meaning;
};

// What the command line gave a command: flags and values by option name, then the operands.
struct Options {
  std::map<std::string, std::string> given;  // a flag maps to ""
  std::vector<std::string> operands;

  bool has(const std::string& name) const { return given.count(name) != 0; }
  std::string value(const std::string& name, const std::string& fallback = "") const {
    auto it = given.find(name);
    return it != given.end() ? it->second : fallback;
  }
};

struct Command {
  const char* name;
  const char* operands;  // as the usage line shows them, e.g. "FILE"
  const char* meaning;
  std::vector<OptionRule> options;
  // Runs the command; answers the exit status (session.h: kStatusOk, kStatusFailure, or
  // kStatusUsage for an argument found wrong only once the document is open).
  int (*run)(Session& session, const Options& options);
  // What the command's help says after its options (null: nothing).
  const char* notes = nullptr;
};

extern const Command kInfoCommand;
extern const Command kRenderCommand;

#endif  // MRC_TOOLS_MRCHOST_COMMANDS_H_
