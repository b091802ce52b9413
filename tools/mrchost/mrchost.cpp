// mrchost: a host of the reader library, for looking at documents from the command line.
//
// It loads libmrcreader.so.0 (mrcreader.dll on Windows, from mrchost's own directory) the way a
// host does (dlopen or LoadLibraryW, then CreateMrcReader; host_system.h), hands it the document
// through a stream of its own and prints what the reader reports (info, info.cpp) or renders a
// page into an image file (render, render.cpp); both go through one Session (session.h).  Commands
// are rows of kCommands, each with its own options (commands.h); this unit parses the command line
// with getopt_long and prints the help.
//
//   main (wmain on Windows); private: hostMain, kCommands, kCommonOptions, findCommand,
//   printWrapped, printOptions, printUsage, printHelp, printCommandHelp, parseCommand
//
// Exit status: 0 success, 1 a failure (each reported on standard error), 2 a usage error.

#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/mrchost/commands.h"
#include "tools/mrchost/host_system.h"
#include "tools/mrchost/session.h"

namespace {

const Command* const kCommands[] = {&kInfoCommand, &kRenderCommand};

// Options every command takes, after its own.
const std::vector<OptionRule> kCommonOptions = {
    {"lib", 'l', "PATH",
     "the reader library to load (default: the one beside mrchost, else "
     "libmrcreader.so.0 from the loader's search path)"},
    {"help", 'h', nullptr, "show this help and exit"},
};

const Command* findCommand(const char* name) {
  for (const Command* c : kCommands) {
    if (strcmp(c->name, name) == 0) return c;
  }
  return nullptr;
}

// Prints text from column indent on, broken at blanks before column 80; the first line
// continues what is already on the line.
void printWrapped(FILE* out, const std::string& text, size_t indent, size_t column) {
  constexpr size_t kWidth = 80;
  size_t at = 0;
  while (at < text.size()) {
    size_t room = kWidth > column ? kWidth - column : 1;
    size_t end = text.size() - at <= room ? text.size() : text.rfind(' ', at + room);
    if (end == std::string::npos || end <= at) end = text.find(' ', at + room);
    if (end == std::string::npos) end = text.size();
    fprintf(out, "%s\n", text.substr(at, end - at).c_str());
    at = end < text.size() ? end + 1 : end;
    if (at < text.size()) fprintf(out, "%*s", static_cast<int>(indent), "");
    column = indent;
  }
}

void printOptions(FILE* out, const std::vector<OptionRule>& options) {
  constexpr size_t kMeaningColumn = 25;
  for (const OptionRule& o : options) {
    std::string left = std::string(o.shortName ? std::string("-") + o.shortName + ", " : "    ") +
                       "--" + o.name + (o.argument ? std::string(" ") + o.argument : "");
    fprintf(out, "    %-20s ", left.c_str());
    printWrapped(out, o.meaning, kMeaningColumn, kMeaningColumn);
  }
}

void printUsage(FILE* out) {
  fprintf(out, "usage: mrchost COMMAND [OPTIONS] FILE\n       mrchost --help | --version\n");
}

void printHelp() {
  printUsage(stdout);
  printf(
      "\nLooks at MRC documents (TIFF, TIFF-FX, VUDA) through the reader library, loaded as a\n"
      "host loads it.  FILE '-' reads the document from standard input.\n\n"
      "Options before a command:\n"
      "    -h, --help           show this help and exit\n"
      "    -V, --version        show mrchost's version and exit\n"
      "\nCommands:\n");
  for (const Command* c : kCommands) {
    printf("  %s %s\n      ", c->name, c->operands);
    printWrapped(stdout, c->meaning, 6, 6);
    printOptions(stdout, c->options);
  }
  printf("\nOptions of every command:\n");
  printOptions(stdout, kCommonOptions);
  printf(
      "\nA failure is reported on standard error as\n"
      "  mrchost: FILE: page N: ZK_RESULT_NAME (what it means for that call)\n"
      "and the other pages are still read.\n"
      "\nLayers: 0 background, 1 mask, 2 foreground, 3 hidden (never drawn), 4 extra images.\n"
      "\nExit status:\n"
      "  0  everything asked for was read\n"
      "  1  the library, the document, a page or a layer image failed, or OUT could not be\n"
      "     written (each failure on standard error; a render then leaves OUT as it was)\n"
      "  2  the command line is wrong\n");
}

void printCommandHelp(const Command& c) {
  printf("usage: mrchost %s [OPTIONS] %s\n\n", c.name, c.operands);
  printWrapped(stdout, c.meaning, 0, 0);
  printf("\nOptions:\n");
  printOptions(stdout, c.options);
  printOptions(stdout, kCommonOptions);
  if (c.notes != nullptr) printf("\n%s", c.notes);
}

// Parses argv (argv[0] the command name) against the command's options and the common ones.
// Answers -1 when parsed, else the exit status (0 after --help, 2 after a usage error).
int parseCommand(const Command& c, int argc, char** argv, Options* out) {
  std::vector<OptionRule> all = c.options;
  all.insert(all.end(), kCommonOptions.begin(), kCommonOptions.end());
  std::vector<option> longs;
  std::string shorts = ":";  // a missing value is told apart from an unknown option
  for (size_t k = 0; k < all.size(); ++k) {
    longs.push_back({all[k].name, all[k].argument ? required_argument : no_argument, nullptr,
                     static_cast<int>(256 + k)});
    if (all[k].shortName) shorts += std::string(1, all[k].shortName) + (all[k].argument ? ":" : "");
  }
  longs.push_back({nullptr, 0, nullptr, 0});
  optind = 0;  // a fresh scan of this argument vector
  opterr = 0;
  for (int key; (key = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr)) != -1;) {
    const OptionRule* option = nullptr;
    if (key >= 256) option = &all[static_cast<size_t>(key - 256)];
    for (const OptionRule& o : all) {
      if (option == nullptr && o.shortName == key) option = &o;
    }
    if (option == nullptr) {
      const char* arg = argv[optind - 1];
      if (key == ':') {
        fprintf(stderr, "mrchost %s: %s needs a value\n", c.name, arg);
      } else {
        fprintf(stderr, "mrchost %s: unknown argument %s\n", c.name, arg);
      }
      fprintf(stderr, "usage: mrchost %s [OPTIONS] %s (see mrchost %s --help)\n", c.name,
              c.operands, c.name);
      return kStatusUsage;
    }
    if (strcmp(option->name, "help") == 0) {
      printCommandHelp(c);
      return 0;
    }
    out->given[option->name] = option->argument ? optarg : "";
  }
  for (int k = optind; k < argc; ++k) out->operands.push_back(argv[k]);
  if (out->operands.size() != 1) {
    std::string given;
    for (const std::string& o : out->operands) given += " " + o;
    if (out->operands.empty()) {
      fprintf(stderr, "mrchost %s: needs one FILE\n", c.name);
    } else {
      fprintf(stderr, "mrchost %s: takes one FILE (given:%s)\n", c.name, given.c_str());
    }
    fprintf(stderr, "usage: mrchost %s [OPTIONS] %s (see mrchost %s --help)\n", c.name, c.operands,
            c.name);
    return kStatusUsage;
  }
  return -1;
}

int hostMain(int argc, char** argv) {
  useBinaryStdio();
  const option globals[] = {{"help", no_argument, nullptr, 'h'},
                            {"version", no_argument, nullptr, 'V'},
                            {nullptr, 0, nullptr, 0}};
  opterr = 0;
  // "+": the options before the command only; the command parses the rest.
  for (int key; (key = getopt_long(argc, argv, "+hV", globals, nullptr)) != -1;) {
    if (key == 'h') {
      printHelp();
      return 0;
    }
    if (key == 'V') {
      printf("mrchost %s\n", MRC_VERSION);
      return 0;
    }
    fprintf(stderr, "mrchost: unknown option %s\n", argv[optind - 1]);
    printUsage(stderr);
    return kStatusUsage;
  }
  if (optind >= argc) {
    printUsage(stderr);
    return kStatusUsage;
  }
  const Command* command = findCommand(argv[optind]);
  if (command == nullptr) {
    fprintf(stderr, "mrchost: unknown command %s\n", argv[optind]);
    printUsage(stderr);
    return kStatusUsage;
  }
  Options options;
  int status = parseCommand(*command, argc - optind, argv + optind, &options);
  if (status >= 0) return status;
  Session session(options.value("lib", defaultLibraryPath()), options.has("json"));
  return command->run(session, options);
}

}  // namespace

#if defined(_WIN32)
// Windows hands a program its arguments as UTF-16: they become the UTF-8 strings every path of
// mrchost is (host_system.h).
int wmain(int argc, wchar_t** wideArgv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(utf8Argument(wideArgv[i]));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return hostMain(argc, argv.data());
}
#else
int main(int argc, char** argv) {
  return hostMain(argc, argv);
}
#endif
