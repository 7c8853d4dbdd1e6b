// The restoration context's lending of memory.
#include "api/restoration_context.h"

#include <utility>

namespace kavsol {

void RestorationContext::LendCode(KeptCode& kept, HuffmanCode& code) {
  // Emptied, with their capacity: a code of a new run has no nodes, lengths or tables, and
  // sizing it again fills them as the first sizing of a new code does.
  // A swap, where the code's vectors are new and empty: it hands the storage over as a move
  // would, and costs one exchange of pointers where a move makes two.
  const auto lend = [](auto& from, auto& to) {
    from.clear();
    to.swap(from);
  };
  lend(kept.nodes, code.Nodes);
  lend(kept.codes, code.Codes);
  lend(kept.previousLengths, code.PreviousLengths);
  lend(kept.fastTable, code.FastTable);
  lend(kept.peekTable, code.PeekTable);
}

void RestorationContext::TakeBackCode(KeptCode& kept, HuffmanCode& code) {
  // The kept vectors were left empty by the lending: a swap takes the storage back.
  kept.nodes.swap(code.Nodes);
  kept.codes.swap(code.Codes);
  kept.previousLengths.swap(code.PreviousLengths);
  kept.fastTable.swap(code.FastTable);
  kept.peekTable.swap(code.PeekTable);
}

void RestorationContext::Lend(InputStream& in, OutputStream& out, CodingRun& run) {
  in.Storage = std::move(inputStorage_);
  in.StorageBytes = in.Storage == nullptr ? 0 : inputBytes_;
  out.Storage = std::move(outputStorage_);
  out.StorageBytes = out.Storage == nullptr ? 0 : outputBytes_;
  LendCode(mainCode_, run.MainCode);
  LendCode(lengthCode_, run.LengthCode);
  LendCode(runByteCode_, run.RunByteCode);
  run.DecoderStore = std::move(decoderStore_);
  huffTable_.clear();
  run.HuffTable.entries.swap(huffTable_);
  run.HuffGroups = std::move(huffGroups_);
}

void RestorationContext::TakeBack(InputStream& in, OutputStream& out, CodingRun& run) {
  inputStorage_ = std::move(in.Storage);
  inputBytes_ = in.StorageBytes;
  outputStorage_ = std::move(out.Storage);
  outputBytes_ = out.StorageBytes;
  TakeBackCode(mainCode_, run.MainCode);
  TakeBackCode(lengthCode_, run.LengthCode);
  TakeBackCode(runByteCode_, run.RunByteCode);
  decoderStore_ = std::move(run.DecoderStore);
  huffTable_.swap(run.HuffTable.entries);
  huffGroups_ = std::move(run.HuffGroups);
}

}  // namespace kavsol
