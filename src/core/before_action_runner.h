#pragma once
// Runs the command before the shutdown action as a child process, never waiting on it: the
// event loop goes on polling the line while it runs. Refused while the settings file can be
// written by anyone but its owner, as the event commands are.

#include <QByteArray>
#include <QObject>
#include <QString>

#include "power/before_action_command.h"

class QProcess;

namespace tesmo {

class BeforeActionRunner final : public QObject, public BeforeActionCommand {
  Q_OBJECT
 public:
  explicit BeforeActionRunner(QString settingsPath, QObject* parent = nullptr);
  ~BeforeActionRunner() override;

  void Start(const QString& commandLine, Ended ended) override;
  bool Running() const override { return process_ != nullptr; }
  QString Program() const override;
  void Kill() override;

 private:
  void Finish(const BeforeCommandOutcome& outcome);

  QString settingsPath_;
  QProcess* process_ = nullptr;
  QByteArray errors_;
  Ended ended_;
};

}  // namespace tesmo
