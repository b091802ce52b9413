// output_file.cpp: the output file written beside its name and renamed on success (see
// output_file.h).
//
//   OutputFile (open, commit, discard, the end)

#include "tools/mrchost/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/mrchost/host_system.h"

OutputFile::~OutputFile() {
  discard();
}

bool OutputFile::open(const std::string& path, std::string* error) {
  discard();
  path_ = path;
  // O_EXCL: never write into a file someone else made; the name is tried again with the next
  // number when it is taken.
  int why = 0;
  for (unsigned n = 0; n < 100; ++n) {
    partial_ = path + ".mrchost-" + std::to_string(processId()) + "-" + std::to_string(n) + ".part";
    file_ = createNewFile(partial_, &why);
    if (file_ != nullptr) return true;
    if (why != EEXIST) break;
  }
  *error = systemMessage(why);
  partial_.clear();
  return false;
}

bool OutputFile::commit(std::string* error) {
  if (file_ == nullptr) {
    *error = "no file is open";
    return false;
  }
  bool ok = fflush(file_) == 0 && ferror(file_) == 0;
  if (!ok) *error = strerror(errno != 0 ? errno : EIO);
  if (fclose(file_) != 0 && ok) {
    ok = false;
    *error = strerror(errno);
  }
  file_ = nullptr;
  if (ok && !replaceFile(partial_, path_, error)) ok = false;
  if (ok) {
    partial_.clear();
  } else {
    discard();
  }
  return ok;
}

void OutputFile::discard() {
  if (file_ != nullptr) fclose(file_);
  file_ = nullptr;
  if (!partial_.empty()) removeFile(partial_);
  partial_.clear();
}
