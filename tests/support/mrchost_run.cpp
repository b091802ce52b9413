// mrchost_run.cpp: running commands and mrchost render from a test, and reading the image files
// they write.

#include "tests/support/mrchost_run.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

std::string commandOutput(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  if (status != nullptr) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

RenderRun renderWithMrchost(const TempDir& dir, const std::string& args) {
  const std::string errFile = dir.file("stderr.txt");
  const std::string command =
      std::string(MRC_BINARY_DIR) + "/bin/mrchost render " + args + " 2>" + errFile + " >/dev/null";
  const int rc = system(command.c_str());
  return RenderRun{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, dir.read("stderr.txt")};
}

std::string greyPixels(const std::string& path, const std::string& crop) {
  return commandOutput("convert " + path + (crop.empty() ? "" : " -crop " + crop + " +repage") +
                       " -depth 8 gray:- 2>/dev/null");
}
