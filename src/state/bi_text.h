#pragma once
// A user text in its two languages, kept as UTF-8 so tables of texts can be constexpr.

#include <QString>

namespace tesmo {

struct BiText {
  const char* Zh = nullptr;
  const char* En = nullptr;

  // chinese = Settings.Language.
  QString Pick(bool chinese) const {
    const char* s = chinese ? Zh : En;
    return s ? QString::fromUtf8(s) : QString();
  }
  bool IsEmpty() const { return Zh == nullptr && En == nullptr; }
};

}  // namespace tesmo
