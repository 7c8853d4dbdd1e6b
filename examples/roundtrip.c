/* An example of libkavsol: packs a file into a KAVSOL archive in memory, shows what the
 * archive's header says, restores it and checks that the bytes came back, also through a
 * restoration context after a damaged copy.
 *
 *   roundtrip FILE [METHOD]     METHOD as after the program's -m (default b)
 *
 * Exit code 0 when the file came back byte for byte. */
#include <kavsol/kavsol.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static unsigned char* read_file(const char* path, size_t* size) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) return NULL;
  size_t capacity = 65536;
  size_t used = 0;
  unsigned char* bytes = malloc(capacity);
  size_t got = 0;
  while (bytes != NULL && (got = fread(bytes + used, 1, capacity - used, file)) > 0) {
    used += got;
    if (used == capacity) {
      unsigned char* larger = realloc(bytes, capacity * 2);
      if (larger == NULL) {
        free(bytes);
        bytes = NULL;
        break;
      }
      bytes = larger;
      capacity *= 2;
    }
  }
  fclose(file);
  *size = used;
  return bytes;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s FILE [METHOD]\n", argv[0]);
    return 2;
  }
  const char* method = argc > 2 ? argv[2] : "b";
  size_t size = 0;
  unsigned char* data = read_file(argv[1], &size);
  if (data == NULL) {
    fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 2;
  }

  void* archive = NULL;
  size_t archive_size = 0;
  kavsol_result result =
      kavsol_compress(data, size, method, argv[1], 0, 0x20, &archive, &archive_size);
  if (result != KAVSOL_OK) {
    fprintf(stderr, "compress: %s\n", kavsol_result_text(result));
    free(data);
    return 1;
  }

  kavsol_header header;
  result = kavsol_read_header(archive, archive_size, &header);
  printf("libkavsol %s: %zu bytes -> %zu bytes, method %u, name \"%s\", header %s\n",
         KAVSOL_VERSION_STRING, size, archive_size, (unsigned)header.method, header.name,
         kavsol_result_text(result));

  void* restored = NULL;
  size_t restored_size = 0;
  result = kavsol_restore(archive, archive_size, NULL, &restored, &restored_size);
  const int same = result == KAVSOL_OK && restored_size == size &&
                   (size == 0 || memcmp(restored, data, size) == 0);
  printf("restore: %s, %s\n", kavsol_result_text(result), same ? "the same bytes" : "DIFFERENT");

  /* A damaged copy is refused, with what is wrong with it. */
  int again = 1;
  if (archive_size > KAVSOL_HEADER_SIZE) {
    unsigned char* last = (unsigned char*)archive + archive_size - 1;
    *last ^= 0x01;
    void* none = NULL;
    size_t none_size = 0;
    result = kavsol_restore(archive, archive_size, NULL, &none, &none_size);
    printf("damaged copy: %s\n", kavsol_result_text(result));

    /* A caller that restores many archives keeps one context for them: the damaged copy,
     * then the archive again, through the same context, give what kavsol_restore gave. */
    kavsol_restore_context* context = kavsol_restore_context_create();
    if (context != NULL) {
      const kavsol_result refused =
          kavsol_restore_with_context(context, archive, archive_size, NULL, &none, &none_size);
      *last ^= 0x01;
      void* kept = NULL;
      size_t kept_size = 0;
      result = kavsol_restore_with_context(context, archive, archive_size, NULL, &kept, &kept_size);
      again = refused != KAVSOL_OK && result == KAVSOL_OK && kept_size == size &&
              (size == 0 || memcmp(kept, data, size) == 0);
      printf("through one context: %s, then %s, %s\n", kavsol_result_text(refused),
             kavsol_result_text(result), again ? "the same bytes" : "DIFFERENT");
      kavsol_free(kept);
      kavsol_restore_context_free(context);
    }
  }

  kavsol_free(restored);
  kavsol_free(archive);
  free(data);
  return same && again ? 0 : 1;
}
