// The method letters and the strength settings each of them stands for.
#include "api/method_choice.h"

namespace kavsol {

namespace {

constexpr LzbahStrength kBest{200, 400, 15, false};
constexpr LzbahStrength kNormal{13, 130, 10, true};
constexpr LzbahStrength kFast{1, 12, 7, true};

struct MethodLetter {
  const char* letters;
  uint16_t methodCode;
  LzbahStrength settings;
  bool analyse;
};

// P is an old name of B and behaves exactly like it; A is not on the help screen but works.
constexpr MethodLetter kMethodLetters[] = {
    {"B", 3, kBest, false},  {"P", 3, kBest, false},  {"F", 3, kFast, false},
    {"N", 3, kNormal, false}, {"M", 3, kBest, true},  {"M1", 4, kBest, false},
    {"M2", 5, kBest, false}, {"M3", 6, kBest, false}, {"M4", 7, kBest, false},
    {"H", 2, kBest, false},  {"S", 1, kBest, false},  {"A", 8, kBest, false},
};

}  // namespace

bool ChooseMethod(std::string_view letters, MethodChoice& choice) {
  for (const MethodLetter& entry : kMethodLetters) {
    if (letters == entry.letters) {
      choice.MethodCode = entry.methodCode;
      choice.Settings = entry.settings;
      choice.Analyse = entry.analyse;
      return true;
    }
  }
  return false;
}

}  // namespace kavsol
