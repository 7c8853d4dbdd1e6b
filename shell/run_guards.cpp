// The two refusals that protect a file from the program itself.
#include "shell/run_guards.h"

#include "fileio/file_errors.h"
#include "shell/cp866_text.h"
#include "shell/early_exits.h"
#include "shell/messages.h"

namespace kavsol {

void RefuseOversizedFile(const Text& name, const DirEntry& entry) {
  if (entry.size <= kLargestFileSize) return;
  ExitRefused(Message(kMsgFileError) + Quoted(name) +
              (RussianTexts ? Cp866(" больше 2147483647 байт: такие файлы не обрабатываются !")
                            : Text(" is larger than 2147483647 bytes: too large to process !")));
}

void RefuseSourceAsArchive(const Text& source, const Text& archive) {
  if (!Host().SameFile(source, archive)) return;
  ExitRefused(Message(kMsgFileError) + Quoted(source) +
              (RussianTexts ? Cp866(" не может быть одновременно исходным файлом и архивом !")
                            : Text(" can't be both the source and the archive !")));
}

}  // namespace kavsol
