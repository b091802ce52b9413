// output_file.cpp: the output file written beside its name and renamed on success (see
// output_file.h).
//
//   replaceFile, removeFile, OutputFile (open, commit, discard, the end)

#include "tools/mrchost/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

bool replaceFile(const std::string& from, const std::string& to, std::string* error) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  *error = strerror(errno);
  return false;
}

bool removeFile(const std::string& path) {
  return unlink(path.c_str()) == 0;
}

OutputFile::~OutputFile() {
  discard();
}

bool OutputFile::open(const std::string& path, std::string* error) {
  discard();
  path_ = path;
  // O_EXCL: never write into a file someone else made; the name is tried again with the next
  // number when it is taken.
  for (unsigned n = 0; n < 100; ++n) {
    partial_ = path + ".mrchost-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".part";
    const int fd = ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) break;
    file_ = fdopen(fd, "wb");
    if (file_ != nullptr) return true;
    close(fd);
    removeFile(partial_);
    break;
  }
  *error = strerror(errno);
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
