// The refusals that protect a file from the program itself, and the program from names it
// cannot write.
#include "shell/run_guards.h"

#include "fileio/file_errors.h"
#include "shell/early_exits.h"
#include "shell/messages.h"

namespace kavsol {

// Each guard returns quietly when its file is acceptable; otherwise it builds a message with the
// quoted name in the chosen language and hands it to ExitRefused. Exactly 2147483647 bytes still
// pass, the largest value that fits the int32_t the size is later cast to.
void RefuseOversizedFile(const Text& name, const DirEntry& entry) {
  if (entry.size <= kLargestFileSize) return;
  ExitRefused(Message(kMsgFileError) + Quoted(name) +
              InChosenLanguage(" is larger than 2147483647 bytes: too large to process !",
                               " больше 2147483647 байт: такие файлы не обрабатываются !"));
}

void RefuseSourceAsArchive(const Text& source, const Text& archive) {
  // The host decides this, not a comparison of the two texts.
  if (!Host().SameFile(source, archive)) return;
  ExitRefused(Message(kMsgFileError) + Quoted(source) +
              InChosenLanguage(" can't be both the source and the archive !",
                               " не может быть одновременно исходным файлом и архивом !"));
}

void RefuseDirectory(const Text& name, const DirEntry& entry) {
  // Only this one bit counts: a read-only directory is refused too.
  if ((entry.attr & kAttrDirectory) == 0) return;
  ExitRefused(Message(kMsgFileError) + Quoted(name) +
              InChosenLanguage(" is a directory: it can't be replaced by a file !",
                               " - это каталог: заменить его файлом нельзя !"));
}

}  // namespace kavsol
