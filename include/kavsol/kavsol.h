/* libkavsol: reading and writing KAVSOL archives in memory.
 *
 * An archive holds one file: a 43-byte header (identifier, format version, check byte, the
 * CRC-32 registers of the packed data and of the file, method, sizes, the file's time stamp,
 * attributes and short name) and the method's data. Every function works on memory the
 * caller gives and keeps no state between calls, so calls in different threads do not
 * meet. A restoration context (kavsol_restore_context) keeps only memory from one call to
 * the next, never a result. No function prints, reads files or ends the process.
 *
 * Results: every function that can fail returns a kavsol_result; KAVSOL_OK is 0. Buffers the
 * library hands out are allocated with malloc and given back with kavsol_free. */
#ifndef KAVSOL_KAVSOL_H
#define KAVSOL_KAVSOL_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define KAVSOL_API __attribute__((visibility("default")))
#else
#define KAVSOL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this library; the archives it writes carry format version 10602. */
#define KAVSOL_VERSION_MAJOR 0
#define KAVSOL_VERSION_MINOR 6
#define KAVSOL_VERSION_PATCH 2
#define KAVSOL_VERSION_STRING "0.6.2"
#define KAVSOL_VERSION_NUMBER \
  (KAVSOL_VERSION_MAJOR * 10000 + KAVSOL_VERSION_MINOR * 100 + KAVSOL_VERSION_PATCH)

/* The size of an archive's header. */
#define KAVSOL_HEADER_SIZE 43

typedef enum kavsol_result {
  KAVSOL_OK = 0,
  KAVSOL_DAMAGED_DATA = 1,       /* the packed data's checksum differs: the archive is damaged */
  KAVSOL_RESTORED_MISMATCH = 2,  /* packed data intact, restored bytes' checksum (or size) not */
  KAVSOL_DAMAGED_HEADER = 3,     /* no valid header: too short, check byte, size, stored name */
  KAVSOL_UNSUPPORTED = 4,        /* a method or a format version this library does not restore */
  KAVSOL_OUTPUT_LIMIT = 5,       /* the data restore to more than the header's size */
  KAVSOL_BAD_ARGUMENT = 6,       /* a null pointer, an unknown method letter, 2 GB or more */
  KAVSOL_NO_MEMORY = 7           /* the result could not be allocated */
} kavsol_result;

/* The header of an archive, as kavsol_read_header and kavsol_restore find it. */
typedef struct kavsol_header {
  uint16_t version;      /* format version of the program or library that wrote it */
  uint16_t method;       /* 1 store, 2 Huffman, 3 LZBAH, 4..7 LZBAH with filter 1..4, 8 ARI */
  uint8_t check;         /* the check byte */
  uint32_t packed_crc;   /* CRC-32 register of the packed data (preset ~0, not inverted) */
  uint32_t file_crc;     /* CRC-32 register of the file */
  int32_t packed_size;   /* bytes after the header */
  int32_t size;          /* bytes of the file */
  uint32_t time;         /* packed FAT date (high 16 bits) and time (low 16 bits) */
  uint8_t attributes;    /* FAT attribute bits */
  char name[13];         /* the stored name, 12 characters with blank padding, NUL-terminated */
} kavsol_header;

/* The library's version, KAVSOL_VERSION_NUMBER of the build that is running. */
KAVSOL_API unsigned kavsol_version(void);

/* A short English text for a result; never null. */
KAVSOL_API const char* kavsol_result_text(kavsol_result result);

/* Compresses `size` bytes at `data` into a new archive.
 *   method: the letters of the program's -m switch, either case: "b" (the default when
 *     null), "n", "f", "m", "m1".."m4", "h", "a", "s", "p". Data of fewer than 100 bytes are
 *     stored, whatever the method, as the program does.
 *   name: the file's name; what follows its last '\', '/' or ':' is stored, the name part
 *     cut to 8 characters and the extension (from the first full stop) to 4, as given (the
 *     program stores upper-cased names). A name that leaves nothing a restored file could
 *     take (empty, ".", "..", a control character) is KAVSOL_BAD_ARGUMENT.
 *   time, attributes: stored as given (packed FAT time stamp, FAT attribute bits).
 * Trusts: `data` holds `size` bytes. On KAVSOL_OK, *archive (malloc'ed, for kavsol_free)
 * holds *archive_size bytes, byte for byte the archive the program makes of such a file
 * with that switch. Otherwise *archive is null and *archive_size 0. */
KAVSOL_API kavsol_result kavsol_compress(const void* data, size_t size, const char* method,
                              const char* name, uint32_t time, uint8_t attributes,
                              void** archive, size_t* archive_size);

/* Reads the header of an archive of `size` bytes into *header.
 * Trusts nothing of the archive. KAVSOL_OK when the header is valid as the program checks
 * it (check byte, and header plus packed size giving the archive's size);
 * KAVSOL_DAMAGED_HEADER otherwise, *header then holding what the bytes say (zeros for an
 * archive shorter than a header). */
KAVSOL_API kavsol_result kavsol_read_header(const void* archive, size_t size,
                                            kavsol_header* header);

/* Restores an archive of `size` bytes.
 * Trusts nothing of the archive: it checks the header, the format version, the stored name,
 * the method, decodes no more than the header's size, and compares both checksums and the
 * size. On KAVSOL_OK, *data (malloc'ed, for kavsol_free; null for an empty file) holds
 * *data_size bytes, the file. Otherwise *data is null, *data_size 0, and the result says
 * what is wrong. `header` may be null; otherwise it receives the header as read. */
KAVSOL_API kavsol_result kavsol_restore(const void* archive, size_t size, kavsol_header* header,
                             void** data, size_t* data_size);

/* A restoration context: the memory restorations keep from one archive to the next (stream
 * blocks, code tables, the decoder's window), so that a caller restoring many archives
 * allocates for the first and afterwards only for a larger one. It keeps no state: a
 * restoration through a context gives exactly what kavsol_restore gives, whatever the
 * context restored before (a damaged archive, a larger one, another method). One context
 * serves one call at a time; threads that restore at once use one context each.
 * KAVSOL_HAS_RESTORE_CONTEXT is defined where these functions are. */
#define KAVSOL_HAS_RESTORE_CONTEXT 1
typedef struct kavsol_restore_context kavsol_restore_context;

/* A new context, holding no memory yet; null when there is no memory for it. Give it back
 * with kavsol_restore_context_free. */
KAVSOL_API kavsol_restore_context* kavsol_restore_context_create(void);

/* kavsol_restore through `context` (not null): the same checks, results and bytes, the
 * same *data for kavsol_free. A null context is KAVSOL_BAD_ARGUMENT. */
KAVSOL_API kavsol_result kavsol_restore_with_context(kavsol_restore_context* context,
                                                     const void* archive, size_t size,
                                                     kavsol_header* header, void** data,
                                                     size_t* data_size);

/* Gives back a context and all the memory it keeps; null is allowed. */
KAVSOL_API void kavsol_restore_context_free(kavsol_restore_context* context);

/* The CRC-32 register after `size` bytes at `data`, starting from `crc` (reflected polynomial
 * EDB88320). The archives' register starts at 0xFFFFFFFF and is stored without the final
 * inversion; the usual CRC-32 of a buffer is ~kavsol_crc32(0xFFFFFFFF, data, size). */
KAVSOL_API uint32_t kavsol_crc32(uint32_t crc, const void* data, size_t size);

/* The zero-order redundancy R = 1 - H/8 of `size` bytes at `data`, as the program's r command
 * computes it (0 for no bytes or for 2 GB or more). */
KAVSOL_API double kavsol_redundancy(const void* data, size_t size);

/* Gives back a buffer the library handed out; null is allowed. */
KAVSOL_API void kavsol_free(void* buffer);

#ifdef __cplusplus
}
#endif

#endif /* KAVSOL_KAVSOL_H */
