// Test inputs for the library's suites: files of every kind the coders treat differently,
// made by integer arithmetic so that they are the same on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kavsol::test {

struct LibraryInput {
  std::string name;
  std::string bytes;
};

// Text, runs, noise, sampled sound, and the sizes around the store threshold and the
// streams' block size.
inline std::vector<LibraryInput> LibraryInputs() {
  std::vector<LibraryInput> inputs;
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  std::string text;
  const char* words[] = {"the ", "archive ", "holds ", "one ", "file ", "and ", "its ", "name. "};
  while (text.size() < 150000) text += words[next() % 8];
  inputs.push_back({"text", text});
  inputs.push_back({"empty", ""});
  inputs.push_back({"ninety-nine", text.substr(0, 99)});
  inputs.push_back({"one hundred", text.substr(0, 100)});
  inputs.push_back({"one block", text.substr(0, 65000)});
  inputs.push_back({"one block and a byte", text.substr(0, 65001)});
  std::string runs;
  for (int i = 0; i < 3000; ++i) runs += std::string(static_cast<size_t>(1 + i % 97), char('a' + i % 5));
  inputs.push_back({"runs", runs});
  std::string noise;
  for (int i = 0; i < 70000; ++i) noise += static_cast<char>(next());
  inputs.push_back({"noise", noise});
  std::string sound;
  for (int i = 0; i < 120000; ++i) {
    const int wave = (i * 7) % 200 - 100;
    sound += static_cast<char>(static_cast<uint8_t>(128 + wave / 2 + next() % 3));
  }
  inputs.push_back({"sound and text", sound + text.substr(0, 30000)});
  return inputs;
}

inline const std::vector<std::string>& MethodLetters() {
  static const std::vector<std::string> letters = {"s", "h", "a", "f", "n", "b",
                                                   "m", "m1", "m2", "m3", "m4"};
  return letters;
}

}  // namespace kavsol::test
