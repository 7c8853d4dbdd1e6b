// Whole archives in memory, composed from the streams and the coders in the order the
// program's commands use them, so that an archive made here is byte for byte the one the
// program makes of the same file, and what the program accepts is what is accepted here.
#include "api/archive_codec.h"

#include <array>
#include <cstdint>

#include "core/crc.h"
#include "core/input_stream.h"
#include "core/memory_sink.h"
#include "core/memory_source.h"
#include "core/output_stream.h"
#include "entropy/arith_method.h"
#include "entropy/coding_run.h"
#include "entropy/huffman_method.h"
#include "entropy/redundancy.h"
#include "lzbah/lzbah_decoder.h"
#include "lzbah/lzbah_encoder.h"

namespace kavsol {

namespace {

// The program's blocks on a host with memory to spare: the largest of both streams. The
// LZBAH encoder's analysis points depend on the input's block size, so it must be this one
// for the archives to be the program's.
constexpr uint16_t kBlockSize = kLargestStreamBuffer;

// Far beyond the first buffer of any archive: moving there and back to the first data byte
// makes the second move read from the source, with the checksum on.
constexpr int32_t kBeyondFirstBuffer = 200000;

bool KnownMethod(uint16_t method) {
  return method == kMethodStore || method == kMethodHuff || method == kMethodArith ||
         (method >= kMethodLzbah && method <= kLastLzbahMethod);
}

// Writes the header with its late fields still open, flushes it, and starts the output's
// checksum over the data that follow.
void StartArchive(OutputStream& out, ByteSink& sink, const HeaderFields& header, bool crcOn) {
  AttachOutput(out, sink, kBlockSize, false);
  WriteHeaderFields(out, header);
  Flush(out);
  out.CrcOn = crcOn;
}

// Passes on what the decoder writes up to the size the header gives, and refuses the rest:
// more than that is damage, and must not reach the caller's sink.
class BoundedSink final : public ByteSink {
 public:
  BoundedSink(ByteSink& to, uint64_t limit) : to_(to), limit_(limit) {}
  bool Write(const uint8_t* bytes, uint32_t length) override {
    if (length > limit_ - written_) {
      overLimit_ = true;
      return false;
    }
    written_ += length;
    return to_.Write(bytes, length);
  }
  bool WriteAt(int32_t offset, const uint8_t* bytes, uint32_t length) override {
    return to_.WriteAt(offset, bytes, length);
  }
  int64_t Size() const override { return static_cast<int64_t>(written_); }
  bool OverLimit() const { return overLimit_; }

 private:
  ByteSink& to_;
  uint64_t limit_;
  uint64_t written_ = 0;
  bool overLimit_ = false;
};

CoderResult Outcome(const CodingRun& run, const InputStream& in, const OutputStream& out) {
  if (run.CodeTooLong) return CoderResult::kOutputLimit;
  if (in.Failed) return CoderResult::kSourceFailed;
  if (out.Failed) return CoderResult::kSinkFailed;
  return CoderResult::kOk;
}

}  // namespace

std::string NameFieldFor(const std::string& name) {
  const size_t separator = name.find_last_of("\\/:");
  const std::string file = separator == std::string::npos ? name : name.substr(separator + 1);
  const size_t stop = file.find('.');
  std::string stem = file.substr(0, stop);
  std::string extension = stop == std::string::npos ? std::string() : file.substr(stop);
  if (stem.size() > 8) stem.resize(8);
  if (extension.size() > 4) extension.resize(4);
  return PadNameField(stem + extension);
}

CoderResult CompressArchiveTo(const uint8_t* data, size_t size, const MethodChoice& choice,
                              const StoredFile& file, CoderEvents& events, ByteSink& sink) {
  // The header holds the size in 32 signed bits.
  if (size > static_cast<size_t>(INT32_MAX)) return CoderResult::kBadArgument;
  if (!KnownMethod(choice.MethodCode)) return CoderResult::kBadArgument;
  MemorySource source(data, size);
  InputStream in;
  OutputStream out;
  CodingRun run(in, out, events);

  HeaderFields header;
  header.Method = size < kSmallestPackedSource ? kMethodStore : choice.MethodCode;
  header.Size = static_cast<int32_t>(size);
  header.Time = file.Time;
  header.Attr = file.Attr;
  header.NameField = NameFieldFor(file.Name);

  AttachInput(in, source, kBlockSize, true);
  in.SourceSize = header.Size;
  in.Events = &events;
  // HUFF and LZBAH read the input twice: first for its statistics, then to code it.
  const bool analysed = header.Method == kMethodHuff ||
                        (header.Method >= kMethodLzbah && header.Method <= kLastLzbahMethod);
  events.Phase(analysed ? CoderPhase::kAnalysing : CoderPhase::kCoding);
  Refill(in);
  bool writePackedSize = true;
  if (header.Method == kMethodStore) {
    header.PackedSize = header.Size;
    StartArchive(out, sink, header, false);
    out.PassSource = &in;
    out.PassThrough = true;
    while (!AtEnd(in)) {
      Flush(out);  // the input's current block
      Refill(in);
    }
    // The stored bytes are the file's bytes: both checksums are the input's register.
    header.ExternalCrc = header.InternalCrc = in.Crc;
    writePackedSize = false;
  } else if (header.Method == kMethodHuff) {
    std::array<int32_t, 297> frequency{};
    HuffAnalyse(run, frequency);
    in.CrcOn = false;
    events.Phase(CoderPhase::kCoding);
    SeekInput(in, 0, 0);
    header.InternalCrc = in.Crc;
    StartArchive(out, sink, header, true);
    HuffEncodeData(run, frequency);
    header.ExternalCrc = out.Crc;
  } else if (header.Method == kMethodArith) {
    StartArchive(out, sink, header, true);
    ArithEncodeData(in, out);
    header.ExternalCrc = out.Crc;
    header.InternalCrc = in.Crc;
  } else {
    MeasureRedundancy(run);  // the encoder sets its codes up itself
    header.InternalCrc = in.Crc;
    in.CrcOn = false;
    events.Phase(CoderPhase::kCoding);
    SeekInput(in, 0, 0);
    StartArchive(out, sink, header, true);
    LzbahEncodeData(run, header.Method, choice.Analyse, choice.Settings, run.Redundancy);
    header.ExternalCrc = out.Crc;
  }
  const CoderResult result = Outcome(run, in, out);
  if (result != CoderResult::kOk) return result;
  if (!CompleteHeaderFields(out, header, writePackedSize)) return CoderResult::kSinkFailed;
  return CoderResult::kOk;
}

CoderResult CompressArchive(const uint8_t* data, size_t size, const MethodChoice& choice,
                            const StoredFile& file, CoderEvents& events,
                            std::vector<uint8_t>& archive) {
  MemorySink sink;
  const CoderResult result = CompressArchiveTo(data, size, choice, file, events, sink);
  archive.clear();
  if (result == CoderResult::kOk) archive = std::move(sink.Bytes());
  return result;
}

namespace {

// Reads the header from the first block of an archive of `size` bytes (at least a header's),
// which `in` holds, and checks it as ReadArchiveHeader does.
CoderResult ReadHeaderFromBlock(InputStream& in, size_t size, HeaderFields& header) {
  ReadHeaderFields(in, header);
  const bool sizeFits =
      static_cast<uint64_t>(static_cast<int64_t>(kHeaderSize) + header.PackedSize) == size &&
      header.PackedSize >= 0;
  return HeaderCheck(header) == header.Check && sizeFits ? CoderResult::kOk
                                                         : CoderResult::kDamagedHeader;
}

// Gives a restoration's streams and run the context's memory, and gives it back at the end
// of the scope, however the restoration ends.
class LentMemory {
 public:
  LentMemory(RestorationContext& context, InputStream& in, OutputStream& out, CodingRun& run)
      : context_(context), in_(in), out_(out), run_(run) {
    context_.Lend(in_, out_, run_);
  }
  ~LentMemory() { context_.TakeBack(in_, out_, run_); }
  LentMemory(const LentMemory&) = delete;
  LentMemory& operator=(const LentMemory&) = delete;

 private:
  RestorationContext& context_;
  InputStream& in_;
  OutputStream& out_;
  CodingRun& run_;
};

}  // namespace

CoderResult ReadArchiveHeader(const uint8_t* archive, size_t size, HeaderFields& header) {
  header = HeaderFields{};
  if (size < static_cast<size_t>(kHeaderSize)) return CoderResult::kDamagedHeader;
  MemorySource source(archive, size);
  InputStream in;
  // A block that holds the header is all it takes: nothing after the header is read.
  constexpr uint16_t kHeaderBlock = 64;
  static_assert(kHeaderBlock >= kHeaderSize);
  AttachInput(in, source, kHeaderBlock, false);
  Refill(in);
  return ReadHeaderFromBlock(in, size, header);
}

bool CompatibleVersion(uint16_t version) {
  const auto minor = [](uint16_t v) { return static_cast<uint16_t>(v - 10000) / 100; };
  return minor(version) == minor(kFormatVersion);
}

bool SafeStoredName(const std::string& field, std::string& name) {
  size_t end = field.size();
  while (end > 0 && field[end - 1] == ' ') --end;
  size_t begin = 0;
  for (size_t i = 0; i < end; ++i) {
    const auto b = static_cast<unsigned char>(field[i]);
    if (b < 0x20 || b == 0x7F) return false;
    if (b == '\\' || b == '/' || b == ':') begin = i + 1;
  }
  name.assign(field, begin, end - begin);
  return !name.empty() && name != "." && name != "..";
}

CoderResult RestoreArchiveTo(RestorationContext& context, const uint8_t* archive, size_t size,
                             CoderEvents& events, HeaderFields& header, ByteSink& to) {
  header = HeaderFields{};
  if (size < static_cast<size_t>(kHeaderSize)) return CoderResult::kDamagedHeader;
  MemorySource source(archive, size);
  InputStream in;
  OutputStream out;
  CodingRun run(in, out, events);
  const LentMemory lent(context, in, out, run);
  // The header comes from the restoration's own first block, which is then left for the
  // move beyond it (what reading the header moved in it is all reset there).
  AttachInput(in, source, kBlockSize, false);
  in.SourceSize = static_cast<int32_t>(size);
  Refill(in);
  const CoderResult headerResult = ReadHeaderFromBlock(in, size, header);
  if (headerResult != CoderResult::kOk) return headerResult;
  if (!CompatibleVersion(header.Version)) return CoderResult::kUnsupported;
  std::string name;
  if (!SafeStoredName(header.NameField, name)) return CoderResult::kDamagedHeader;
  if (!KnownMethod(header.Method)) return CoderResult::kUnsupported;
  // A negative size reads as the 32-bit count it is, as in the decoder's bound.
  const auto expected = static_cast<uint32_t>(header.Size);

  BoundedSink sink(to, expected);
  SeekInput(in, kBeyondFirstBuffer, 0);
  in.CrcOn = true;
  events.Phase(CoderPhase::kCoding);
  in.Events = &events;
  SeekInput(in, kHeaderSize, 0);

  bool intact = false;
  bool restoredIntact = false;
  if (header.Method == kMethodStore) {
    AttachOutput(out, sink, kBlockSize, false);
    out.PassSource = &in;
    out.PassThrough = true;
    while (!AtEnd(in)) {
      Flush(out);
      Refill(in);
    }
    // Both checksums of a stored file are the file's: a header that says otherwise is not
    // the archive of these bytes.
    intact = in.Crc == header.ExternalCrc;
    restoredIntact = intact && header.InternalCrc == header.ExternalCrc;
  } else {
    AttachOutput(out, sink, kBlockSize, true);
    if (header.Method == kMethodHuff) {
      HuffDecodeData(run);
    } else if (header.Method == kMethodArith) {
      ArithDecodeData(in, out);
    } else {
      LzbahDecodeData(run, header.Method, expected);
    }
    Flush(out);
    // A decoder that stopped early on damaged data has not read everything: the rest still
    // passes through the register, so that the comparison covers all the packed data.
    while (!AtEnd(in)) Refill(in);
    intact = in.Crc == header.ExternalCrc;
    restoredIntact = intact && out.Crc == header.InternalCrc;
  }
  if (!intact) return CoderResult::kDamagedData;
  if (sink.OverLimit()) return CoderResult::kOutputLimit;
  if (out.Failed) return CoderResult::kSinkFailed;
  if (!restoredIntact) return CoderResult::kRestoredMismatch;
  // Intact data that restore to another size than the header's are not what it describes.
  if (sink.Size() != static_cast<int64_t>(expected)) return CoderResult::kRestoredMismatch;
  return CoderResult::kOk;
}

CoderResult RestoreArchiveTo(const uint8_t* archive, size_t size, CoderEvents& events,
                             HeaderFields& header, ByteSink& sink) {
  RestorationContext context;
  return RestoreArchiveTo(context, archive, size, events, header, sink);
}

CoderResult RestoreArchive(RestorationContext& context, const uint8_t* archive, size_t size,
                           CoderEvents& events, HeaderFields& header, std::vector<uint8_t>& data) {
  MemorySink sink;
  const CoderResult result = RestoreArchiveTo(context, archive, size, events, header, sink);
  data.clear();
  if (result == CoderResult::kOk) data = std::move(sink.Bytes());
  return result;
}

CoderResult RestoreArchive(const uint8_t* archive, size_t size, CoderEvents& events,
                           HeaderFields& header, std::vector<uint8_t>& data) {
  RestorationContext context;
  return RestoreArchive(context, archive, size, events, header, data);
}

double RedundancyOfBytes(const uint8_t* data, size_t size) {
  if (size == 0 || size > static_cast<size_t>(INT32_MAX)) return 0.0;
  std::array<int32_t, 297> counts{};
  CountBytes(data, size, counts.data());
  return RedundancyOf(counts.data(), static_cast<int32_t>(size));
}

}  // namespace kavsol
