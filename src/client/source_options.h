#pragma once
// The network client's options from the "UPS source" setting.

#include <QString>

#include "client/nut_client.h"
#include "config/source_setting.h"

namespace tesmo {

// Server, account and poll interval of the setting; the password comes from the secret store.
NutClientOptions NutClientOptionsFrom(const SourceSetting& source, const QString& password = {});

}  // namespace tesmo
