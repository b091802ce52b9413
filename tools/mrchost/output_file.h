// output_file.h: an output file written beside its final name and put in place only once it
// is complete, so that a failed render leaves no file behind and an existing file survives it.
//
//   OutputFile (the platform's renaming over a file: replaceFile, host_system.h)
//
// The partial file is OUT.mrchost-PID-N.part in OUT's directory (the same file system, so that
// the final rename is one atomic step); it is made with the permissions a new file gets.

#ifndef MRC_TOOLS_MRCHOST_OUTPUT_FILE_H_
#define MRC_TOOLS_MRCHOST_OUTPUT_FILE_H_

#include <cstdio>
#include <string>

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // an uncommitted file is removed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Makes the partial file for path; false with the reason in *error.
  bool open(const std::string& path, std::string* error);
  FILE* file() { return file_; }
  // Flushes and closes the partial file and renames it to the final name; false with the
  // reason in *error (the partial file is then removed).
  bool commit(std::string* error);

 private:
  void discard();

  std::string path_, partial_;
  FILE* file_ = nullptr;
};

#endif  // MRC_TOOLS_MRCHOST_OUTPUT_FILE_H_
