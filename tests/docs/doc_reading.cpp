// Reading the documentation for its tests: examples, sessions, screen samples, quoted texts,
// and the string literals of the program's sources.
#include "docs/doc_reading.h"

#include <fstream>
#include <sstream>

namespace kavsol::docs {

namespace {

// Turns manuals and C++ sources into data that tests can compare. ReadDocument splits a text into
// lines and hands them to the plain-text or the roff reader; both number the example commands by
// session and pass prose lines to one quote collector. Separately, LiteralsOfSources feeds each
// source file to a small scanner that gathers string literals. Line numbers count from 1 and refer
// to the document as written.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// A text shorter than the prefix compares unequal, so no length check is needed.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// "  ----": two blanks and at least four dashes, nothing else.
bool IsScreenFence(const std::string& line) {
  if (!StartsWith(line, "  ----")) return false;
  // The search starts after the two blanks. A trailing blank or carriage return also disqualifies
  // the line.
  return line.find_first_not_of('-', 2) == std::string::npos;
}

// The number N of the closing remark "# $? = N"; -1 without one.
int ExpectedExit(const std::string& command) {
  const size_t remark = command.rfind("# $? = ");
  if (remark == std::string::npos) return -1;
  const std::string digits = command.substr(remark + 7);
  // Three digits at most keep std::stoi in range. Text after the number, even a blank, makes the
  // remark count as missing.
  if (digits.empty() || digits.size() > 3 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return -1;
  }
  return std::stoi(digits);
}

// Pairs quotes from left to right within one line. With an odd count the pairing would be a guess,
// so the line is only reported. An even count guarantees that the search for each closing quote
// succeeds.
void CollectQuotes(const std::string& line, int number, DocReading& reading) {
  size_t quotes = 0;
  for (char c : line) quotes += c == '"' ? 1 : 0;
  if (quotes % 2 != 0) {
    reading.unbalancedQuoteLines.push_back(number);
    return;
  }
  size_t at = 0;
  while ((at = line.find('"', at)) != std::string::npos) {
    const size_t end = line.find('"', at + 1);
    reading.quoted.push_back({line.substr(at + 1, end - at - 1), number});
    at = end + 1;
  }
}

DocReading ReadPlainText(const std::vector<std::string>& lines) {
  DocReading reading;
  bool inScreen = false;
  bool sessionOpen = false;  // the last line continues a session
  int session = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const int number = static_cast<int>(i + 1);
    if (IsScreenFence(line)) {
      inScreen = !inScreen;
      continue;
    }
    // A screen sample leaves sessionOpen alone, so commands before and after it share a session. A
    // command, a sample and a command are all session 1; a blank line and then another command
    // start session 2.
    if (inScreen) continue;
    if (StartsWith(line, "  $ ")) {
      if (!sessionOpen) ++session;
      sessionOpen = true;
      const std::string command = line.substr(4);
      reading.examples.push_back({command, ExpectedExit(command), session, number});
      continue;
    }
    sessionOpen = false;
    CollectQuotes(line, number, reading);
  }
  return reading;
}

DocReading ReadRoff(const std::vector<std::string>& lines) {
  DocReading reading;
  bool inExample = false;
  bool sessionOpen = false;
  int session = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& raw = lines[i];
    const int number = static_cast<int>(i + 1);
    if (StartsWith(raw, ".EX")) {
      inExample = true;
      continue;
    }
    if (StartsWith(raw, ".EE")) {
      inExample = false;
      sessionOpen = false;
      continue;
    }
    // The block markers are matched on the raw line, but the command is recognised and stored
    // unescaped, because it has to run as the reader sees it.
    const std::string line = UnescapeRoff(raw);
    if (inExample) {
      if (StartsWith(line, "$ ")) {
        if (!sessionOpen) ++session;
        sessionOpen = true;
        const std::string command = line.substr(2);
        reading.examples.push_back({command, ExpectedExit(command), session, number});
      } else {
        // Output or a blank line inside the block ends the session, so the next command gets a new
        // number.
        sessionOpen = false;
      }
      continue;
    }
    // Macro lines and comments are markup, not prose: their quotes delimit arguments.
    if (StartsWith(raw, ".") || StartsWith(raw, "'")) continue;
    // The unescaped line is used so that \(dq counts as a quote.
    CollectQuotes(line, number, reading);
  }
  return reading;
}

// Expects a character that passed IsHexDigit and returns its number, so 'F' gives 15.
char HexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<char>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<char>(c - 'a' + 10);
  return static_cast<char>(c - 'A' + 10);
}

bool IsWordChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Resolves the escape at source[at] (a backslash) into `out`; returns the index after it.
size_t ResolveEscape(const std::string& source, size_t at, std::string& out) {
  const size_t n = source.size();
  // A backslash at the very end yields nothing; returning n ends the caller's loop.
  if (at + 1 >= n) return n;
  const char e = source[at + 1];
  switch (e) {
    case 'n': out += '\n'; return at + 2;
    case 'r': out += '\r'; return at + 2;
    case 't': out += '\t'; return at + 2;
    case '0': out += '\0'; return at + 2;
    case 'x': {
      size_t k = at + 2;
      int value = 0;
      while (k < n && IsHexDigit(source[k])) value = value * 16 + HexValue(source[k++]);
      out += static_cast<char>(value);
      return k;
    }
    default: out += e; return at + 2;  // \\ \" \' \? and the like
  }
}

}  // namespace

DocReading ReadDocument(const std::string& text, DocKind kind) {
  const std::vector<std::string> lines = SplitLines(text);
  return kind == DocKind::kRoff ? ReadRoff(lines) : ReadPlainText(lines);
}

std::string UnescapeRoff(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    // A lone backslash at the end of the line is kept as it is.
    if (line[i] != '\\' || i + 1 >= line.size()) {
      out += line[i];
      continue;
    }
    const char e = line[i + 1];
    if (e == '-' || e == 'e' || e == '\\') {
      out += e == '-' ? '-' : '\\';
      ++i;
    } else if (e == '&') {
      ++i;
    } else if (e == 'f' && i + 2 < line.size()) {
      i += 2;  // font change: \fB, \fI, \fR, \fP
    } else if (e == '(' && i + 3 < line.size()) {
      const std::string name = line.substr(i + 2, 2);
      // An unknown two-letter name becomes a question mark. The step of 3 and the loop's own
      // increment pass the four characters of the escape.
      out += name == "dq" ? "\"" : name == "aq" ? "'" : "?";
      i += 3;
    } else {
      out += e;
      ++i;
    }
  }
  return out;
}

// Makes one pass, testing for comments before quotes so that a quote inside a comment opens
// nothing. Comments leave joining alone, so literals with only a comment between them still merge.
// Names in #include "..." lines are returned too.
std::vector<std::string> StringLiterals(const std::string& source) {
  std::vector<std::string> literals;
  const size_t n = source.size();
  size_t i = 0;
  bool joining = false;  // only blanks since the end of the last literal
  while (i < n) {
    const char c = source[i];
    if (source.compare(i, 2, "//") == 0) {
      const size_t end = source.find('\n', i);
      i = end == std::string::npos ? n : end;
      continue;
    }
    if (source.compare(i, 2, "/*") == 0) {
      const size_t end = source.find("*/", i + 2);
      i = end == std::string::npos ? n : end + 2;
      continue;
    }
    // Without this, the mark in 65'000 would open a character literal and swallow the code up to
    // the next one.
    if (c == '\'' && i > 0 && source[i - 1] >= '0' && source[i - 1] <= '9') {
      ++i;  // a digit separator, as in 65'000
      continue;
    }
    // An R that ends a longer identifier does not start a raw literal.
    if (c == 'R' && i + 1 < n && source[i + 1] == '"' && (i == 0 || !IsWordChar(source[i - 1]))) {
      // Raw literal R"delim( ... )delim": no escapes inside.
      const size_t open = source.find('(', i + 2);
      if (open == std::string::npos) break;
      // For R"x(a)x" the terminator is )x", so a bare quote inside the text does not end it.
      const std::string close = ")" + source.substr(i + 2, open - i - 2) + "\"";
      const size_t end = source.find(close, open + 1);
      if (end == std::string::npos) break;
      std::string literal = source.substr(open + 1, end - open - 1);
      if (joining && !literals.empty()) {
        literals.back() += literal;
      } else {
        literals.push_back(std::move(literal));
      }
      joining = true;
      i = end + close.size();
      continue;
    }
    if (c == '\'') {
      size_t k = i + 1;
      while (k < n && source[k] != '\'') k += source[k] == '\\' ? 2 : 1;
      i = k + 1;
      joining = false;
      continue;
    }
    if (c == '"') {
      std::string literal;
      size_t k = i + 1;
      while (k < n && source[k] != '"') {
        if (source[k] == '\\') {
          k = ResolveEscape(source, k, literal);
        } else {
          literal += source[k++];
        }
      }
      if (joining && !literals.empty()) {
        literals.back() += literal;
      } else {
        literals.push_back(literal);
      }
      joining = true;
      i = k + 1;
      continue;
    }
    // Anything but white space breaks the chain: "a" "b" gives ab, while "a", "b" gives two
    // literals.
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') joining = false;
    ++i;
  }
  return literals;
}

// Directories that do not exist are skipped. The order of the files is whatever the directory
// iterator gives, so callers must not depend on it.
std::vector<std::string> LiteralsOfSources(const std::vector<std::filesystem::path>& dirs) {
  std::vector<std::string> all;
  for (const auto& dir : dirs) {
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const auto extension = entry.path().extension();
      if (extension != ".cpp" && extension != ".h") continue;
      for (std::string& literal : StringLiterals(ReadWholeFile(entry.path()))) {
        all.push_back(std::move(literal));
      }
    }
  }
  return all;
}

// Binary mode keeps carriage returns visible to the callers. A file that cannot be opened reads as
// an empty string, not as an error.
std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace kavsol::docs
