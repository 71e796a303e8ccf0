// Setting > "UPS source": the dialog (server checked, recent list, account with its password
// in a fake secret store, the test of a server without freezing), and the offer to watch the
// service that holds the serial port. Screenshots of both in both languages when
// TESMO_SHOTS_DIR names a directory.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "client/fake_nut_server.h"
#include "config/windows/source_choice.h"
#include "config/windows/source_dialog.h"
#include "main_window_support.h"
#include "monitor_fixture.h"
#include "ui/protection_line.h"

namespace tesmo {
namespace {

// Upper bound for each wait on the event loop. qWaitFor returns as soon as its condition holds.
constexpr int kWaitMs = 15000;

// A secret store in memory. Answers later, from the event loop, as a real one does, or fails
// every call with Broken's words, as with no Secret Service running.
class FakeSecretStore final : public SecretStore {
 public:
  // The call is logged at once, but the answer is deferred. Broken wins over a kept password, and
  // an account not kept gives NotFound.
  void Read(const QString& account, Completion done) override {
    Calls << QStringLiteral("read ") + account;
    // account and done are captured by value, but this is captured as a pointer, so the store must
    // outlive its queued answers.
    Later([this, account, done] {
      SecretResult r;
      if (!Broken.isEmpty()) {
        r.Error = Broken;
      } else if (Kept.contains(account)) {
        r.Ok = true;
        r.Secret = Kept.value(account);
      } else {
        r.NotFound = true;
      }
      done(r);
    });
  }
  // Succeeds only when Broken is empty. Error carries Broken either way, so on success it is
  // empty.
  void Write(const QString& account, const QString& secret, Completion done) override {
    Calls << QStringLiteral("write ") + account;
    Later([this, account, secret, done] {
      SecretResult r;
      r.Ok = Broken.isEmpty();
      r.Error = Broken;
      if (r.Ok) Kept[account] = secret;
      done(r);
    });
  }
  // Removal ignores Broken and answers the same whether or not the account was kept.
  void Remove(const QString& account, Completion done) override {
    Calls << QStringLiteral("remove ") + account;
    Later([this, account, done] {
      Kept.remove(account);
      done({true, false, {}, {}});
    });
  }

  QMap<QString, QString> Kept;
  QString Broken;
  // Requests in the order they were made. They are logged when called, not when answered.
  QStringList Calls;

 private:
  // A zero-delay single shot runs on a later pass of the event loop, so no caller gets its answer
  // before it returns to the loop.
  static void Later(std::function<void()> f) { QTimer::singleShot(0, std::move(f)); }
};

QString Ini(const QTemporaryDir& dir) { return dir.filePath(QStringLiteral("UpsIni.ini")); }

// On failure, ASSERT_TRUE returns only from this helper. The calling test carries on.
void WriteIni(const QTemporaryDir& dir, const char* text) {
  QFile f(Ini(dir));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
}

// The dialog with its store and save callbacks. Every member the callbacks touch is declared
// before Window, so each exists when the dialog is built. The dialog already reads the store while
// it is being built.
struct DialogRig {
  explicit DialogRig(const SourceSetting& current, bool chinese = false)
      : Window(
            current, chinese, Store,
            [this](const SourceSetting& s) -> std::optional<QString> {
              Saved << s;
              return SaveFails.isEmpty() ? std::nullopt : std::optional<QString>(SaveFails);
            },
            [this](const QString& text) { Messages << text; }) {}
  FakeSecretStore Store;
  QList<SourceSetting> Saved;
  QStringList Messages;
  QString SaveFails;
  SourceDialog Window;
};

// A network setting whose recent list holds its own server first, then another. The port stays at
// its default, which the tests expect to be 3493.
SourceSetting Network(const char* host, const char* user = "") {
  SourceSetting s;
  s.Network = true;
  s.Host = QString::fromUtf8(host);
  s.User = QString::fromUtf8(user);
  s.Recent = {ServerAddressText(s.Host, s.Port), QStringLiteral("old.example:3493")};
  return s;
}

TEST(SourceDialog, RefusesAServerItCannotUseAndSavesNothing) {
  widget_test::EnsureApplication();
  // Cases: an empty server, port 0, a bare IPv6 address without brackets, and a host name with a
  // space.
  for (const char* bad : {"", "host:0", "2001:db8::1", "bad host"}) {
    SCOPED_TRACE(bad);
    DialogRig d(SourceSetting{});
    d.Window.radioNetwork->setChecked(true);
    d.Window.serverBox->setEditText(QString::fromUtf8(bad));
    EXPECT_FALSE(d.Window.Save());
    EXPECT_TRUE(d.Saved.isEmpty());
    ASSERT_EQ(d.Messages.size(), 1);
    // Result 0: the dialog was not accepted.
    EXPECT_EQ(d.Window.result(), 0);
  }
  // The serial port needs no server.
  DialogRig serial(SourceSetting{});
  EXPECT_TRUE(serial.Window.Save());
  ASSERT_EQ(serial.Saved.size(), 1);
  EXPECT_FALSE(serial.Saved[0].Network);
  // Still serial, the same as before, so no restart is needed.
  EXPECT_FALSE(serial.Window.NeedsRestart());
  EXPECT_EQ(serial.Window.result(), QDialog::Accepted);
}

TEST(SourceDialog, ChoosingAServerPutsItFirstInTheRecentList) {
  widget_test::EnsureApplication();
  DialogRig d(Network("a.example"));
  d.Window.radioSerial->setChecked(true);
  EXPECT_FALSE(d.Window.serverBox->isEnabled());  // only the network choice has a server
  d.Window.radioNetwork->setChecked(true);
  // The outer spaces are trimmed, and the brackets come off the IPv6 host: Host "::1" and Port
  // 3494. "[::1]:3494" goes to the front of the recent list.
  d.Window.serverBox->setEditText(QStringLiteral(" [::1]:3494 "));
  d.Window.pollSpin->setValue(5);
  ASSERT_TRUE(d.Window.Save());
  ASSERT_EQ(d.Saved.size(), 1);
  const SourceSetting& s = d.Saved[0];
  EXPECT_TRUE(s.Network);
  EXPECT_EQ(s.Host, QStringLiteral("::1"));
  EXPECT_EQ(s.Port, 3494);
  EXPECT_EQ(s.PollSeconds, 5);
  EXPECT_EQ(s.Recent.join(QLatin1Char(',')),
            QStringLiteral("[::1]:3494,a.example:3493,old.example:3493"));
  // The server changed, so the running client must restart.
  EXPECT_TRUE(d.Window.NeedsRestart());

  // Forgetting a server takes it off the list.
  DialogRig f(Network("a.example"));
  // Forget removes the entry now in the box from the list.
  f.Window.serverBox->setEditText(QStringLiteral("old.example:3493"));
  f.Window.forgetButton->click();
  f.Window.serverBox->setEditText(QStringLiteral("a.example"));
  ASSERT_TRUE(f.Window.Save());
  EXPECT_EQ(f.Saved[0].Recent, QStringList{QStringLiteral("a.example:3493")});
  EXPECT_FALSE(f.Window.NeedsRestart());  // the same server as before

  DialogRig failing(Network("a.example"));
  // The save callback fails, and its reason reaches the message.
  failing.SaveFails = QStringLiteral("Permission denied");
  EXPECT_FALSE(failing.Window.Save());
  EXPECT_TRUE(failing.Messages.value(0).contains(QStringLiteral("Permission denied")));
}

TEST(SourceDialog, ThePasswordComesFromAndGoesToTheSecretStoreOnly) {
  widget_test::EnsureApplication();
  // A real file, for SaveSourceSetting below to write into.
  QTemporaryDir dir;
  WriteIni(dir, "");
  const QString account = QStringLiteral("mon@a.example:3493");
  DialogRig d(Network("a.example", "mon"));
  d.Store.Kept[account] = QStringLiteral("old");
  // Asked when the dialog opens; the field fills when the answer comes.
  EXPECT_EQ(d.Store.Calls, QStringList{QStringLiteral("read ") + account});
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.Window.passwordEdit->text() == u"old"; }, kWaitMs));
  EXPECT_EQ(d.Window.passwordState->text(),
            QStringLiteral("The password is kept in the desktop's secret store"));

  d.Window.passwordEdit->clear();
  QTest::keyClicks(d.Window.passwordEdit, QStringLiteral("n3w"));
  ASSERT_TRUE(d.Window.Save());
  // Save returns true, but the dialog is accepted only when the store's write answers. OK stays
  // disabled until then.
  EXPECT_EQ(d.Window.result(), 0) << "closed before the store answered";
  EXPECT_FALSE(d.Window.okButton->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.Window.result() == QDialog::Accepted; }, kWaitMs));
  EXPECT_EQ(d.Store.Kept.value(account), QStringLiteral("n3w"));
  // The password went to the store, so no session-only copy is held.
  EXPECT_TRUE(d.Window.SessionPassword().isEmpty());
  EXPECT_TRUE(d.Window.NeedsRestart());  // the running client logs in with the old one

  // What the dialog saved holds no password, and SaveSourceSetting writes none.
  ASSERT_EQ(d.Saved.size(), 1);
  ASSERT_TRUE(SaveSourceSetting(d.Saved[0], Ini(dir)));
  QFile ini(Ini(dir));
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  const QByteArray text = ini.readAll();
  EXPECT_FALSE(text.contains("n3w")) << text.constData();
  EXPECT_TRUE(text.contains("User=mon")) << text.constData();
}

TEST(SourceDialog, WithoutASecretStoreTheAccountWorksForTheSessionAndSaysSo) {
  widget_test::EnsureApplication();
  DialogRig d(Network("a.example", "mon"));
  // Set after construction but before the deferred read runs, so that read already fails.
  d.Store.Broken = QStringLiteral("No Secret Service");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return d.Window.passwordState->text().contains(u"No Secret Service"); }, kWaitMs));
  QTest::keyClicks(d.Window.passwordEdit, QStringLiteral("pw"));
  ASSERT_TRUE(d.Window.Save());
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.Window.result() == QDialog::Accepted; }, kWaitMs));
  // With the store failing, the password is kept for this session only, and the dialog says so
  // once.
  EXPECT_EQ(d.Window.SessionPassword(), QStringLiteral("pw"));
  ASSERT_EQ(d.Messages.size(), 1);
  // Matches exactly the text that SessionOnlyText builds from the store's error.
  EXPECT_EQ(d.Messages[0], SessionOnlyText(QStringLiteral("No Secret Service"), false));
  EXPECT_TRUE(d.Store.Kept.isEmpty());

  // Dropping the account forgets its password; a user is needed for an account.
  DialogRig drop(Network("a.example", "mon"));
  // Unchecking the account drops the user, and the kept password is removed.
  drop.Window.accountGroup->setChecked(false);
  ASSERT_TRUE(drop.Window.Save());
  EXPECT_TRUE(drop.Saved[0].User.isEmpty());
  EXPECT_TRUE(drop.Store.Calls.contains(QStringLiteral("remove mon@a.example:3493")));
  DialogRig noUser(Network("a.example"));
  // Checking the account with no user typed refuses the save with a request for the user.
  noUser.Window.accountGroup->setChecked(true);
  EXPECT_FALSE(noUser.Window.Save());
  EXPECT_EQ(noUser.Messages, QStringList{QStringLiteral("Please enter the user of the account")});
}

TEST(SourceDialog, TestTellsTheOutcomeInWordsWithoutWaitingForIt) {
  widget_test::EnsureApplication();
  test::FakeNutServer server;
  ASSERT_TRUE(server.Listen());
  server.Units["ups1"] = {};
  // A port that listened and closed when s went out of scope, so a connection there is refused.
  quint16 closed = 0;
  {
    QTcpServer s;
    ASSERT_TRUE(s.listen(QHostAddress::LocalHost));
    closed = s.serverPort();
  }
  struct Case {
    QString server;
    QString said;
  };
  // Cases: a server with one unit, a refused connection, and a port the dialog rejects before
  // connecting.
  const Case cases[] = {
      {QStringLiteral("127.0.0.1:%1").arg(server.Port()),
       QStringLiteral("serves 1 UPS unit(s): ups1")},
      {QStringLiteral("127.0.0.1:%1").arg(closed), QStringLiteral("refused the connection")},
      {QStringLiteral("host:0"), QStringLiteral("The port must be a number from 1 to 65535")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server.toStdString());
    DialogRig d(Network("a.example"));
    d.Window.serverBox->setEditText(c.server);
    d.Window.testButton->click();
    // An invalid port is answered at once, with no "Connecting to" state.
    if (!c.said.startsWith(u"The port")) {
      // Back at once: the outcome comes later.
      EXPECT_TRUE(d.Window.testResult->text().startsWith(u"Connecting to"));
      EXPECT_FALSE(d.Window.testButton->isEnabled());
    }
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return d.Window.testResult->text().contains(c.said); }, kWaitMs))
        << d.Window.testResult->text().toStdString();
    // The button comes back after every outcome.
    EXPECT_TRUE(d.Window.testButton->isEnabled());
  }
}

// The busy-port logic over a real ini file. The file holds a serial port and a user meant for
// another server. Yes/no questions are always answered yes, and the local service is the fake
// server.
struct ChoiceRig {
  explicit ChoiceRig(bool chinese = false) {
    WriteIni(dir, "[COM]\nComName=/dev/ttyS0\n[Source]\nUser=someone\n");
    SourceChoiceHooks hooks;
    hooks.IniFile = Ini(dir);
    hooks.Chinese = [chinese] { return chinese; };
    hooks.ShowMessage = [this](const QString& t) { Messages << t; };
    hooks.AskYesNo = [](const QString&) { return true; };
    hooks.ShowPortNotice = [this](const QString& t) { Notices << t; };
    Choice = std::make_unique<SourceChoice>(std::move(hooks), std::make_unique<FakeSecretStore>());
    EXPECT_TRUE(Server.Listen());
    // Looks for the service on the fake server's port.
    Choice->SetLocalPort(Server.Port());
  }
  QTemporaryDir dir;
  test::FakeNutServer Server;
  QStringList Messages;
  QStringList Notices;
  std::unique_ptr<SourceChoice> Choice;
};

TEST(SourceOffer, AServiceWithUnitsIsOfferedAndOneClickSwitchesToIt) {
  widget_test::EnsureApplication();
  ChoiceRig rig;
  rig.Server.Units["ups1"] = {};
  QSignalSpy restart(rig.Choice.get(), &SourceChoice::RestartRequested);
  const QString reason = QStringLiteral("/dev/ttyS0 is in use by tesmod (pid 9) (busy).");
  // Reporting a busy port shows the reason with the retry note and starts one query of the local
  // service.
  rig.Choice->PortWaiting(true, reason);
  EXPECT_EQ(rig.Notices, QStringList{reason + QStringLiteral(" Trying again every 10 s.")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.Choice->Offer() != nullptr; }, kWaitMs));
  QMessageBox* offer = rig.Choice->Offer();
  EXPECT_EQ(offer->text(),
            QStringLiteral("The UPS is being monitored by the service on this computer. Watch it "
                           "here?"));
  EXPECT_TRUE(offer->informativeText().contains(u"ups1"));
  // Each retry tells the reason again, but looks for the service once.
  rig.Choice->PortWaiting(true, reason);
  // Long enough for a second LIST UPS request to have arrived if one were sent.
  QTest::qWait(200);
  EXPECT_EQ(rig.Server.Count("LIST UPS"), 1);

  // Clicking the offer's watch button saves the network source and asks for a restart.
  offer->findChild<QPushButton*>(QStringLiteral("watchButton"))->click();
  ASSERT_EQ(restart.count(), 1);
  // The restart request carries empty text.
  EXPECT_TRUE(restart.first().first().toString().isEmpty());
  QStringList problems;
  // Reads back what the click wrote. problems collects any complaints about the file.
  const SourceSetting saved = ReadSourceSetting(Ini(rig.dir), false, &problems);
  EXPECT_TRUE(problems.isEmpty());
  EXPECT_TRUE(saved.Network);
  EXPECT_EQ(saved.Host, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(saved.Port, rig.Server.Port());
  EXPECT_TRUE(saved.User.isEmpty());  // that account was for another server
  QFile ini(Ini(rig.dir));
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  EXPECT_TRUE(ini.readAll().startsWith("[COM]\nComName=/dev/ttyS0\n"));  // the rest stays
}

TEST(SourceOffer, NothingIsOfferedWithoutUnitsOrOnceThePortOpened) {
  widget_test::EnsureApplication();
  {
    // Waits for the query, then a little longer, to show that no offer follows an empty answer.
    ChoiceRig rig;  // a server without units
    rig.Choice->PortWaiting(true, QStringLiteral("busy."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.Server.Count("LIST UPS") == 1; }, kWaitMs));
    QTest::qWait(200);
    EXPECT_EQ(rig.Choice->Offer(), nullptr);
  }
  ChoiceRig rig;
  rig.Server.Units["ups1"] = {};
  rig.Choice->PortWaiting(true, QStringLiteral("busy."));
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.Choice->Offer() != nullptr; }, kWaitMs));
  rig.Choice->PortWaiting(false, {});  // the service stopped and the port opened
  // The port opened, so the notice is cleared with an empty text and the offer goes away.
  EXPECT_EQ(rig.Notices.last(), QString());
  EXPECT_TRUE(QTest::qWaitFor([&] { return rig.Choice->Offer() == nullptr; }, kWaitMs));
}

TEST(SourceOffer, TheWindowTellsOfABusyPortAndNeverShowsTheLineAsLost) {
  test::PtyPort pty;
  ASSERT_FALSE(pty.Path.isEmpty());
  // Another program holds the line, as the service does.
  const int holder = ::open(QFile::encodeName(pty.Path).constData(), O_RDWR | O_NOCTTY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  test::MonitorFixture monitor(
      test::IniWithPort(pty.Path, QStringLiteral("[Language]\nSelectLan=0\n")));
  quint16 closed = 0;
  {
    QTcpServer s;  // no service answers here: nothing is offered
    ASSERT_TRUE(s.listen(QHostAddress::LocalHost));
    closed = s.serverPort();
  }
  // Nothing answers on this port, so the service has no units to offer.
  monitor.App->Choice().SetLocalPort(closed);
  monitor.Main().show();
  const auto line = [&] { return monitor.Ui().ProtectionBar->text(); };
  ASSERT_TRUE(test::WaitFor([&] { return line().contains(u"Trying again every 10 s"); }))
      << line().toStdString();
  EXPECT_TRUE(line().contains(u"is in use by")) << line().toStdString();
  EXPECT_TRUE(monitor.App->Link().Port().WaitingForBusyPort());
  QTest::qWait(2500);  // supervisor ticks: nobody is polled, nobody is lost
  EXPECT_NE(monitor.Ui().ProtectionBar->State(), Protection::ContactLost);
  EXPECT_FALSE(monitor.Ui().EPOText->isVisible());  // "Communication Is Lost"
  EXPECT_EQ(monitor.App->Choice().Offer(), nullptr);

  // The service stopped: the next try, 10 s on, opens the port and the notice goes.
  ::close(holder);
  // Moves the fake clock by the 10-second retry interval, so the next try opens the now free port.
  monitor.Clock.Advance(10000);
  ASSERT_TRUE(test::WaitFor([&] { return monitor.App->Line().IsOpen(); }));
  EXPECT_FALSE(monitor.App->Link().Port().WaitingForBusyPort());
  EXPECT_FALSE(line().contains(u"Trying again")) << line().toStdString();
  // Shuts the monitor down before the pseudo-terminal goes out of scope.
  monitor.App->Shutdown();
}

TEST(SourceMenu, TheSettingMenuOffersTheSourceInBothLanguages) {
  test::MonitorFixture monitor;
  QAction* entry = monitor.Ui().actionSource;
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(monitor.Ui().SettingMenu->actions().contains(entry));
  monitor.App->SwitchLanguage(false);
  // The '&' that marks the English shortcut is removed before comparing.
  EXPECT_EQ(entry->text().remove(QLatin1Char('&')), QStringLiteral("UPS source"));
  monitor.App->SwitchLanguage(true);
  // The Chinese text carries its shortcut as "(&O)".
  EXPECT_EQ(entry->text(), QStringLiteral("UPS 数据来源(&O)"));
}

// Screenshots, looked at by a person: the dialog and the offer in both languages.
TEST(SourceShots, DialogAndOfferInBothLanguages) {
  const QByteArray dirName = qgetenv("TESMO_SHOTS_DIR");
  if (dirName.isEmpty()) GTEST_SKIP() << "set TESMO_SHOTS_DIR to write the screenshots";
  const QString dir = QString::fromLocal8Bit(dirName);
  ASSERT_TRUE(QDir().mkpath(dir));
  widget_test::EnsureApplication();
  for (const bool zh : {true, false}) {
    const QString lang = zh ? QStringLiteral("zh") : QStringLiteral("en");
    test::FakeNutServer server;
    ASSERT_TRUE(server.Listen());
    server.Units["ups1"] = {};
    // The store is broken, so the password state in the picture shows its failure.
    DialogRig d(Network("192.168.1.20", "monuser"), zh);
    d.Store.Broken = QStringLiteral("No Secret Service");
    // Points the test at the fake server, so the picture shows a unit found.
    d.Window.serverBox->setEditText(QStringLiteral("127.0.0.1:%1").arg(server.Port()));
    d.Window.show();
    d.Window.testButton->click();
    // Waits until the test has finished, which is when the button is enabled again. The short wait
    // that follows lets the window repaint.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.Window.testButton->isEnabled(); }, kWaitMs));
    QTest::qWait(50);
    EXPECT_TRUE(d.Window.grab().save(dir + QStringLiteral("/source_dialog_%1.png").arg(lang)));

    ChoiceRig rig(zh);
    rig.Server.Units["ups1"] = {};
    // The reason text is in the same language as the offer.
    rig.Choice->PortWaiting(
        true, zh ? QStringLiteral("串口 /dev/ttyS0 正被 tesmod (pid 812) 占用(Resource temporarily "
                                  "unavailable)。")
                 : QStringLiteral("/dev/ttyS0 is in use by tesmod (pid 812) (Resource "
                                  "temporarily unavailable)."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.Choice->Offer() != nullptr; }, kWaitMs));
    QTest::qWait(50);
    EXPECT_TRUE(
        rig.Choice->Offer()->grab().save(dir + QStringLiteral("/source_offer_%1.png").arg(lang)));
  }
}

}  // namespace
}  // namespace tesmo
