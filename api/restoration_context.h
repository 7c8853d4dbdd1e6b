// A restoration context: the memory that restorations keep from one archive to the next (the
// streams' blocks, the codes' nodes and tables, the LZBAH decoder's store, the HUFF decoder's
// tables), so that a caller that restores many archives allocates for the first and, after
// that, only for a larger one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/input_stream.h"
#include "core/kept_bytes.h"
#include "core/output_stream.h"
#include "entropy/coding_run.h"
#include "entropy/huffman_code.h"

namespace kavsol {

// Lends memory, never state: every restoration still starts from new streams and a new run,
// and is handed only their storage, which holds nothing it reads before it writes it. A
// restoration through a context therefore gives exactly what a restoration without one
// gives, whatever came before it (a damaged archive, a larger one, another method). One
// context serves one restoration at a time: threads keep one each.
class RestorationContext {
 public:
  RestorationContext() = default;
  RestorationContext(const RestorationContext&) = delete;
  RestorationContext& operator=(const RestorationContext&) = delete;

  // Hands the kept memory to a restoration's new streams and run.
  void Lend(InputStream& in, OutputStream& out, CodingRun& run);
  // Takes the memory back when the restoration ends, however it ended.
  void TakeBack(InputStream& in, OutputStream& out, CodingRun& run);

 private:
  struct KeptCode {
    std::vector<CodeNode> nodes;
    std::vector<SymbolCode> codes;
    std::vector<uint16_t> previousLengths;
    std::vector<uint16_t> fastTable;
    std::vector<uint32_t> peekTable;
  };
  static void LendCode(KeptCode& kept, HuffmanCode& code);
  static void TakeBackCode(KeptCode& kept, HuffmanCode& code);

  std::unique_ptr<uint8_t[]> inputStorage_;
  size_t inputBytes_ = 0;
  std::unique_ptr<uint8_t[]> outputStorage_;
  size_t outputBytes_ = 0;
  KeptCode mainCode_;
  KeptCode lengthCode_;
  KeptCode runByteCode_;
  KeptBytes decoderStore_;
  std::vector<uint32_t> huffTable_;
  KeptBytes huffGroups_;
};

}  // namespace kavsol
