#pragma once
// One QApplication for the whole test executable, created by the first test that needs an
// event loop or widgets, on the offscreen platform unless told otherwise.

#include <QApplication>

namespace tesmo::test {

inline void EnsureApplication() {
  static int argc = 1;
  static char name[] = "test_power";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() != nullptr) return;
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: tearing it down during static destruction, after Qt's own globals
  // are gone, crashes the process on exit.
  new QApplication(argc, argv);
}

}  // namespace tesmo::test
