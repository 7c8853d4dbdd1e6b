// The C interface of include/kavsol/kavsol.h over the in-memory archive codec.
#include "kavsol/kavsol.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "api/archive_codec.h"
#include "api/restoration_context.h"
#include "core/crc.h"

namespace {

using kavsol::CoderResult;

// Source and sink failures have no code of their own in the C interface: they leave the switch
// with kBadArgument and come back as KAVSOL_BAD_ARGUMENT, as would a value outside the
// enumeration.
kavsol_result ToResult(CoderResult result) {
  switch (result) {
    case CoderResult::kOk:
      return KAVSOL_OK;
    case CoderResult::kDamagedData:
      return KAVSOL_DAMAGED_DATA;
    case CoderResult::kRestoredMismatch:
      return KAVSOL_RESTORED_MISMATCH;
    case CoderResult::kDamagedHeader:
      return KAVSOL_DAMAGED_HEADER;
    case CoderResult::kUnsupported:
      return KAVSOL_UNSUPPORTED;
    case CoderResult::kOutputLimit:
      return KAVSOL_OUTPUT_LIMIT;
    case CoderResult::kSourceFailed:
    case CoderResult::kSinkFailed:
    case CoderResult::kBadArgument:
      break;
  }
  return KAVSOL_BAD_ARGUMENT;
}

void FillHeader(const kavsol::HeaderFields& fields, kavsol_header* header) {
  if (header == nullptr) return;
  header->version = fields.Version;
  header->method = fields.Method;
  header->check = fields.Check;
  header->packed_crc = fields.ExternalCrc;
  header->file_crc = fields.InternalCrc;
  header->packed_size = fields.PackedSize;
  header->size = fields.Size;
  header->time = fields.Time;
  header->attributes = fields.Attr;
  std::memset(header->name, 0, sizeof header->name);
  // At most 12 bytes are copied. A shorter field, say of 5 characters, leaves the zeros set above
  // behind it.
  std::memcpy(header->name, fields.NameField.data(),
              fields.NameField.size() < 12 ? fields.NameField.size() : 12);
}

// A malloc'ed copy for the caller; false when there is no memory for it.
bool HandOut(const std::vector<uint8_t>& bytes, void** to, size_t* size) {
  *to = nullptr;
  *size = 0;
  // Empty content is a success with a null pointer and size 0, so callers must go by the result
  // code. It never reaches malloc, which may return null for 0 bytes and would then read as a lack
  // of memory.
  if (bytes.empty()) return true;
  void* copy = std::malloc(bytes.size());
  if (copy == nullptr) return false;
  std::memcpy(copy, bytes.data(), bytes.size());
  *to = copy;
  *size = bytes.size();
  return true;
}

// The library tells nobody what it does.
class Silent final : public kavsol::CoderEvents {};

// kavsol_restore, through `context` or a temporary one.
kavsol_result Restore(kavsol::RestorationContext* context, const void* archive, size_t size,
                      kavsol_header* header, void** data, size_t* data_size) {
  // The outputs are checked and cleared before any other step, so every later failure leaves the
  // caller with null and 0, never a stale pointer.
  if (data == nullptr || data_size == nullptr) return KAVSOL_BAD_ARGUMENT;
  *data = nullptr;
  *data_size = 0;
  // A null archive of size 0 passes here and is refused further on as a damaged header, being
  // shorter than one.
  if (archive == nullptr && size != 0) return KAVSOL_BAD_ARGUMENT;
  // C callers cannot catch an exception, so a failed allocation in the codec has to become a
  // result code here.
  try {
    Silent events;
    kavsol::HeaderFields fields;
    std::vector<uint8_t> bytes;
    const auto* bytesIn = static_cast<const uint8_t*>(archive);
    const CoderResult result =
        context == nullptr ? kavsol::RestoreArchive(bytesIn, size, events, fields, bytes)
                           : kavsol::RestoreArchive(*context, bytesIn, size, events, fields, bytes);
    // The header is filled before the result is looked at, so a caller can still see the fields of
    // an archive that is refused.
    if (header != nullptr) {
      FillHeader(fields, header);
      // With fewer bytes than a header nothing was read: the fields are only their defaults and
      // are wiped so that they don't pass for stored values.
      if (size < KAVSOL_HEADER_SIZE) std::memset(header, 0, sizeof *header);
    }
    if (result != CoderResult::kOk) return ToResult(result);
    return HandOut(bytes, data, data_size) ? KAVSOL_OK : KAVSOL_NO_MEMORY;
  } catch (const std::bad_alloc&) {
    return KAVSOL_NO_MEMORY;
  }
}

}  // namespace

extern "C" {

unsigned kavsol_version(void) { return KAVSOL_VERSION_NUMBER; }

// The texts are string literals: they stay valid for the whole run and must not be passed to
// kavsol_free.
const char* kavsol_result_text(kavsol_result result) {
  switch (result) {
    case KAVSOL_OK:
      return "ok";
    case KAVSOL_DAMAGED_DATA:
      return "the archive's packed data are damaged";
    case KAVSOL_RESTORED_MISMATCH:
      return "the packed data are intact but do not restore to the file the header describes";
    case KAVSOL_DAMAGED_HEADER:
      return "the archive's header is damaged";
    case KAVSOL_UNSUPPORTED:
      return "the archive's method or version is not supported";
    case KAVSOL_OUTPUT_LIMIT:
      return "the data restore to more than the header's size";
    case KAVSOL_BAD_ARGUMENT:
      return "bad argument";
    case KAVSOL_NO_MEMORY:
      return "out of memory";
  }
  return "unknown result";
}

kavsol_result kavsol_compress(const void* data, size_t size, const char* method,
                              const char* name, uint32_t time, uint8_t attributes,
                              void** archive, size_t* archive_size) {
  if (archive == nullptr || archive_size == nullptr) return KAVSOL_BAD_ARGUMENT;
  *archive = nullptr;
  *archive_size = 0;
  if (data == nullptr && size != 0) return KAVSOL_BAD_ARGUMENT;
  try {
    std::string letters = method == nullptr ? "B" : method;
    // ChooseMethod compares exactly, so "m1" must become "M1" first. The cast to unsigned char is
    // needed because toupper is undefined for negative values other than EOF.
    for (char& c : letters) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    kavsol::MethodChoice choice;
    if (!kavsol::ChooseMethod(letters, choice)) return KAVSOL_BAD_ARGUMENT;
    kavsol::StoredFile file;
    file.Name = name == nullptr ? "" : name;
    // An archive whose name nothing may take is refused on restoring: it is not made.
    std::string stored;
    // The test is on the shortened field, not the name given: "docs/readme.text" becomes
    // "readme.tex" with two blanks and passes. A null or empty name gives a field of blanks only,
    // which holds no name, so it ends here as a bad argument.
    if (!kavsol::SafeStoredName(kavsol::NameFieldFor(file.Name), stored)) {
      return KAVSOL_BAD_ARGUMENT;
    }
    file.Time = time;
    file.Attr = attributes;
    Silent events;
    std::vector<uint8_t> bytes;
    static const uint8_t kNothing = 0;
    // Empty input may come with a null pointer; the codec then gets the address of a real byte,
    // with size 0.
    const auto* in = size == 0 ? &kNothing : static_cast<const uint8_t*>(data);
    const CoderResult result = kavsol::CompressArchive(in, size, choice, file, events, bytes);
    // Sizes above INT32_MAX are refused by the codec and arrive here as a bad argument.
    if (result != CoderResult::kOk) return ToResult(result);
    return HandOut(bytes, archive, archive_size) ? KAVSOL_OK : KAVSOL_NO_MEMORY;
  } catch (const std::bad_alloc&) {
    return KAVSOL_NO_MEMORY;
  }
}

kavsol_result kavsol_read_header(const void* archive, size_t size, kavsol_header* header) {
  if (header == nullptr || (archive == nullptr && size != 0)) return KAVSOL_BAD_ARGUMENT;
  try {
    kavsol::HeaderFields fields;
    const CoderResult result =
        kavsol::ReadArchiveHeader(static_cast<const uint8_t*>(archive), size, fields);
    FillHeader(fields, header);
    if (size < KAVSOL_HEADER_SIZE) std::memset(header, 0, sizeof *header);
    // Only the check byte and the size relation count here: an unknown method or version still
    // gives KAVSOL_OK, though restoring the same archive would be refused.
    return ToResult(result);
  } catch (const std::bad_alloc&) {
    return KAVSOL_NO_MEMORY;
  }
}

kavsol_result kavsol_restore(const void* archive, size_t size, kavsol_header* header,
                             void** data, size_t* data_size) {
  return Restore(nullptr, archive, size, header, data, data_size);
}

kavsol_restore_context* kavsol_restore_context_create(void) {
  // The nothrow form returns null when memory runs out, so no exception leaves this function. The
  // handle is the context's own address under an opaque type, and must be cast back to
  // RestorationContext before use.
  return reinterpret_cast<kavsol_restore_context*>(new (std::nothrow)
                                                       kavsol::RestorationContext);
}

kavsol_result kavsol_restore_with_context(kavsol_restore_context* context, const void* archive,
                                          size_t size, kavsol_header* header, void** data,
                                          size_t* data_size) {
  // Restore takes a null context as a request for a temporary one, so a failed creation passed on
  // unchecked has to be stopped here, with the outputs cleared as Restore would do.
  if (context == nullptr) {
    if (data != nullptr) *data = nullptr;
    if (data_size != nullptr) *data_size = 0;
    return KAVSOL_BAD_ARGUMENT;
  }
  return Restore(reinterpret_cast<kavsol::RestorationContext*>(context), archive, size, header,
                 data, data_size);
}

void kavsol_restore_context_free(kavsol_restore_context* context) {
  // Data already restored through the context stay valid, as each result is a separate malloc'ed
  // copy. Null is allowed.
  delete reinterpret_cast<kavsol::RestorationContext*>(context);
}

uint32_t kavsol_crc32(uint32_t crc, const void* data, size_t size) {
  // Null data leave the running value as it was, whatever the size.
  if (data == nullptr) return crc;
  return kavsol::CrcUpdate(crc, static_cast<const uint8_t*>(data), size);
}

double kavsol_redundancy(const void* data, size_t size) {
  // Null gives 0.0, the same answer RedundancyOfBytes has for empty input and for sizes above
  // INT32_MAX.
  if (data == nullptr) return 0.0;
  return kavsol::RedundancyOfBytes(static_cast<const uint8_t*>(data), size);
}

// Pairs with the malloc in HandOut, so buffers are released by the same C runtime that allocated
// them. Contexts come from new and need kavsol_restore_context_free instead.
void kavsol_free(void* buffer) { std::free(buffer); }

}  // extern "C"
