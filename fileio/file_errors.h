// File errors: the texts of the file layer, its reports, and the orderly end of every run.
#pragma once

#include "platform/platform.h"

namespace kavsol {

enum class FileErrorKind : int {
  kClose, kOpen, kRead, kDelete, kRetry, kCreate, kRename, kSpace, kWrite, kTemp,
};

// Set by every printed report; cleared by OpenInput.
extern bool ErrorReported;

// Fills the file layer's texts in the chosen language (after the language is known).
void FillFileErrorTexts();
const Text& FileErrorText(FileErrorKind kind);

// A name as it may be shown: a file name can hold control characters (an escape sequence, a
// line end) that would reach the terminal as commands or break the line; each is shown as
// '_'. Characters the code page cannot hold are '_' already.
Text PrintableName(const Text& name);

// `text` between double quotes after TrimRight and PrintableName, as every report and
// question quotes names.
Text Quoted(const Text& name);

// Prints "Error: " + text on a line of its own (after ending the progress line), and the
// stop lines when `stop`. Does nothing when `show` is false.
void ReportFileError(const Text& text, bool show, bool stop);

// Closes what is still open, shows the cursor, makes the start directory current again and
// ends the program with exit code 1.
[[noreturn]] void FinishRun();

// An unguarded operation failed: "Runtime error N: OPERATION." and exit code N.
[[noreturn]] void RuntimeError(int error, const char* operation);

}  // namespace kavsol
