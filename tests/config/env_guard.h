#pragma once
// Sets or clears an environment variable for one test and restores it afterwards.

#include <QByteArray>
#include <QString>

namespace tesmo::test {

class EnvGuard {
 public:
  // An empty value (or none) clears the variable.
  explicit EnvGuard(const char* name, const QString& value = QString())
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    if (value.isEmpty()) {
      qunsetenv(name);
    } else {
      qputenv(name, value.toLocal8Bit());
    }
  }
  ~EnvGuard() {
    if (had_) {
      qputenv(name_, old_);
    } else {
      qunsetenv(name_);
    }
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

}  // namespace tesmo::test
