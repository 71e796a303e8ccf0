/*
 * Accessors of the plain state records: alarm words by number and the main UPS selector's address.
 */
#include "state/ups_state_store.h"

namespace tesmo {

std::int32_t TStatusRecord::AlarmWord(int word) const {
  // clang-format off
  switch (word) {
    case 1: return AlarmWord1;
    case 2: return AlarmWord2;
    case 3: return AlarmWord3;
    case 4: return AlarmWord4;
    default: return 0;
  }
  // clang-format on
}

int MainUpsSelector::Address() const {
  bool ok = false;
  const int a = Text.toInt(&ok);
  // Text that is not a decimal number counts as no selection.
  return ok ? a : 0;
}

bool MainUpsSelector::Shows(int address) const {
  return Text.isEmpty() || Text == QString::number(address);
}

}  // namespace tesmo
