#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QUuid>

#include "ui/single_instance.h"
#include "widgets_test_support.h"

namespace tesmo {
namespace {

// A key of its own, so a monitor running on this machine is never disturbed.
QString TestKey() {
  return QStringLiteral("Tesmo test ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

TEST(SingleInstance, SecondCopyStepsBackAndAsksTheFirstToComeForward) {
  widget_test::EnsureApplication();
  const QString key = TestKey();
  SingleInstance first(key);
  ASSERT_TRUE(first.Claim());
  QSignalSpy raised(&first, &SingleInstance::RaiseRequested);

  SingleInstance second(key);
  EXPECT_EQ(second.ServerName(), first.ServerName());
  EXPECT_FALSE(second.Claim());
  EXPECT_TRUE(raised.wait(5000));
  EXPECT_EQ(raised.count(), 1);

  // Every further start asks again.
  SingleInstance third(key);
  EXPECT_FALSE(third.Claim());
  EXPECT_TRUE(raised.wait(5000));
  EXPECT_EQ(raised.count(), 2);
}

TEST(SingleInstance, NameIsFreeAgainOnceTheFirstCopyHasGone) {
  widget_test::EnsureApplication();
  const QString key = TestKey();
  {
    SingleInstance first(key);
    ASSERT_TRUE(first.Claim());
  }
  SingleInstance next(key);
  EXPECT_TRUE(next.Claim());
  // Another title is another program.
  SingleInstance other(TestKey());
  EXPECT_TRUE(other.Claim());
}

}  // namespace
}  // namespace tesmo
