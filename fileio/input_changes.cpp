// Telling whether the input is still the file that was opened.
#include "fileio/input_changes.h"

#include "fileio/file_errors.h"
#include "fileio/input_stream.h"
#include "fileio/output_stream.h"
#include "shell/messages.h"

namespace kavsol {

void NoteInputIdentity() {
  InputFile& in = Input;
  in.IdentityKnown = in.IsOpen && Host().HandleIdentity(in.File, in.Noted) == 0;
}

bool InputChangedSinceNoted() {
  InputFile& in = Input;
  if (!in.IdentityKnown || !in.IsOpen) return false;
  FileIdentity now;
  if (Host().HandleIdentity(in.File, now) != 0) return true;
  return !now.Unchanged(in.Noted);
}

bool InputNameMoved() {
  InputFile& in = Input;
  if (!in.IdentityKnown) return false;
  FileIdentity now;
  if (Host().NameIdentity(in.Info.Name, now) != 0) return true;
  return !now.Unchanged(in.Noted);
}

void BeginSecondPass() {
  InputFile& in = Input;
  in.CrcOn = false;
  in.FirstPassCrc = in.Crc;
  in.PassCrc = 0xFFFFFFFFu;
  in.PassEnd = 0;
  in.PassGap = false;
  in.PassCheck = true;
}

bool SecondPassMatches() {
  const InputFile& in = Input;
  if (!in.PassCheck) return true;
  return !in.PassGap && in.PassEnd == in.Total && in.PassCrc == in.FirstPassCrc;
}

bool SourceReadUnchanged(const FileInfo& source) {
  const InputFile& in = Input;
  // A file whose bytes do not match its size (a growing log, a file of /proc) is not the
  // file its header would describe.
  if (in.Total != source.Size) return false;
  return SecondPassMatches() && !InputChangedSinceNoted();
}

void StopForChangedSource() {
  InputFile& in = Input;
  ReportFileError(InChosenLanguage("File ", "Файл ") + Quoted(in.Info.Name) +
                      InChosenLanguage(" changed while it was read: no archive is made.",
                                       " изменился во время чтения: архив не создан."),
                  true, false);
  in.RemoveOnClose = false;
  CloseInput(false, "");
  AbandonOutputAndStop();
}

}  // namespace kavsol
