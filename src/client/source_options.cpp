#include "client/source_options.h"

#include <algorithm>

namespace tesmo {

NutClientOptions NutClientOptionsFrom(const SourceSetting& source, const QString& password) {
  NutClientOptions options;
  if (!source.Host.isEmpty()) options.Host = source.Host;
  options.Port = source.Port;
  options.User = source.User;
  // Without an account there is nobody to log in as.
  if (!source.User.isEmpty()) options.Password = password;
  options.PollSeconds = std::clamp(source.PollSeconds, 1, 60);
  return options;
}

}  // namespace tesmo
