#pragma once
// Builds answer frames the way a UPS sends them, for tests.

#include <string>
#include <string_view>

#include "codec/frame_codec.h"

namespace tesmo::test {

// "~21" ADR "2A" RTN LENGTH INFO CHKSUM CR, with LENID = INFO length.
inline std::string AnswerFrame(int address, std::string_view info, int rtn = 0) {
  std::string f = "~21" + FormatHex2(address) + "2A" + FormatHex2(rtn) +
                  LengthField(static_cast<int>(info.size())) + std::string(info);
  f += FrameChecksum(f, f.size() - 1);
  f += '\r';
  return f;
}

}  // namespace tesmo::test
