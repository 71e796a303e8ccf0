/*
 * Shows a modal dialog for choosing between the serial port and a network UPS server, with a
 * recent-server list, a connection test, an optional account and a poll interval. The constructor
 * builds the widgets from the current setting, and FollowChoice enables the network widgets only
 * while the network is chosen. LoadPassword fills the password from the secret store. Save checks
 * the inputs, writes through the save function and works out whether a restart is needed. When a
 * new password has to be kept, Save leaves accepting the dialog to the secret store's answer. Each
 * asynchronous callback checks alive_ first, so an answer that arrives after the dialog is gone
 * does nothing.
 */
#include "config/windows/source_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "state/bi_text.h"

namespace tesmo {

namespace {

using namespace std::chrono_literals;

// A server far away may take longer than the one on this computer the start looks for.
constexpr std::chrono::milliseconds kTestLimit = 5s;

constexpr BiText kCaption{"UPS 数据来源", "UPS source"};
constexpr BiText kSerial{"本机串口", "Serial port of this computer"};
constexpr BiText kNetwork{"网络UPS服务器: 主机[:端口]", "Network UPS server: host[:port]"};
constexpr BiText kServerHint{
    "例如 192.168.1.20:3493 或 [2001:db8::7]:3493; 端口默认为 3493。列表中是最近用过的服务器。",
    "For example 192.168.1.20:3493 or [2001:db8::7]:3493; the port is 3493 when none is "
    "given. The list holds the servers used lately."};
constexpr BiText kForget{"从列表删除", "Forget"};
constexpr BiText kTest{"测试", "Test"};
constexpr BiText kTesting{"正在连接 %1 …", "Connecting to %1 …"};
constexpr BiText kAccount{"账户 (只在取消关机等命令时需要)",
                          "Account (needed only for commands such as cancelling a shutdown)"};
constexpr BiText kUser{"用户名:", "User:"};
constexpr BiText kPassword{"密码:", "Password:"};
constexpr BiText kReading{"正在从桌面的密码库读取密码 …",
                          "Reading the password from the desktop's secret store …"};
constexpr BiText kKept{"密码保存在桌面的密码库中",
                       "The password is kept in the desktop's secret store"};
constexpr BiText kNotKept{"该账户尚未保存密码", "No password is kept for this account yet"};
constexpr BiText kStoreFailed{"无法读取桌面的密码库 (%1); 在此输入的密码只用于本次运行",
                              "The desktop's secret store cannot be read (%1); a password typed "
                              "here is used until the program ends"};
constexpr BiText kKeeping{"正在把密码存入桌面的密码库 …",
                          "Keeping the password in the desktop's secret store …"};
constexpr BiText kPoll{"读取间隔(秒):", "Read the values every (s):"};
constexpr BiText kOk{"确定", "OK"};
constexpr BiText kCancel{"取消", "Cancel"};
constexpr BiText kNeedUser{"请填写账户的用户名", "Please enter the user of the account"};
constexpr BiText kSaveFailed{"无法保存设置: %1", "The setting could not be saved: %1"};

}  // namespace

SourceDialog::SourceDialog(const SourceSetting& current, bool chinese, SecretStore& secrets,
                           SaveFunction save, MessageFunction message, QWidget* parent)
    : QDialog(parent),
      current_(current),
      chosen_(current),
      chinese_(chinese),
      secrets_(secrets),
      save_(std::move(save)),
      message_(std::move(message)) {
  const bool zh = chinese;
  setObjectName(QStringLiteral("SourceDialog"));
  setWindowTitle(kCaption.Pick(zh));

  radioSerial = new QRadioButton(kSerial.Pick(zh), this);
  radioSerial->setObjectName(QStringLiteral("radioSerial"));
  radioNetwork = new QRadioButton(kNetwork.Pick(zh), this);
  radioNetwork->setObjectName(QStringLiteral("radioNetwork"));
  (current.Network ? radioNetwork : radioSerial)->setChecked(true);

  serverBox = new QComboBox(this);
  serverBox->setObjectName(QStringLiteral("serverBox"));
  serverBox->setEditable(true);
  serverBox->setInsertPolicy(QComboBox::NoInsert);
  serverBox->addItems(current.Recent);
  // Without a saved host, the box shows the first recent server, or stays empty when the list is
  // empty.
  serverBox->setEditText(current.Host.isEmpty() ? current.Recent.value(0)
                                                : ServerAddressText(current.Host, current.Port));
  serverBox->lineEdit()->setPlaceholderText(QStringLiteral("127.0.0.1:3493"));
  serverBox->setToolTip(kServerHint.Pick(zh));
  serverBox->setMinimumContentsLength(24);
  serverBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  forgetButton = new QPushButton(kForget.Pick(zh), this);
  forgetButton->setObjectName(QStringLiteral("forgetButton"));
  testButton = new QPushButton(kTest.Pick(zh), this);
  testButton->setObjectName(QStringLiteral("testButton"));
  testResult = new QLabel(this);
  testResult->setObjectName(QStringLiteral("testResult"));
  testResult->setWordWrap(true);
  testResult->setTextInteractionFlags(Qt::TextSelectableByMouse);

  accountGroup = new QGroupBox(kAccount.Pick(zh), this);
  accountGroup->setObjectName(QStringLiteral("accountGroup"));
  accountGroup->setCheckable(true);
  // The account part starts checked only when a user is saved.
  accountGroup->setChecked(!current.User.isEmpty());
  userEdit = new QLineEdit(current.User, accountGroup);
  userEdit->setObjectName(QStringLiteral("userEdit"));
  passwordEdit = new QLineEdit(accountGroup);
  passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
  passwordEdit->setEchoMode(QLineEdit::Password);
  passwordState = new QLabel(accountGroup);
  passwordState->setObjectName(QStringLiteral("passwordState"));
  passwordState->setWordWrap(true);
  // The state below the form, not in it: a wrapped line in a form row is given one line.
  auto* fields = new QFormLayout;
  fields->addRow(kUser.Pick(zh), userEdit);
  fields->addRow(kPassword.Pick(zh), passwordEdit);
  auto* account = new QVBoxLayout(accountGroup);
  account->addLayout(fields);
  account->addWidget(passwordState);

  pollSpin = new QSpinBox(this);
  pollSpin->setObjectName(QStringLiteral("pollSpin"));
  pollSpin->setRange(1, 60);
  // setValue clamps the value to the range 1 to 60.
  pollSpin->setValue(current.PollSeconds);

  okButton = new QPushButton(kOk.Pick(zh), this);
  okButton->setObjectName(QStringLiteral("okButton"));
  okButton->setDefault(true);
  cancelButton = new QPushButton(kCancel.Pick(zh), this);
  cancelButton->setObjectName(QStringLiteral("cancelButton"));

  auto* server = new QHBoxLayout;
  server->addSpacing(20);
  server->addWidget(serverBox, 1);
  server->addWidget(forgetButton);
  auto* test = new QHBoxLayout;
  test->addSpacing(20);
  test->addWidget(testButton, 0, Qt::AlignTop);
  test->addWidget(testResult, 1);
  auto* poll = new QFormLayout;
  poll->addRow(kPoll.Pick(zh), pollSpin);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okButton);
  buttons->addWidget(cancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(radioSerial);
  layout->addWidget(radioNetwork);
  layout->addLayout(server);
  layout->addLayout(test);
  layout->addWidget(accountGroup);
  layout->addLayout(poll);
  layout->addStretch();
  layout->addLayout(buttons);
  setMinimumWidth(480);
  // Texts that come later (the store's answer, the test's outcome) may need more lines.
  layout->setSizeConstraint(QLayout::SetMinimumSize);

  connect(radioNetwork, &QRadioButton::toggled, this, [this] { FollowChoice(); });
  connect(forgetButton, &QPushButton::clicked, this, [this] {
    // Only an item matching the trimmed text is removed, but the edit text is cleared in every
    // case.
    const int index = serverBox->findText(serverBox->currentText().trimmed());
    if (index >= 0) serverBox->removeItem(index);
    serverBox->setEditText(QString());
  });
  connect(testButton, &QPushButton::clicked, this, &SourceDialog::Test);
  connect(&probe_, &ServerProbe::Finished, this, [this](const ProbeResult& result) {
    testResult->setText(ProbeResultText(result, probing_, chinese_));
    // The button is enabled again only while the network is still chosen.
    testButton->setEnabled(radioNetwork->isChecked());
  });
  // textEdited fires for user edits only, not for setText, so the store's later answer never
  // overwrites a typed password.
  connect(passwordEdit, &QLineEdit::textEdited, this, [this] { passwordTyped_ = true; });
  connect(okButton, &QPushButton::clicked, this, [this] { Save(); });
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  FollowChoice();
  LoadPassword();
}

void SourceDialog::FollowChoice() {
  const bool network = radioNetwork->isChecked();
  // Both radio buttons share a parent and exclude each other, so choosing either one toggles
  // radioNetwork, which brings the dialog here.
  for (QWidget* w : std::initializer_list<QWidget*>{serverBox, forgetButton, testButton, testResult,
                                                    accountGroup, pollSpin})
    w->setEnabled(network);
}

void SourceDialog::LoadPassword() {
  // Without a saved user and host there is no account to look up, so the password field and state
  // stay empty.
  if (current_.User.isEmpty() || current_.Host.isEmpty()) return;
  passwordState->setText(kReading.Pick(chinese_));
  std::weak_ptr<int> alive = alive_;
  secrets_.Read(SecretAccount(current_.User, current_.Host, current_.Port),
                [this, alive](const SecretResult& result) {
                  if (alive.expired()) return;
                  if (result.Ok) {
                    // Kept so that Save can tell whether the password was changed.
                    storedPassword_ = result.Secret;
                    if (!passwordTyped_) passwordEdit->setText(result.Secret);
                    passwordState->setText(kKept.Pick(chinese_));
                  } else if (result.NotFound) {
                    passwordState->setText(kNotKept.Pick(chinese_));
                  } else {
                    passwordState->setText(kStoreFailed.Pick(chinese_).arg(result.Error));
                  }
                });
}

std::optional<ServerAddress> SourceDialog::ServerInBox(bool tell) {
  QString error;
  const std::optional<ServerAddress> address =
      ParseServerAddress(serverBox->currentText(), chinese_, &error);
  // A message is shown only when the caller needs the address; otherwise the failure stays silent.
  if (!address && tell) {
    message_(error);
    serverBox->setFocus();
  }
  return address;
}

void SourceDialog::Test() {
  QString error;
  const std::optional<ServerAddress> address =
      ParseServerAddress(serverBox->currentText(), chinese_, &error);
  if (!address) {
    testResult->setText(error);
    return;
  }
  probing_ = ServerAddressText(address->Host, address->Port);
  testResult->setText(kTesting.Pick(chinese_).arg(probing_));
  testButton->setEnabled(false);
  // Uses the longer limit meant for remote servers.
  probe_.Start(address->Host, address->Port, kTestLimit);
}

bool SourceDialog::Save() {
  // Starting from current_ carries over every field the dialog does not edit.
  SourceSetting next = current_;
  next.Network = radioNetwork->isChecked();
  next.PollSeconds = pollSpin->value();
  // The server is checked whenever one is typed; it is needed only for the network.
  if (next.Network || !serverBox->currentText().trimmed().isEmpty()) {
    const std::optional<ServerAddress> address = ServerInBox(next.Network);
    if (!address && next.Network) return false;
    if (address) {
      next.Host = address->Host;
      next.Port = address->Port;
    }
  }
  // The list is rebuilt from the box, so servers removed with Forget are saved as gone.
  next.Recent.clear();
  for (int i = 0; i < serverBox->count(); ++i) next.Recent << serverBox->itemText(i);
  if (next.Network) RememberServer(next, ServerAddressText(next.Host, next.Port));
  const bool withAccount = accountGroup->isChecked();
  next.User = withAccount ? userEdit->text().trimmed() : QString();
  // This check applies only to the network. With serial chosen, a checked account with an empty
  // user is saved with the user empty.
  if (withAccount && next.User.isEmpty() && next.Network) {
    message_(kNeedUser.Pick(chinese_));
    userEdit->setFocus();
    return false;
  }
  if (const std::optional<QString> failed = save_(next)) {
    message_(kSaveFailed.Pick(chinese_).arg(*failed));
    return false;
  }
  chosen_ = next;
  // Without a user, no password is kept.
  const QString password = next.User.isEmpty() ? QString() : passwordEdit->text();
  const QString account = SecretAccount(next.User, next.Host, next.Port);
  const QString before = SecretAccount(current_.User, current_.Host, current_.Port);
  // For example, an unchanged password loaded from the store for the same user, host and port is
  // not new. The same password kept for a different host is new.
  const bool newPassword =
      !password.isEmpty() && (password != storedPassword_ || account != before);
  // A new network password also needs a restart, because the running window does not have it yet.
  needsRestart_ = SourceChanged(current_, next) || (next.Network && newPassword);
  // The old account's password goes when the account does.
  if (!current_.User.isEmpty() && !current_.Host.isEmpty() && account != before)
    secrets_.Remove(before, [](const SecretResult&) {});
  // With no password to keep, the dialog closes at once; otherwise KeepPassword closes it when the
  // store answers.
  if (!newPassword) {
    accept();
    return true;
  }
  KeepPassword(account, password);
  return true;
}

void SourceDialog::KeepPassword(const QString& account, const QString& password) {
  // OK, Cancel and Test stay disabled until the store answers.
  for (QWidget* w : std::initializer_list<QWidget*>{okButton, cancelButton, testButton})
    w->setEnabled(false);
  passwordState->setText(kKeeping.Pick(chinese_));
  std::weak_ptr<int> alive = alive_;
  secrets_.Write(account, password, [this, alive, password](const SecretResult& result) {
    if (alive.expired()) return;
    if (!result.Ok) {
      // The account still works until the program ends.
      sessionPassword_ = password;
      message_(SessionOnlyText(result.Error, chinese_));
    }
    // The dialog is accepted either way, because the setting was already saved before the write
    // began.
    accept();
  });
}

}  // namespace tesmo
