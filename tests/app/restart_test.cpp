// Starting again in the new mode: the arguments kept, the password handed over in the
// environment of the new copy alone, and the single-instance name free for it.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include "app/restart.h"
#include "app/single_instance.h"
#include "config/env_guard.h"
#include "config/secret_store.h"

namespace tesmo {
namespace {

TEST(RestartTest, ArgumentsStayButConnectGoes) {
  struct Case {
    QStringList in;
    QStringList out;
  };
  const QString c = QStringLiteral("--connect");
  const QString h = QStringLiteral("host:3493");
  const QString s = QStringLiteral("--style=fusion");
  const Case cases[] = {
      {{}, {}},      {{s}, {s}}, {{c, h, s}, {s}}, {{s, QStringLiteral("--connect=host")}, {s}},
      {{s, c}, {s}},  // a --connect without its value
  };
  for (const Case& k : cases)
    EXPECT_EQ(RestartArguments(k.in), k.out) << k.in.join(QLatin1Char(' ')).toStdString();
}

TEST(RestartTest, TheNewCopyAloneGetsThePassword) {
  test::EnvGuard mine(kSessionPasswordVariable, QStringLiteral("stale"));
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("env"));
  ASSERT_TRUE(StartDetached(
      QStringLiteral("/bin/sh"),
      {QStringLiteral("-c"), QStringLiteral("printf %s \"$%1\" > %2.tmp && mv %2.tmp %2")
                                 .arg(QString::fromLatin1(kSessionPasswordVariable), out)},
      QStringLiteral("s3cret")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(out); }, 10000));
  QFile f(out);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("s3cret"));
  EXPECT_EQ(TakeSessionPassword(), QStringLiteral("stale"));
  EXPECT_FALSE(qEnvironmentVariableIsSet(kSessionPasswordVariable));  // taken out at once

  QString error;
  EXPECT_FALSE(StartDetached(dir.filePath(QStringLiteral("missing")), {}, {}, &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST(RestartTest, AReleasedNameIsFreeForTheNextCopy) {
  QTemporaryDir dir;
  const QString key = QStringLiteral("Tesmo test ") + QUuid::createUuid().toString();
  SingleInstanceLimits fast{4, 100, 20, 20, 500};
  SingleInstance first(key, dir.path(), fast);
  ASSERT_TRUE(first.Claim());
  first.Release();
  EXPECT_FALSE(first.IsListening());
  QTest::qWait(100);  // neither the retry nor the watch listens again
  EXPECT_FALSE(first.IsListening());
  SingleInstance next(key, dir.path(), fast);
  EXPECT_TRUE(next.Claim());
  EXPECT_TRUE(next.IsListening());
}

}  // namespace
}  // namespace tesmo
