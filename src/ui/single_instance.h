#pragma once
// One copy per user: the first copy listens on a local socket named after the application
// title and the user; a second copy asks it to raise and restore its window, then exits.

#include <QObject>
#include <QString>

class QLocalServer;

namespace tesmo {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // key: usually the application title ("Tesmo 1000").
  explicit SingleInstance(const QString& key, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this process is the first copy and now owns the name. False when another
  // copy runs: that copy has been asked to come to the front.
  bool Claim();

  QString ServerName() const { return serverName_; }

 signals:
  // Another copy started and asked this one to show itself.
  void RaiseRequested();

 private:
  bool AskRunningCopyToRaise();

  QString serverName_;
  QLocalServer* server_ = nullptr;
};

}  // namespace tesmo
