// Writing, completing, checking and reading the 43-byte archive header.
#include "core/archive_header.h"

namespace kavsol {

namespace {

void PutLittleEndian(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    at[i] = static_cast<uint8_t>(value & 0xFFu);
    value >>= 8;
  }
}

// Least significant byte first: version 10602 is 0x296A and goes out as 6A 29.
void WriteLittleEndian(OutputStream& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    WriteByte(out, static_cast<uint8_t>(value & 0xFFu));
    value >>= 8;
  }
}

uint32_t ReadLittleEndian(InputStream& in, int bytes) {
  uint32_t value = 0;
  // The widening comes before the shift, so a fourth byte of 0x80 or more moves up 24 bits without
  // touching a sign bit.
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(ReadByte(in)) << (8 * i);
  return value;
}

}  // namespace

std::string PadNameField(const std::string& shortName) {
  std::string field = shortName;
  if (field.size() > 12) field.resize(12);
  field.resize(12, ' ');
  return field;
}

// XORs the fields into one word, then folds its four bytes into one. Identifier and version are
// not covered, so a reader has to test those separately.
uint8_t HeaderCheck(uint32_t externalCrc, uint32_t internalCrc, uint16_t method,
                    uint16_t reserved, int32_t packedSize, int32_t unpackedSize, uint32_t time,
                    uint8_t attr, const std::string& nameField) {
  uint32_t x = externalCrc ^ internalCrc ^ method ^ reserved ^ static_cast<uint32_t>(packedSize) ^
               static_cast<uint32_t>(unpackedSize) ^ time ^ attr;
  for (size_t i = 0; i < 12; ++i) {
    // The cast stops a character above 0x7F from being sign-extended into the upper bytes. Missing
    // characters count as blanks, so a name gives the same check before and after padding.
    x ^= static_cast<uint8_t>(i < nameField.size() ? nameField[i] : ' ');
  }
  // For example, x = 0x12345678 gives 78 ^ 56 ^ 34 ^ 12 = 08 (hexadecimal).
  return static_cast<uint8_t>((x ^ (x >> 8) ^ (x >> 16) ^ (x >> 24)) & 0xFFu);
}

uint8_t HeaderCheck(const HeaderFields& f) {
  return HeaderCheck(f.ExternalCrc, f.InternalCrc, f.Method, f.Reserved, f.PackedSize, f.Size,
                     f.Time, f.Attr, f.NameField);
}

void WriteHeaderFields(OutputStream& out, const HeaderFields& f) {
  for (char c : f.Identifier) WriteByte(out, static_cast<uint8_t>(c));
  WriteLittleEndian(out, f.Version, 2);
  // Holds the place of the check byte at offset 5, after three identifier and two version bytes.
  WriteByte(out, 0);
  WriteLittleEndian(out, f.ExternalCrc, 4);
  WriteLittleEndian(out, f.InternalCrc, 4);
  WriteLittleEndian(out, f.Method, 2);
  WriteLittleEndian(out, f.Reserved, 2);
  WriteLittleEndian(out, static_cast<uint32_t>(f.PackedSize), 4);
  WriteLittleEndian(out, static_cast<uint32_t>(f.Size), 4);
  WriteLittleEndian(out, f.Time, 4);
  WriteByte(out, f.Attr);
  const std::string field = PadNameField(f.NameField);
  for (char c : field) WriteByte(out, static_cast<uint8_t>(c));
}

void ReadHeaderFields(InputStream& in, HeaderFields& f) {
  for (char& c : f.Identifier) c = static_cast<char>(ReadByte(in));
  f.Version = static_cast<uint16_t>(ReadLittleEndian(in, 2));
  f.Check = ReadByte(in);
  f.ExternalCrc = ReadLittleEndian(in, 4);
  f.InternalCrc = ReadLittleEndian(in, 4);
  f.Method = static_cast<uint16_t>(ReadLittleEndian(in, 2));
  f.Reserved = static_cast<uint16_t>(ReadLittleEndian(in, 2));
  f.PackedSize = static_cast<int32_t>(ReadLittleEndian(in, 4));
  f.Size = static_cast<int32_t>(ReadLittleEndian(in, 4));
  f.Time = ReadLittleEndian(in, 4);
  f.Attr = ReadByte(in);
  // Lets a used HeaderFields be filled again; the blanks read next are kept.
  f.NameField.clear();
  for (int i = 0; i < 12; ++i) f.NameField.push_back(static_cast<char>(ReadByte(in)));
}

// Only the check, the checksums and optionally the packed size are rewritten, so the other fields
// must still equal what WriteHeaderFields wrote, or the check byte won't match the header.
bool CompleteHeaderFields(OutputStream& out, HeaderFields& f, bool writePackedSize) {
  f.NameField = PadNameField(f.NameField);
  if (writePackedSize) {
    // Must precede HeaderCheck, which covers PackedSize. A sink holding 1043 bytes gives 1000.
    f.PackedSize = static_cast<int32_t>(out.Sink->Size() - kHeaderSize);
    uint8_t sizeBytes[4];
    PutLittleEndian(sizeBytes, static_cast<uint32_t>(f.PackedSize), 4);
    if (!out.Sink->WriteAt(18, sizeBytes, 4)) return false;
  }
  f.Check = HeaderCheck(f);
  // Offsets 5 to 13 are contiguous, so one write covers them: check at 5, external CRC at 6,
  // internal CRC at 10.
  uint8_t bytes[9];
  bytes[0] = f.Check;
  PutLittleEndian(bytes + 1, f.ExternalCrc, 4);
  PutLittleEndian(bytes + 5, f.InternalCrc, 4);
  return out.Sink->WriteAt(5, bytes, 9);
}

}  // namespace kavsol
