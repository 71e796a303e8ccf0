// The network server dialog of the desktop program: off until given an address, refuses
// bad entries with a message naming the field, saves the [Network] section and (re)starts
// or stops the server.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>

#include "monitor_fixture.h"
#include "ui/message_dialog.h"
#include "ui/network_server_dialog.h"

namespace tesmo {
namespace {

// Messages and Applied are declared before Window, so both lists exist before the dialog is built
// and outlive it when the struct is destroyed; the callbacks capture this and write into them.
struct Dialog {
  QStringList Messages;
  QList<NetworkSettings> Applied;
  NetworkServerDialog Window;
  explicit Dialog(bool chinese = false)
      : Window(
            DefaultNetworkSettings(NetworkHost::Desktop), QString(), chinese,
            [this](const NetworkSettings& s) {
              // Each call to the apply callback is recorded, and it always returns an empty list.
              Applied << s;
              return QList<QString>();
            },
            [this](const QString& text) { Messages << text; }) {}
};

// Each case spoils one field of an otherwise default dialog. Save must return false, show exactly
// one message, and never reach the apply callback.
TEST(NetServerDialog, RefusesBadEntriesNamingTheFieldAndAppliesNothing) {
  widget_test::EnsureApplication();
  struct Case {
    const char* Why;
    std::function<void(NetworkServerDialog&)> Spoil;
    const char* Message;
  };
  // The listen port 99999 is above the 65535 limit of a TCP port, the name of UPS 3 holds a space,
  // and the accounts file field is left empty.
  const Case cases[] = {
      {"listen",
       [](NetworkServerDialog& w) { w.edtListen->setText(QStringLiteral("127.0.0.1:99999")); },
       "The address to listen on is not valid"},
      {"name", [](NetworkServerDialog& w) { w.edtUpsName[3]->setText(QStringLiteral("ups 3")); },
       "The name of UPS 3 is not valid"},
      {"users", [](NetworkServerDialog& w) { w.edtUsersFile->clear(); },
       "Please name the accounts file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    // A fresh Dialog for each case keeps one case's messages and applied settings out of the next.
    Dialog d;
    c.Spoil(d.Window);
    EXPECT_FALSE(d.Window.Save());
    ASSERT_EQ(d.Messages.size(), 1);
    // Only the start of the message is compared, so whatever follows the field's name may vary;
    // the full text is printed on failure.
    EXPECT_TRUE(d.Messages[0].startsWith(QLatin1String(c.Message))) << d.Messages[0].toStdString();
    EXPECT_TRUE(d.Applied.isEmpty());
  }
}

TEST(NetServerDialog, SpeaksChineseAndStartsOff) {
  widget_test::EnsureApplication();
  Dialog d(true);
  EXPECT_EQ(d.Window.windowTitle(), QStringLiteral("网络服务器"));
  EXPECT_TRUE(d.Window.edtListen->text().isEmpty());
  EXPECT_EQ(d.Window.lblState->text(), QStringLiteral("网络服务器已关闭"));
}

TEST(NetServerDialog, SavingFromTheMonitorWritesTheSectionAndServes) {
  test::MonitorFixture monitor;
  EXPECT_FALSE(monitor.App->NetServer().IsListening());  // off by default in the desktop program

  NetworkSettings next = DefaultNetworkSettings(NetworkHost::Desktop);
  NetworkServerDialog* dialog = nullptr;
  // OpenNetworkServer runs the dialog modally and does not return until it ends, so the dialog is
  // driven from a zero-delay timer that fires inside that modal loop.
  QTimer::singleShot(0, [&] {
    dialog = monitor.Main().findChild<NetworkServerDialog*>();
    ASSERT_NE(dialog, nullptr);
    // Port 0 lets the system choose a free port, so listening succeeds on any test machine.
    dialog->edtListen->setText(QStringLiteral("127.0.0.1:0"));
    dialog->edtUpsName[1]->setText(QStringLiteral("rack-a"));
    dialog->spnMaxAge->setValue(30);
    // The result box comes up modal; close it so the dialog can end.
    QTimer::singleShot(0, [&] { monitor.Main().MessageWindow->close(); });
    // The inner timer is armed before the click, so it fires inside the result box's modal loop
    // and closes it.
    dialog->btnSave->click();
  });
  monitor.App->OpenNetworkServer();
  EXPECT_TRUE(monitor.App->NetServer().IsListening());

  // The saved values are read back from the ini file under the Network group. UpsName1 comes from
  // edtUpsName[1].
  QSettings ini(monitor.App->paths.IniFile, QSettings::IniFormat);
  EXPECT_EQ(ini.value(QStringLiteral("Network/Listen")).toString(), QStringLiteral("127.0.0.1:0"));
  EXPECT_EQ(ini.value(QStringLiteral("Network/UpsName1")).toString(), QStringLiteral("rack-a"));
  EXPECT_EQ(ini.value(QStringLiteral("Network/MaxAge")).toInt(), 30);

  // Emptying the address turns it off again.
  QTimer::singleShot(0, [&] {
    // The dialog is looked up afresh for the second OpenNetworkServer call instead of reusing the
    // earlier pointer.
    dialog = monitor.Main().findChild<NetworkServerDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->edtListen->clear();
    QTimer::singleShot(0, [&] { monitor.Main().MessageWindow->close(); });
    dialog->btnSave->click();
  });
  monitor.App->OpenNetworkServer();
  EXPECT_FALSE(monitor.App->NetServer().IsListening());
}

}  // namespace
}  // namespace tesmo
