// Damaged documents read as damaged: variants of every kind of document, kept from the mutation
// campaign (tests/host/mutation_campaign.cpp), each of which once answered
// ZK_RESULT_INTERNALERROR where its file is damaged.  Read through the library as a host reads
// them, every slot that reads the document must answer anything but an internal error, and the
// slot the damage reaches answers ZK_RESULT_BADFILEFORMAT (ZK_RESULT_NOSUPPORT where the damage
// leaves a sample layout the reader does not read).
//
// A change names its IFD by its place in the document's IFDs (mutations::scanIfds), its entry
// by tag; a document whose layout moved so that the change names nothing, or no longer reaches
// the slot, fails loudly here rather than testing nothing.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/host_documents.h"
#include "tests/host/mutations.h"
#include "tools/docwriter/seeds.h"

namespace {

using hostdocs::Bytes;
using mutations::Field;

enum class Change { kNone, kEntry, kNext, kDuplicate };

struct DamagedCase {
  const char* document;  // everyKindOfDocument's name, or "seed/" and a docwriter seed's
  Change change;
  size_t ifd;
  uint16_t tag;
  Field field;
  int64_t value;  // kDuplicate: the IFD whose next-IFD field names the copy
  uint32_t failAfterReads;
  const char* slot;  // the transcript line the damage reaches, as it begins
  int32_t answer;    // what that slot answers
};

// The slots whose answer tells how the document itself reads.
bool readsTheDocument(const std::string& line) {
  for (const char* s : {"OpenDocument", "OpenPage", "GetPageSize", "GetAnnotationCount",
                        "GetAnnotationInfo", "GetAnnotationData", "DecodeImage"}) {
    if (line.rfind(s, 0) == 0) return true;
  }
  return false;
}

const std::map<std::string, Bytes>& documents() {
  static const std::map<std::string, Bytes> docs = [] {
    std::map<std::string, Bytes> m;
    for (auto& d : hostdocs::everyKindOfDocument(MRC_SOURCE_DIR "/samples")) m[d.name] = d.bytes;
    for (auto& [name, bytes] : docwriter::seedDocuments()) m["seed/" + name] = bytes;
    return m;
  }();
  return docs;
}

const hostdocs::HostLibrary& library() {
  static hostdocs::HostLibrary lib(MRC_LIBRARY_PATH);
  return lib;
}

const DamagedCase kCases[] = {
#include "tests/host/damaged_cases.inc"
};

class Damaged : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(Damaged, ReadsAsDamaged) {
  const DamagedCase& c = GetParam();
  ASSERT_TRUE(library().loaded()) << library().error();
  auto it = documents().find(c.document);
  ASSERT_NE(it, documents().end()) << "no document " << c.document;
  Bytes bytes = it->second;
  mutations::Mutation m;
  bool named = true;
  switch (c.change) {
    case Change::kNone:
      break;
    case Change::kEntry:
      named = mutations::entryChange(bytes, c.ifd, c.tag, c.field, c.value, &m);
      break;
    case Change::kNext:
      named = mutations::nextIfdChange(bytes, c.ifd, c.value, &m);
      break;
    case Change::kDuplicate:
      named = mutations::duplicateIfdChange(bytes, c.ifd, static_cast<size_t>(c.value), &m);
      break;
  }
  ASSERT_TRUE(named) << "the change names nothing in " << c.document;
  if (c.change != Change::kNone) bytes = mutations::apply(bytes, m);
  IMrcReader* r = library().Create();
  ASSERT_TRUE(r != nullptr && r->Init() == 1);
  hostdocs::PackBitsFactory factory;
  hostdocs::WalkOptions o;
  o.factory = &factory;
  o.failAfterReads = c.failAfterReads;
  const std::string transcript = hostdocs::walkDocument(r, bytes, o);
  r->Release();
  SCOPED_TRACE(std::string(c.document) + ": " + mutations::describe(m) + "\n" + transcript);
  bool reached = false;
  std::istringstream lines(transcript);
  for (std::string line; std::getline(lines, line);) {
    const std::vector<int32_t> codes = hostdocs::answersOf(line);
    if (codes.empty()) continue;
    if (readsTheDocument(line)) {
      EXPECT_NE(codes[0], ZK_RESULT_INTERNALERROR) << line;
    }
    if (line.rfind(std::string(c.slot) + " = ", 0) == 0) {
      reached = true;
      EXPECT_EQ(codes[0], c.answer) << line;
    }
  }
  EXPECT_TRUE(reached) << "the walk no longer reaches " << c.slot;
}

std::string caseName(const ::testing::TestParamInfo<DamagedCase>& info) {
  std::string name;
  for (const char* p = info.param.document; *p != '\0'; ++p) {
    name.push_back(isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
  }
  return name.append("_").append(std::to_string(info.index));
}

INSTANTIATE_TEST_SUITE_P(Kept, Damaged, ::testing::ValuesIn(kCases), caseName);

}  // namespace
