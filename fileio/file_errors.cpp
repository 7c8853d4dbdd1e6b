// File errors: the file layer's texts in both languages, its reports, the orderly end of a
// run and the end of a run after an unguarded operation failed.
#include "fileio/file_errors.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "fileio/input_stream.h"
#include "fileio/output_stream.h"
#include "fileio/paths.h"
#include "shell/console.h"
#include "shell/messages.h"
#include "shell/program.h"

namespace kavsol {

bool ErrorReported = false;

namespace {

struct FileErrorEntry {
  FileErrorKind kind;
  const char* english;
  const char* russian;  // UTF-8 here, code page 866 in the table
};

constexpr FileErrorEntry kFileErrorTexts[] = {
    {FileErrorKind::kClose, "Can't close file ", "Ошибка при закрытии файла "},
    {FileErrorKind::kOpen, "Can't open file ", "Невозможно открыть файл "},
    {FileErrorKind::kRead, "Can't read file ", "Невозможно прочитать файл "},
    {FileErrorKind::kDelete, "Can't delete file ", "Ошибка при удалении файла "},
    {FileErrorKind::kRetry, "Retry", "Повторить"},
    {FileErrorKind::kCreate, "Can't create file ", "Невозможно создать файл "},
    {FileErrorKind::kRename, "Can't rename file ", "Невозможно переименовать файл "},
    {FileErrorKind::kSpace, "Insufficient disk space ! ",
     "Недостаточно места на диске для записи ! "},
    {FileErrorKind::kWrite, "Error writing file ", "Ошибка при записи файла "},
    {FileErrorKind::kTemp, "temp", "временный"},
};

constexpr size_t kFileErrorKinds = sizeof kFileErrorTexts / sizeof kFileErrorTexts[0];

// The texts in the language of the run. Until FillFileErrorTexts runs they are empty: no
// file is touched before the language is known.
std::array<Text, kFileErrorKinds> g_texts;

void WriteStopLines() {
  if (RussianTexts) {
    for (const char* line : {"Программа прервана из-за ошибки обработки файла !",
                             "Предположения: нет места на диске, нет доступа к файлу или",
                             "               файл используется другим приложением."}) {
      WriteText(InChosenLanguage(line, line));
      NewLine();
    }
    return;
  }
  WriteText("Program stopped, because of an error in file processing !");
  NewLine();
  WriteText("Suggestions: check disk space, lock (sharing) violations and file access.");
  NewLine();
}

}  // namespace

void FillFileErrorTexts() {
  for (const FileErrorEntry& entry : kFileErrorTexts) {
    g_texts[static_cast<size_t>(entry.kind)] = InChosenLanguage(entry.english, entry.russian);
  }
}

const Text& FileErrorText(FileErrorKind kind) { return g_texts[static_cast<size_t>(kind)]; }

Text PrintableName(const Text& name) {
  Text shown = name;
  for (char& c : shown) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = '_';
  }
  return shown;
}

Text Quoted(const Text& name) {
  // Built in one string: the compiler's restrict check misreads the chain of temporaries.
  Text quoted(1, '"');
  quoted += PrintableName(TrimRight(name));
  quoted += '"';
  return quoted;
}

void ReportFileError(const Text& text, bool show, bool stop) {
  if (!show) return;
  ErrorReported = true;
  NewLine();  // the report never shares the progress line
  WriteText(InChosenLanguage("Error: ", "Ошибка: ") + text);
  NewLine();
  if (stop) WriteStopLines();
  Host().FlushConsole();
}

void FinishRun() {
  InputFile& in = Input;
  if (!in.Finished) {
    // A stop never removes the input: whatever happened to the output, the input is all the
    // user may have left.
    in.RemoveOnClose = false;
    // A stop between taking the buffer and opening the file has drawn nothing to finish.
    if (!in.IsOpen) in.ShowProgress = false;
    CloseInput(true, "100%");
  }
  if (in.DeletionPending) {
    in.DeletionPending = false;
    // The input stays: the read-only bit its opening cleared is given back.
    if ((in.Info.Attr & kAttrReadOnly) != 0) {
      (void)Host().SetFileAttributes(in.Info.Name, in.Info.Attr);
    }
  }
  ExpectOutputSize(-1);  // an output the run never got to make
  // At the normal end the output is finished already; closing it here means the run stops.
  Output.Stopping = true;
  CloseOutput(true);
  SetCursorVisible(true);
  (void)ChangeDir(StartDirectory);
  Host().Exit(1);
  std::abort();  // not reached: Exit never returns
}

void RuntimeError(int error, const char* operation) {
  // Nothing is cleaned up here: the operation that failed leaves no state worth trusting.
  ExpectOutputSize(-1);
  const int code = error > 0 && error <= 255 ? error : 255;
  int column = 1;
  int row = 1;
  Host().GetCursor(column, row);
  if (column != 1) NewLine();
  char line[96];
  std::snprintf(line, sizeof line, "Runtime error %d: %s.", error, operation);
  WriteText(line);
  NewLine();
  Host().Exit(code);
  std::abort();  // not reached: Exit never returns
}

}  // namespace kavsol
