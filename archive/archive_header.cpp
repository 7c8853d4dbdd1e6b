// Writing, completing, checking and reading the 43-byte archive header.
#include "archive/archive_header.h"

#include "fileio/input_changes.h"
#include "fileio/input_stream.h"
#include "fileio/output_stream.h"
#include "fileio/paths.h"
#include "shell/program.h"

namespace kavsol {

namespace {

void PutLittleEndian(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    at[i] = static_cast<uint8_t>(value & 0xFFu);
    value >>= 8;
  }
}

void WriteLittleEndian(uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    WriteByte(static_cast<uint8_t>(value & 0xFFu));
    value >>= 8;
  }
}

uint32_t ReadLittleEndian(int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(ReadByte()) << (8 * i);
  return value;
}

}  // namespace

Text HeaderNameField(const Text& name) {
  Text field = ShortName(name);
  if (field.size() > 12) field.resize(12);
  field.resize(12, ' ');
  return field;
}

uint8_t HeaderCheck(uint32_t externalCrc, uint32_t internalCrc, uint16_t method,
                    uint16_t reserved, int32_t packedSize, int32_t unpackedSize, uint32_t time,
                    uint8_t attr, const Text& nameField) {
  uint32_t x = externalCrc ^ internalCrc ^ method ^ reserved ^ static_cast<uint32_t>(packedSize) ^
               static_cast<uint32_t>(unpackedSize) ^ time ^ attr;
  for (size_t i = 0; i < 12; ++i) {
    x ^= static_cast<uint8_t>(i < nameField.size() ? nameField[i] : ' ');
  }
  return static_cast<uint8_t>((x ^ (x >> 8) ^ (x >> 16) ^ (x >> 24)) & 0xFFu);
}

void WriteHeader(uint32_t externalCrc, uint32_t internalCrc, uint16_t method, uint16_t reserved,
                 int32_t packedSize, const FileInfo& info) {
  WriteByte('K');
  WriteByte('A');
  WriteByte('V');
  WriteLittleEndian(ProgramVersion, 2);
  WriteByte(0);
  WriteLittleEndian(externalCrc, 4);
  WriteLittleEndian(internalCrc, 4);
  WriteLittleEndian(method, 2);
  WriteLittleEndian(reserved, 2);
  WriteLittleEndian(static_cast<uint32_t>(packedSize), 4);
  WriteLittleEndian(static_cast<uint32_t>(info.Size), 4);
  WriteLittleEndian(info.Time, 4);
  WriteByte(info.Attr);
  for (char c : HeaderNameField(info.Name)) WriteByte(static_cast<uint8_t>(c));
}

void CompleteHeader(uint32_t externalCrc, uint32_t internalCrc, uint16_t method,
                    const FileInfo& source, bool writePackedSize) {
  // Only an archive of the file as it was found gets a valid header: a source that changed
  // while it was read (or whose bytes do not match its size) would give an archive that
  // claims to hold a file it does not.
  if (!SourceReadUnchanged(source)) StopForChangedSource();
  int32_t packedSize = source.Size;
  if (writePackedSize) {
    packedSize = OutputFileSize() - kHeaderSize;
    uint8_t sizeBytes[4];
    PutLittleEndian(sizeBytes, static_cast<uint32_t>(packedSize), 4);
    WriteAt(18, sizeBytes, 4);
  }
  uint8_t bytes[9];
  bytes[0] = HeaderCheck(externalCrc, internalCrc, method, 0, packedSize, source.Size, source.Time,
                         source.Attr, HeaderNameField(source.Name));
  PutLittleEndian(bytes + 1, externalCrc, 4);
  PutLittleEndian(bytes + 5, internalCrc, 4);
  WriteAt(5, bytes, 9);
}

bool ReadHeader(const FileInfo& archive, ArchiveHeader& header) {
  if (archive.Size < kHeaderSize) return false;
  OpenInput(archive, false, false, true, false, "");
  for (char& c : header.Identifier) c = static_cast<char>(ReadByte());
  header.Version = static_cast<uint16_t>(ReadLittleEndian(2));
  header.Check = ReadByte();
  header.ExternalCrc = ReadLittleEndian(4);
  header.InternalCrc = ReadLittleEndian(4);
  header.Method = static_cast<uint16_t>(ReadLittleEndian(2));
  header.Reserved = static_cast<uint16_t>(ReadLittleEndian(2));
  header.PackedSize = static_cast<int32_t>(ReadLittleEndian(4));
  header.Stored.Size = static_cast<int32_t>(ReadLittleEndian(4));
  header.Stored.Time = ReadLittleEndian(4);
  header.Stored.Attr = ReadByte();
  header.Stored.Name.clear();
  for (int i = 0; i < 12; ++i) header.Stored.Name.push_back(static_cast<char>(ReadByte()));
  CloseInput(true, "");
  const uint8_t check =
      HeaderCheck(header.ExternalCrc, header.InternalCrc, header.Method, header.Reserved,
                  header.PackedSize, header.Stored.Size, header.Stored.Time, header.Stored.Attr,
                  header.Stored.Name);
  return check == header.Check &&
         static_cast<int64_t>(kHeaderSize) + header.PackedSize == archive.Size;
}

}  // namespace kavsol
