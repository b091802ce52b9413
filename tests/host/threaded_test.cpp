// Several readers at once in one process, as a host with worker threads runs them: each thread
// has readers of its own and reads documents of every kind (failing and damaged ones among
// them, a host codec factory registered), and every answer and every rendered pixel must be
// what one thread alone gets.  Also: readers created, initialised and released on many threads
// at once; two readers used in turn on one thread; and all of it with the debug log on, through
// a copy of the library with a profile beside it.
//
// The library is loaded by its path, as a host does; the documents are made in-process.  The
// same test runs under ThreadSanitizer (./run.sh test builds the library and this test so).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/host_documents.h"

namespace {

using namespace hostdocs;
namespace fs = std::filesystem;

// The documents and what one reader on one thread answers for each.
struct Corpus {
  std::vector<NamedDocument> docs;
  std::vector<WalkOptions> options;
  std::vector<std::string> expected;
};

PackBitsFactory gFactory;  // shared by every reader of every thread

const HostLibrary& library() {
  static HostLibrary lib(MRC_LIBRARY_PATH);
  return lib;
}

// Every third failing document is also read through a stream that dies after a few reads.
Corpus makeCorpus(const HostLibrary& lib) {
  Corpus c;
  std::vector<NamedDocument> good = everyKindOfDocument(MRC_SOURCE_DIR "/samples");
  std::vector<NamedDocument> bad = failingDocuments(good);
  c.docs = good;
  c.docs.insert(c.docs.end(), bad.begin(), bad.end());
  for (size_t i = 0; i < c.docs.size(); ++i) {
    WalkOptions o;
    o.factory = &gFactory;
    if (i >= good.size() && i % 3 == 0) o.failAfterReads = 3 + static_cast<uint32_t>(i % 17);
    c.options.push_back(o);
  }
  IMrcReader* r = lib.Create();
  if (r == nullptr || r->Init() != 1) return c;
  for (size_t i = 0; i < c.docs.size(); ++i) {
    c.expected.push_back(walkDocument(r, c.docs[i].bytes, c.options[i]));
  }
  r->Release();
  return c;
}

const Corpus& corpus() {
  static Corpus c = makeCorpus(library());
  return c;
}

// The first mismatches of a parallel run, reported once all threads are done.
class Mismatches {
 public:
  void Add(const std::string& what) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (++count_ <= 3) text_ += what + "\n";
  }
  int count() const { return count_; }
  const std::string& text() const { return text_; }

 private:
  std::mutex mutex_;
  int count_ = 0;
  std::string text_;
};

void compare(Mismatches& m, const std::string& who, size_t doc, const std::string& got) {
  const Corpus& c = corpus();
  if (got == c.expected[doc]) return;
  m.Add(who + " " + c.docs[doc].name + ":\n--- one thread:\n" + c.expected[doc] +
        "--- this thread:\n" + got);
}

// Runs body(thread) on n threads at once, released together.
template <typename Body>
void onThreads(unsigned n, Body body) {
  std::atomic<unsigned> ready{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < n; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < n) std::this_thread::yield();
      body(t);
    });
  }
  for (std::thread& th : threads) th.join();
}

// Each thread reads every document of the corpus in each round, starting at a place of its
// own so that at any time the threads read different kinds; a round has a new reader.
void readInParallel(const HostLibrary& lib, unsigned threads, unsigned rounds, Mismatches& m) {
  const Corpus& c = corpus();
  const size_t n = c.docs.size();
  onThreads(threads, [&](unsigned t) {
    for (unsigned round = 0; round < rounds; ++round) {
      IMrcReader* r = lib.Create();
      if (r == nullptr || r->Init() != 1) {
        m.Add("thread " + std::to_string(t) + ": no reader");
        if (r != nullptr) r->Release();
        return;
      }
      for (size_t k = 0; k < n; ++k) {
        const size_t doc = (t * 7 + round * 3 + k) % n;
        compare(m, "thread " + std::to_string(t), doc,
                walkDocument(r, c.docs[doc].bytes, c.options[doc]));
      }
      r->Release();
    }
  });
}

std::vector<unsigned> threadCounts() {
  std::vector<unsigned> counts = {8};
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores > 1 && cores != 8) counts.push_back(cores);
  return counts;
}

class Threads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library().loaded()) << library().error();
    ASSERT_FALSE(corpus().expected.empty()) << "no reader for the one-thread walk";
    ASSERT_EQ(corpus().expected.size(), corpus().docs.size());
  }
};

TEST_F(Threads, ReadersOnManyThreadsAnswerAsOneThreadDoes) {
  // The corpus itself must be worth reading: most good documents render.
  size_t rendered = 0;
  for (const std::string& t : corpus().expected) rendered += t.find("pixels") != std::string::npos;
  EXPECT_GE(rendered, 20u);
  for (unsigned n : threadCounts()) {
    SCOPED_TRACE(std::to_string(n) + " threads");
    Mismatches m;
    readInParallel(library(), n, 2, m);
    EXPECT_EQ(m.count(), 0) << m.text();
  }
}

// Readers made, initialised, used briefly and released on every thread at once; some are
// released without Init, some after Init alone.
TEST_F(Threads, ReadersCreatedAndReleasedConcurrently) {
  const Corpus& c = corpus();
  Mismatches m;
  onThreads(8, [&](unsigned t) {
    for (unsigned i = 0; i < 60; ++i) {
      IMrcReader* r = library().Create();
      if (r == nullptr) {
        m.Add("no reader");
        return;
      }
      const unsigned what = (t + i) % 4;
      if (what == 0) {
        r->Release();
        continue;
      }
      if (r->Init() != 1) {
        m.Add("Init failed");
      } else if (what >= 2) {
        const size_t doc = (t * 13 + i) % c.docs.size();
        compare(m, "thread " + std::to_string(t), doc,
                walkDocument(r, c.docs[doc].bytes, c.options[doc]));
      }
      r->Release();
    }
  });
  EXPECT_EQ(m.count(), 0) << m.text();
}

// Two readers used in turn on one thread, one slot call each, while other threads do the same.
TEST_F(Threads, TwoReadersInTurnOnOneThread) {
  const Corpus& c = corpus();
  const size_t n = c.docs.size();
  Mismatches m;
  onThreads(4, [&](unsigned t) {
    IMrcReader* a = library().Create();
    IMrcReader* b = library().Create();
    if (a == nullptr || b == nullptr || a->Init() != 1 || b->Init() != 1) {
      m.Add("no readers");
    } else {
      for (size_t k = 0; k < n; k += 2) {
        const size_t da = (t * 11 + k) % n, db = (t * 11 + k + n / 2) % n;
        Walker wa(a, c.docs[da].bytes, c.options[da]);
        Walker wb(b, c.docs[db].bytes, c.options[db]);
        bool more = true;
        while (more) {
          more = wa.Step();
          more = wb.Step() || more;
        }
        compare(m, "reader a", da, wa.transcript());
        compare(m, "reader b", db, wb.transcript());
      }
    }
    if (a != nullptr) a->Release();
    if (b != nullptr) b->Release();
  });
  EXPECT_EQ(m.count(), 0) << m.text();
}

// The debug log on: a copy of the library in a directory of its own with a profile beside it,
// so that this process alone logs.  The first reader's Init reads the profile: the log starts
// with one "Logger Initialized" line however many readers start at once.  The damaged
// documents make the readers' libraries report errors; eight threads at once write exactly
// eight times what one thread writes, and every error line of the image library arrives whole.
TEST_F(Threads, WithTheLogOn) {
  const fs::path dir =
      fs::temp_directory_path() /
      ("mrc-threads-" + std::to_string(std::random_device()()) + "-" +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::remove_all(dir);
  ASSERT_TRUE(fs::create_directories(dir));
  const fs::path lib = dir / fs::path(MRC_LIBRARY_PATH).filename();
  fs::copy_file(MRC_LIBRARY_PATH, lib);
  const fs::path log = dir / "threads.log";
  {
    std::ofstream profile(dir / "DOROVEVO.INI");
    profile << "[mrcDecoder]\nLOG=1\nLOGFILE=" << log.string() << "\n";
  }
  auto logText = [&] {
    std::ifstream in(log, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const Corpus& c = corpus();
  std::string text;
  size_t oneThread = 0, initialized = 0;
  {
    HostLibrary logged(lib.string());
    ASSERT_TRUE(logged.loaded()) << logged.error();
    Mismatches m;
    onThreads(8, [&](unsigned) {  // the first Inits at once
      IMrcReader* r = logged.Create();
      if (r == nullptr || r->Init() != 1) m.Add("no reader");
      if (r != nullptr) r->Release();
    });
    initialized = logText().size();
    IMrcReader* r = logged.Create();
    ASSERT_TRUE(r != nullptr && r->Init() == 1);
    for (size_t doc = 0; doc < c.docs.size(); ++doc) {
      compare(m, "one thread", doc, walkDocument(r, c.docs[doc].bytes, c.options[doc]));
    }
    r->Release();
    oneThread = logText().size() - initialized;
    readInParallel(logged, 8, 1, m);
    EXPECT_EQ(m.count(), 0) << m.text();
    text = logText();
  }
  const std::string first = "Logger Initialized\r\n";
  EXPECT_EQ(text.compare(0, first.size(), first), 0) << text.substr(0, 200);
  EXPECT_EQ(text.find(first, 1), std::string::npos) << "the profile was read more than once";
  EXPECT_EQ(initialized, first.size());
  EXPECT_GT(oneThread, 0u);
  EXPECT_EQ(text.size() - initialized - oneThread, 8 * oneThread);
  const std::regex whole("--RIVuzu Error-- File:[^ \\n]+ Line:[0-9]+ Error: [0-9]+\n");
  size_t errors = 0;
  for (size_t at = text.find("--RIVuzu"); at != std::string::npos;
       at = text.find("--RIVuzu", at + 1)) {
    const size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    const std::string one = text.substr(at, end + 1 - at);
    EXPECT_TRUE(std::regex_match(one, whole)) << "a broken line: " << one;
    ++errors;
  }
  EXPECT_GT(errors, 0u);
  fs::remove_all(dir);
}

}  // namespace
