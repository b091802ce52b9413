// seeds.h: the set of documents that seed the document-layer fuzzer: samples of every kind and
// byte order, each fault docwriter can make, and the pages of the wavelet, LD and token codecs.
//
//   seedDocuments, writeSeeds

#ifndef MRC_TOOLS_DOCWRITER_SEEDS_H_
#define MRC_TOOLS_DOCWRITER_SEEDS_H_

#include <string>
#include <utility>
#include <vector>

namespace docwriter {

// Name and bytes of each seed.
std::vector<std::pair<std::string, std::vector<uint8_t>>> seedDocuments();
// Writes every seed into dir; answers the number written, or -1 when a file cannot be written.
int writeSeeds(const std::string& dir);

}  // namespace docwriter

#endif  // MRC_TOOLS_DOCWRITER_SEEDS_H_
