// tempdir.h: a temporary directory for one test, removed with everything in it.

#ifndef MRC_TESTS_SUPPORT_TEMPDIR_H_
#define MRC_TESTS_SUPPORT_TEMPDIR_H_

#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Full path of name inside the directory.
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Writes text into name; answers the full path.
  std::string write(const std::string& name, const std::string& text) const;
  // The whole content of name, or "" when it does not exist.
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::string path_;
};

#endif  // MRC_TESTS_SUPPORT_TEMPDIR_H_
