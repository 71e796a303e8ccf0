/*
 * Links the desktop window to the choice of UPS source. OpenDialog runs the source dialog modally,
 * saves through the ini file, and asks before emitting RestartRequested. PortWaiting tracks
 * whether another program holds the serial port, shows a notice, and probes the local service the
 * first time only. A probe that finds units while the port is still held brings up a non-modal
 * offer. Accepting it rewrites the saved source to the local service and requests a restart.
 */
#include "config/windows/source_choice.h"

#include <QMessageBox>
#include <QPushButton>

#include "config/windows/source_dialog.h"
#include "state/bi_text.h"

namespace tesmo {

namespace {

constexpr BiText kRestartQuestion{"UPS 数据来源已改为: %1。\n现在以新的方式重新启动窗口吗?",
                                  "The UPS source is now: %1.\nStart the window again in the "
                                  "new mode now?"};
constexpr BiText kRetrying{"%1 每 10 秒重试一次。", "%1 Trying again every 10 s."};
constexpr BiText kOfferCaption{"UPS 已被监控", "The UPS is monitored"};
constexpr BiText kOffer{"本机的监控服务正在监控该 UPS。要在此窗口中查看吗?",
                        "The UPS is being monitored by the service on this computer. Watch it "
                        "here?"};
constexpr BiText kOfferDetail{"%1\n服务器 %2 上的 UPS: %3", "%1\nUPS units on the server %2: %3"};
constexpr BiText kWatch{"在此查看", "Watch it here"};
constexpr BiText kKeepWaiting{"继续等待串口", "Keep waiting for the port"};
constexpr BiText kNotSaved{"无法保存设置: %1", "The setting could not be saved: %1"};

}  // namespace

SourceChoice::SourceChoice(SourceChoiceHooks hooks, std::unique_ptr<SecretStore> secrets,
                           QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)), secrets_(std::move(secrets)) {
  connect(&probe_, &ServerProbe::Finished, this, [this](const ProbeResult& result) {
    // The port may have opened meanwhile: then there is nothing to offer.
    if (waiting_ && result.Result == ProbeResult::Outcome::Units) ShowOffer(result);
  });
}

// offer_ is a QPointer, so this is a no-op once the offer has closed and deleted itself; otherwise
// the open offer goes with this object.
SourceChoice::~SourceChoice() { delete offer_; }

void SourceChoice::OpenDialog() {
  const bool zh = Chinese();
  const SourceSetting current = ReadSourceSetting(hooks_.IniFile, zh);
  SourceDialog dialog(
      current, zh, *secrets_,
      [this](const SourceSetting& next) -> std::optional<QString> {
        QString reason;
        if (SaveSourceSetting(next, hooks_.IniFile, &reason)) return std::nullopt;
        return hooks_.IniFile + QStringLiteral(": ") + reason;
      },
      hooks_.ShowMessage, hooks_.Window);
  // Stops here when the dialog is cancelled or when a saved change needs no restart.
  if (dialog.exec() != QDialog::Accepted || !dialog.NeedsRestart()) return;
  // The password the secret store could not keep travels with the restart request, so the new
  // window can still use it.
  if (hooks_.AskYesNo(kRestartQuestion.Pick(zh).arg(SourceDescription(dialog.Chosen(), zh))))
    emit RestartRequested(dialog.SessionPassword());
}

void SourceChoice::PortWaiting(bool waiting, const QString& reason) {
  waiting_ = waiting;
  reason_ = reason;
  if (!waiting) {
    probe_.Cancel();
    // The offer deletes itself on close, and the QPointer then reads null.
    if (offer_) offer_->close();
    hooks_.ShowPortNotice(QString());
    return;
  }
  hooks_.ShowPortNotice(kRetrying.Pick(Chinese()).arg(reason));
  // looked_ is never reset, so at most one probe is started during this object's life.
  if (looked_) return;
  looked_ = true;
  probe_.Start(QStringLiteral("127.0.0.1"), localPort_);
}

void SourceChoice::ShowOffer(const ProbeResult& result) {
  // Only one offer is shown at a time.
  if (offer_) return;
  const bool zh = Chinese();
  offer_ = new QMessageBox(hooks_.Window);
  offer_->setObjectName(QStringLiteral("SourceOffer"));
  offer_->setAttribute(Qt::WA_DeleteOnClose);
  // Non-modal, so the window stays usable while the port is retried.
  offer_->setWindowModality(Qt::NonModal);
  offer_->setIcon(QMessageBox::Question);
  offer_->setWindowTitle(kOfferCaption.Pick(zh));
  offer_->setText(kOffer.Pick(zh));
  offer_->setInformativeText(
      kOfferDetail.Pick(zh).arg(reason_, ServerAddressText(QStringLiteral("127.0.0.1"), localPort_),
                                result.Units.join(QStringLiteral(", "))));
  QPushButton* watch = offer_->addButton(kWatch.Pick(zh), QMessageBox::AcceptRole);
  watch->setObjectName(QStringLiteral("watchButton"));
  QPushButton* wait = offer_->addButton(kKeepWaiting.Pick(zh), QMessageBox::RejectRole);
  wait->setObjectName(QStringLiteral("waitButton"));
  offer_->setDefaultButton(watch);
  // Only this button acts; Keep waiting has the reject role and just closes the box.
  connect(watch, &QPushButton::clicked, this, [this] { WatchLocalService(); });
  offer_->show();
}

void SourceChoice::WatchLocalService() {
  SourceSetting source = ReadSourceSetting(hooks_.IniFile, Chinese());
  // An account of another server is of no use here.
  if (source.Host != QStringLiteral("127.0.0.1") || source.Port != localPort_) source.User.clear();
  source.Network = true;
  source.Host = QStringLiteral("127.0.0.1");
  source.Port = localPort_;
  RememberServer(source, ServerAddressText(source.Host, source.Port));
  QString reason;
  if (!SaveSourceSetting(source, hooks_.IniFile, &reason)) {
    hooks_.ShowMessage(
        kNotSaved.Pick(Chinese()).arg(hooks_.IniFile + QStringLiteral(": ") + reason));
    return;
  }
  // An empty session password, since no password is typed on this path.
  emit RestartRequested(QString());
}

}  // namespace tesmo
