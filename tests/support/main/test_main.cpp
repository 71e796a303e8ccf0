// The main of every test executable: one application object for the whole run, made before
// the first test. Tests that made their own on first need ended up with a QCoreApplication
// when a non-widget test ran first, and a later widget test then aborted the process.

#include <gtest/gtest.h>

#ifdef TESMO_TEST_WIDGETS
#include <QApplication>
#else
#include <QCoreApplication>
#endif

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
#ifdef TESMO_TEST_WIDGETS
  // Widget tests never need a screen.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: widgets kept in function statics must not outlive it.
  auto* application = new QApplication(argc, argv);
#else
  auto* application = new QCoreApplication(argc, argv);
#endif
  Q_UNUSED(application);
  return RUN_ALL_TESTS();
}
