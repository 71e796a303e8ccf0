/*
 * Checks that ApplyInterfaceSetting maps the interface value onto a view. 0 hides the UPS6 menu
 * entry and 1 shows it; only while the rated dialog is open does it also make that dialog writable
 * for 0 or query-only for 1. Any other value calls nothing.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "config/interface_setting.h"

namespace tesmo {
namespace {

class RecordingInterfaceView final : public InterfaceSettingView {
 public:
  void SetModuleClockMenuVisible(bool v) override {
    // Each call is recorded as text, so a case can compare the whole sequence, order included.
    Calls << (v ? QStringLiteral("UPS6 shown") : QStringLiteral("UPS6 hidden"));
  }
  void SetRatedDialogWritable(bool w) override {
    Calls << (w ? QStringLiteral("rated writable") : QStringLiteral("rated query-only"));
  }
  QStringList Calls;
};

TEST(ApplyInterfaceSettingTest, ValueDecidesMenuEntryAndRatedDialogControls) {
  struct Case {
    int value;
    bool dialogOpen;
    QStringList calls;
  };
  const Case cases[] = {
      {0, false, {QStringLiteral("UPS6 hidden")}},
      {0, true, {QStringLiteral("UPS6 hidden"), QStringLiteral("rated writable")}},
      {1, false, {QStringLiteral("UPS6 shown")}},
      {1, true, {QStringLiteral("UPS6 shown"), QStringLiteral("rated query-only")}},
      {2, true, {}},
      {255, false, {}},
      {-1, true, {}},
  };
  for (const Case& c : cases) {
    RecordingInterfaceView view;
    ApplyInterfaceSetting(c.value, c.dialogOpen, view);
    EXPECT_EQ(view.Calls, c.calls) << "value " << c.value << " open " << c.dialogOpen;
  }
}

}  // namespace
}  // namespace tesmo
