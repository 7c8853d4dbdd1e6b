// Reading the documentation the way its tests need it: example commands, screen samples,
// quoted program texts, and the string literals of the program's sources.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kavsol::docs {

// The two kinds of document: the plain-text manuals and the roff manual page.
enum class DocKind { kPlainText, kRoff };

// One example command. Examples that follow one another directly (in the plain text with
// only screen samples between them, in roff inside one .EX block) share a session: they
// run in one directory, in order.
struct DocExample {
  std::string command;    // as the reader types it, remark included
  int expectedExit = -1;  // from the remark "# $? = N"; -1 when the remark is missing
  int session = 0;        // examples with the same number run in one directory
  int line = 0;           // 1-based line in the document
};

// A text between double quotes in the prose of a document.
struct QuotedText {
  std::string text;
  int line = 0;
};

struct DocReading {
  std::vector<DocExample> examples;
  std::vector<QuotedText> quoted;
  std::vector<int> unbalancedQuoteLines;  // prose lines with an odd number of quotes
};

// Plain text: an example line starts with "  $ "; a screen sample lies between two lines
// made of two blanks and dashes. Roff: an example line starts with "$ " after unescaping;
// macro lines and .EX blocks are not prose.
DocReading ReadDocument(const std::string& text, DocKind kind);

// Roff text with its escapes resolved as a reader sees them (\- \e \\ \(dq \(aq \& \fX).
std::string UnescapeRoff(const std::string& line);

// The string literals of C++ source text, escapes resolved; adjacent literals are joined,
// as the compiler joins them. Comments and character literals are skipped.
std::vector<std::string> StringLiterals(const std::string& source);

// Every string literal of the .cpp and .h files directly in the given directories.
std::vector<std::string> LiteralsOfSources(const std::vector<std::filesystem::path>& dirs);

std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace kavsol::docs
