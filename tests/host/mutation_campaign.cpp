// mrc_mutation_campaign: damaged variants of every kind of document read through the library as
// a host reads them, counting what each slot answers.  A damaged file must read as damaged:
// ZK_RESULT_INTERNALERROR from a slot that reads the document (OpenDocument, OpenPage,
// GetPageSize, the annotation slots, DecodeImage) is a finding; each one's variant is kept.
//
//   mrc_mutation_campaign LIBRARY [--per-document N] [--seed S] [--threads N] [--keep DIR]
//                                 [--write DIR]
//
// --write puts every variant into DIR too (a corpus for the fuzz targets).
//
// The documents: every kind made in-process, the tree's samples and docwriter's fuzz seeds; one
// variant in eight is read through a stream that stops delivering after a few reads.
// It prints the variants, the runs and the answers of each slot.  Run it against the plain
// build and the sanitizer build of the library (a sanitizer report ends the process).

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/host_documents.h"
#include "tests/host/mutations.h"
#include "tools/docwriter/seeds.h"

namespace {

using hostdocs::Bytes;

// The slots whose answer tells how the document itself reads.
bool readsTheDocument(const std::string& slot) {
  for (const char* s : {"OpenDocument", "OpenPage", "GetPageSize", "GetAnnotationCount",
                        "GetAnnotationInfo", "GetAnnotationData", "DecodeImage"}) {
    if (slot == s) return true;
  }
  return false;
}

struct Tally {
  std::mutex mutex;
  std::map<std::string, std::map<int32_t, uint64_t>> answers;  // slot -> code -> times
  std::vector<std::string> findings;
  uint64_t runs = 0;
};

// Adds a walk's answers; answers whether it holds a finding (and which).
std::string record(Tally& t, const std::string& transcript) {
  std::map<std::string, std::map<int32_t, uint64_t>> mine;
  std::string finding;
  size_t at = 0;
  while (at < transcript.size()) {
    size_t end = transcript.find('\n', at);
    if (end == std::string::npos) end = transcript.size();
    const std::string line = transcript.substr(at, end - at);
    at = end + 1;
    const size_t eq = line.find(" = ");
    if (eq == std::string::npos) continue;
    const std::string slot = line.substr(0, line.find_first_of("( ", 0));
    const int32_t code = static_cast<int32_t>(strtol(line.c_str() + eq + 3, nullptr, 10));
    ++mine[slot][code];
    if (code == ZK_RESULT_INTERNALERROR && readsTheDocument(slot) && finding.empty()) {
      finding = line;
    }
  }
  std::lock_guard<std::mutex> hold(t.mutex);
  for (auto& [slot, codes] : mine) {
    for (auto& [code, n] : codes) t.answers[slot][code] += n;
  }
  ++t.runs;
  return finding;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr,
            "usage: mrc_mutation_campaign LIBRARY [--per-document N] [--seed S] [--threads N] "
            "[--keep DIR] [--write DIR]\n");
    return 2;
  }
  size_t perDocument = 120;
  uint32_t seed = 1;
  unsigned threads = 4;
  std::string keep, write;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "--per-document") == 0) perDocument = strtoul(argv[i + 1], nullptr, 10);
    if (strcmp(argv[i], "--seed") == 0)
      seed = static_cast<uint32_t>(strtoul(argv[i + 1], nullptr, 10));
    if (strcmp(argv[i], "--threads") == 0) threads = static_cast<unsigned>(atoi(argv[i + 1]));
    if (strcmp(argv[i], "--keep") == 0) keep = argv[i + 1];
    if (strcmp(argv[i], "--write") == 0) write = argv[i + 1];
  }
  hostdocs::HostLibrary lib(argv[1]);
  if (!lib.loaded()) {
    fprintf(stderr, "mrc_mutation_campaign: %s\n", lib.error().c_str());
    return 1;
  }
  std::vector<hostdocs::NamedDocument> docs =
      hostdocs::everyKindOfDocument(MRC_SOURCE_DIR "/samples");
  for (auto& [name, bytes] : docwriter::seedDocuments()) docs.push_back({"seed/" + name, bytes});

  struct Job {
    size_t doc;
    mutations::Mutation m;
  };
  std::vector<Job> jobs;
  for (size_t d = 0; d < docs.size(); ++d) {
    for (const mutations::Mutation& m :
         mutations::mutationsOf(docs[d].bytes, seed + static_cast<uint32_t>(d), perDocument)) {
      jobs.push_back({d, m});
    }
  }
  printf("documents %zu, variants %zu\n", docs.size(), jobs.size());
  fflush(stdout);

  Tally tally;
  hostdocs::PackBitsFactory factory;
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      IMrcReader* r = lib.Create();
      if (r == nullptr || r->Init() != 1) return;
      for (size_t j; (j = next++) < jobs.size();) {
        const Job& job = jobs[j];
        // One variant in eight is also read through a stream that stops delivering after a
        // few reads, as a file cut short would.
        hostdocs::WalkOptions o;
        o.factory = &factory;
        if (j % 8 == 7) o.failAfterReads = 1 + static_cast<uint32_t>(j / 8 % 40);
        const Bytes variant = mutations::apply(docs[job.doc].bytes, job.m);
        if (!write.empty()) {
          std::ofstream(write + "/variant-" + std::to_string(j), std::ios::binary)
              .write(reinterpret_cast<const char*>(variant.data()),
                     static_cast<std::streamsize>(variant.size()));
        }
        const std::string finding = record(tally, hostdocs::walkDocument(r, variant, o));
        if (finding.empty()) continue;
        std::string what = docs[job.doc].name + ": " + mutations::describe(job.m);
        if (o.failAfterReads != 0) {
          what += " (stream ends after " + std::to_string(o.failAfterReads) + " reads)";
        }
        what += ": " + finding;
        std::lock_guard<std::mutex> hold(tally.mutex);
        tally.findings.push_back(what);
        if (!keep.empty()) {
          std::ofstream(keep + "/finding-" + std::to_string(tally.findings.size()) + ".bin",
                        std::ios::binary)
              .write(reinterpret_cast<const char*>(variant.data()),
                     static_cast<std::streamsize>(variant.size()));
          std::ofstream(keep + "/findings.txt", std::ios::app)
              << tally.findings.size() << " " << what << "\n";
        }
      }
      r->Release();
    });
  }
  for (std::thread& t : pool) t.join();

  printf("runs %llu\n", static_cast<unsigned long long>(tally.runs));
  for (auto& [slot, codes] : tally.answers) {
    printf("%-20s", slot.c_str());
    for (auto& [code, n] : codes) {
      const char* name = ZkResultName(code);
      printf(" %s %llu", name != nullptr ? name : std::to_string(code).c_str(),
             static_cast<unsigned long long>(n));
    }
    printf("\n");
  }
  printf("INTERNALERROR from a slot that reads the document: %zu variants\n",
         tally.findings.size());
  for (size_t i = 0; i < tally.findings.size() && i < 60; ++i) {
    printf("  %s\n", tally.findings[i].c_str());
  }
  return tally.findings.empty() ? 0 : 3;
}
