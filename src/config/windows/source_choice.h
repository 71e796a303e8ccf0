#pragma once
// The desktop program's side of choosing the UPS source: the "UPS source" dialog with the
// restart it may lead to, and, in serial mode, the offer to watch the service on this
// computer when it holds the port.

#include <functional>
#include <memory>

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include "client/server_probe.h"
#include "config/secret_store.h"
#include "config/source_setting.h"

class QWidget;

namespace tesmo {

struct SourceChoiceHooks {
  QWidget* Window = nullptr;  // parent of the dialog and the offer
  QString IniFile;
  std::function<bool()> Chinese;
  std::function<void(const QString&)> ShowMessage;  // the program's OK box
  std::function<bool(const QString&)> AskYesNo;     // the program's question box
  // Why the line is not polled while the port is busy, for the status bar and the
  // protection line; empty when it is polled again.
  std::function<void(const QString&)> ShowPortNotice;
};

class SourceChoice final : public QObject {
  Q_OBJECT
 public:
  // Where the offer looks for the service: its default address on this computer.
  static constexpr quint16 kLocalPort = 3493;

  SourceChoice(SourceChoiceHooks hooks, std::unique_ptr<SecretStore> secrets,
               QObject* parent = nullptr);
  ~SourceChoice() override;

  // Setting > "UPS source": the dialog; when the source changed, the question whether to
  // start the window again in the new mode.
  void OpenDialog();

  // The serial port is held by another program (waiting) and tried again every 10 s; reason
  // says by whom. The first time, the service on this computer is looked for; with units
  // there, the offer to watch it comes up. When the port opened (not waiting) the notice and
  // the offer go.
  void PortWaiting(bool waiting, const QString& reason);

  // The offer while it is shown; nullptr otherwise.
  QMessageBox* Offer() const { return offer_; }
  // Accepting the offer: [Source] becomes the service on this computer, then the restart.
  void WatchLocalService();
  // Tests look for the service elsewhere.
  void SetLocalPort(quint16 port) { localPort_ = port; }

  SecretStore& Secrets() { return *secrets_; }

 signals:
  // Start the window again in the mode just saved; a password the secret store could not
  // keep goes along for the new copy.
  void RestartRequested(const QString& sessionPassword);

 private:
  void ShowOffer(const ProbeResult& result);
  bool Chinese() const { return hooks_.Chinese && hooks_.Chinese(); }

  SourceChoiceHooks hooks_;
  std::unique_ptr<SecretStore> secrets_;
  ServerProbe probe_;
  bool looked_ = false;
  bool waiting_ = false;
  QString reason_;
  quint16 localPort_ = kLocalPort;
  QPointer<QMessageBox> offer_;
};

}  // namespace tesmo
