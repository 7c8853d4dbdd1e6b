// Writing, completing, checking and reading the 43-byte archive header.
#include "archive/archive_header.h"

#include "fileio/input_changes.h"
#include "fileio/input_stream.h"
#include "fileio/output_stream.h"
#include "fileio/paths.h"
#include "shell/program.h"

namespace kavsol {

static_assert(ProgramVersion == kFormatVersion, "the program writes the library's format");

namespace {

HeaderFields FieldsOf(uint32_t externalCrc, uint32_t internalCrc, uint16_t method,
                      uint16_t reserved, int32_t packedSize, const FileInfo& info) {
  HeaderFields fields;
  fields.Version = ProgramVersion;
  fields.ExternalCrc = externalCrc;
  fields.InternalCrc = internalCrc;
  fields.Method = method;
  fields.Reserved = reserved;
  fields.PackedSize = packedSize;
  fields.Size = info.Size;
  fields.Time = info.Time;
  fields.Attr = info.Attr;
  fields.NameField = HeaderNameField(info.Name);
  return fields;
}

}  // namespace

Text HeaderNameField(const Text& name) { return PadNameField(ShortName(name)); }

void WriteHeader(uint32_t externalCrc, uint32_t internalCrc, uint16_t method, uint16_t reserved,
                 int32_t packedSize, const FileInfo& info) {
  WriteHeaderFields(Output, FieldsOf(externalCrc, internalCrc, method, reserved, packedSize, info));
}

void CompleteHeader(uint32_t externalCrc, uint32_t internalCrc, uint16_t method,
                    const FileInfo& source, bool writePackedSize) {
  // Only an archive of the file as it was found gets a valid header: a source that changed
  // while it was read (or whose bytes do not match its size) would give an archive that
  // claims to hold a file it does not.
  if (!SourceReadUnchanged(source)) StopForChangedSource();
  HeaderFields fields = FieldsOf(externalCrc, internalCrc, method, 0, source.Size, source);
  // The file sink ends the run itself when a write in place fails.
  (void)CompleteHeaderFields(Output, fields, writePackedSize);
}

bool ReadHeader(const FileInfo& archive, ArchiveHeader& header) {
  if (archive.Size < kHeaderSize) return false;
  OpenInput(archive, false, false, true, false, "");
  HeaderFields& fields = header;
  ReadHeaderFields(Input, fields);
  CloseInput(true, "");
  header.Stored.Size = fields.Size;
  header.Stored.Time = fields.Time;
  header.Stored.Attr = fields.Attr;
  header.Stored.Name = fields.NameField;
  return HeaderCheck(fields) == header.Check &&
         static_cast<int64_t>(kHeaderSize) + header.PackedSize == archive.Size;
}

}  // namespace kavsol
