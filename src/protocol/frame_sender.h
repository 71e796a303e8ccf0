#pragma once

#include <string_view>

namespace tesmo {

// Writes one request frame to the line without waiting for it to go out.
class FrameSender {
 public:
  virtual ~FrameSender() = default;
  virtual void SendRequestFrame(std::string_view frame) = 0;
};

}  // namespace tesmo
