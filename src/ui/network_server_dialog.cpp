/*
 * Edits a copy of the network server settings: the listen addresses, one name per UPS, the
 * accounts file, how long values stay fresh and how long to wait for other machines. Every label
 * comes in Chinese or English, chosen once by the flag given at construction. Save checks the
 * fields in order and stops at the first bad one, with a message and the focus on it. If all pass,
 * it hands the settings to apply_, keeps them as the dialog's own and reports what apply_
 * returned; only then does the Save button accept the dialog.
 */
#include "ui/network_server_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "state/bi_text.h"

namespace tesmo {

namespace {

constexpr BiText kCaption{"网络服务器", "Network Server"};
constexpr BiText kListen{"监听地址:", "Listen on:"};
constexpr BiText kListenHint{
    "逗号分隔的 地址:端口, 例如 "
    "127.0.0.1:3493。留空则关闭网络服务器。只有确实需要时才监听本机以外的地址。",
    "Comma-separated host:port, e.g. 127.0.0.1:3493. Empty turns the network server off. "
    "Listen beyond this computer (0.0.0.0) only when other machines need it."};
// %1 takes the unit number, so the rows read "Name of UPS 1:" to "Name of UPS kMaxUps:".
constexpr BiText kUpsName{"%1号UPS的名称:", "Name of UPS %1:"};
constexpr BiText kUsersFile{"账户文件:", "Accounts file:"};
constexpr BiText kUsersFileHint{
    "upsd.users 格式的账户文件; 相对路径相对于设置文件所在目录。文件不能让其他用户读取。",
    "Accounts in upsd.users syntax; a relative path is taken from the settings file's folder. "
    "Other users must not be able to read it."};
constexpr BiText kMaxAge{"数据过期(秒):", "Values stale after (s):"};
constexpr BiText kHostSync{"等待其他计算机(秒):", "Wait for other machines (s):"};
constexpr BiText kStateOff{"网络服务器已关闭", "The network server is off"};
constexpr BiText kStateOn{"正在监听: %1", "Listening on %1"};
constexpr BiText kSave{"保存", "Save"};
constexpr BiText kCancel{"取消", "Cancel"};
constexpr BiText kBadListen{"监听地址无效: %1", "The address to listen on is not valid: %1"};
constexpr BiText kBadName{"%1号UPS的名称无效 (1到32个字母、数字或 . _ -)",
                          "The name of UPS %1 is not valid (1 to 32 letters, digits or . _ -)"};
constexpr BiText kBadUsersFile{"请填写账户文件", "Please name the accounts file"};
constexpr BiText kSaved{"网络服务器设置已保存", "The network server settings are saved"};

}  // namespace

NetworkServerDialog::NetworkServerDialog(const NetworkSettings& current,
                                         const QString& listeningNow, bool chinese,
                                         ApplyFunction apply, MessageFunction message,
                                         QWidget* parent)
    : QDialog(parent),
      settings_(current),
      chinese_(chinese),
      apply_(std::move(apply)),
      message_(std::move(message)) {
  setObjectName(QStringLiteral("NetworkServerDialog"));
  setWindowTitle(kCaption.Pick(chinese));
  auto* form = new QFormLayout;
  edtListen = new QLineEdit(current.Listen, this);
  edtListen->setObjectName(QStringLiteral("edtListen"));
  edtListen->setPlaceholderText(QStringLiteral("127.0.0.1:3493"));
  edtListen->setToolTip(kListenHint.Pick(chinese));
  form->addRow(kListen.Pick(chinese), edtListen);
  // Units are numbered from 1, so the name edits and UpsNames are indexed 1 through kMaxUps
  // inclusive.
  for (int a = 1; a <= kMaxUps; ++a) {
    edtUpsName[a] = new QLineEdit(current.UpsNames[a], this);
    edtUpsName[a]->setObjectName(QStringLiteral("edtUpsName%1").arg(a));
    form->addRow(kUpsName.Pick(chinese).arg(a), edtUpsName[a]);
  }
  edtUsersFile = new QLineEdit(current.UsersFile, this);
  edtUsersFile->setObjectName(QStringLiteral("edtUsersFile"));
  edtUsersFile->setToolTip(kUsersFileHint.Pick(chinese));
  form->addRow(kUsersFile.Pick(chinese), edtUsersFile);
  spnMaxAge = new QSpinBox(this);
  spnMaxAge->setObjectName(QStringLiteral("spnMaxAge"));
  // A stored MaxAge outside 1..3600 is clamped by the spin box and saved clamped.
  spnMaxAge->setRange(1, 3600);
  spnMaxAge->setValue(current.MaxAge);
  form->addRow(kMaxAge.Pick(chinese), spnMaxAge);
  spnHostSync = new QSpinBox(this);
  spnHostSync->setObjectName(QStringLiteral("spnHostSync"));
  // Zero is allowed here, unlike the stale time.
  spnHostSync->setRange(0, 600);
  spnHostSync->setValue(current.HostSync);
  form->addRow(kHostSync.Pick(chinese), spnHostSync);

  // The state line shows the listeningNow argument, what the server listens on now, not the text
  // being edited. For example, an empty listeningNow reads "The network server is off".
  lblState = new QLabel(
      listeningNow.isEmpty() ? kStateOff.Pick(chinese) : kStateOn.Pick(chinese).arg(listeningNow),
      this);
  lblState->setObjectName(QStringLiteral("lblState"));
  lblState->setWordWrap(true);

  btnSave = new QPushButton(kSave.Pick(chinese), this);
  btnSave->setObjectName(QStringLiteral("btnSave"));
  btnSave->setDefault(true);
  btnCancel = new QPushButton(kCancel.Pick(chinese), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  // Cancel rejects directly, but Save only accepts when validation passed, so a bad field leaves
  // the dialog open for correction.
  connect(btnSave, &QPushButton::clicked, this, [this] {
    if (Save()) accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnSave);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(lblState);
  layout->addLayout(buttons);
  setMinimumWidth(420);
}

bool NetworkServerDialog::Save() {
  // Starting from the kept settings carries over any fields this dialog does not show.
  NetworkSettings next = settings_;
  QString bad;
  const QString listen = edtListen->text().trimmed();
  // An empty list is valid and means off, so it skips parsing. Otherwise ParseListen puts the
  // offending part in bad for the message.
  if (!listen.isEmpty() && !ParseListen(listen, &bad)) {
    message_(kBadListen.Pick(chinese_).arg(bad));
    edtListen->setFocus();
    return false;
  }
  next.Listen = listen;
  for (int a = 1; a <= kMaxUps; ++a) {
    const QString name = edtUpsName[a]->text().trimmed();
    if (!IsValidUpsName(name)) {
      message_(kBadName.Pick(chinese_).arg(a));
      edtUpsName[a]->setFocus();
      return false;
    }
    next.UpsNames[a] = name;
  }
  // The accounts file is required even when Listen is empty and the server stays off.
  if (edtUsersFile->text().trimmed().isEmpty()) {
    message_(kBadUsersFile.Pick(chinese_));
    edtUsersFile->setFocus();
    return false;
  }
  next.UsersFile = edtUsersFile->text().trimmed();
  next.MaxAge = spnMaxAge->value();
  next.HostSync = spnHostSync->value();

  // A non-empty problem list still counts as saved: the settings are kept, the problems replace
  // the saved notice, one per line, and the dialog closes.
  const QList<QString> problems = apply_(next);
  settings_ = next;
  message_(problems.isEmpty() ? kSaved.Pick(chinese_)
                              : QStringList(problems).join(QLatin1Char('\n')));
  return true;
}

}  // namespace tesmo
