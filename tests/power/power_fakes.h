#pragma once
// Recording fakes of what the dormancy supervisor talks to. The fake power control only
// records: nothing here touches the machine.

#include <functional>
#include <map>
#include <vector>

#include <QStringList>

#include "power/dormancy_ports.h"
#include "power/hibernation_gate.h"
#include "power/power_control.h"

namespace tesmo::test {

inline QString NoticeName(NoticeWindow w) {
  switch (w) {
    case NoticeWindow::FrmDormancy:
      return QStringLiteral("FrmDormancy");
    case NoticeWindow::FrmDormancy2:
      return QStringLiteral("FrmDormancy2");
    case NoticeWindow::Form1:
      return QStringLiteral("Form1");
    case NoticeWindow::Form2:
      return QStringLiteral("Form2");
    case NoticeWindow::FrmDormancy3:
      return QStringLiteral("FrmDormancy3");
    case NoticeWindow::Form3:
      return QStringLiteral("Form3");
  }
  return QString();
}

// Keeps each window's IsShowing, label texts and UPS address, and logs "show X" / "close X".
class RecordingNotices final : public DormancyNoticeView {
 public:
  bool IsShowing(NoticeWindow w) const override { return Showing.count(w) != 0 && Showing.at(w); }
  void ShowNotice(NoticeWindow w) override {
    Calls << QStringLiteral("show ") + NoticeName(w);
    Showing[w] = true;
  }
  void CloseNotice(NoticeWindow w) override {
    Calls << QStringLiteral("close ") + NoticeName(w);
    Showing[w] = false;
  }
  void SetUpsIdText(NoticeWindow w, const QString& t) override { UpsId[w] = t; }
  void SetLivingTimeText(NoticeWindow w, const QString& t) override { LivingTime[w] = t; }
  void SetUpsAddress(NoticeWindow w, int address) override { Address[w] = address; }
  void SetNotHibernatingText(const QString& text) override { NotHibernating = text; }

  QString Living(NoticeWindow w) const {
    return LivingTime.count(w) ? LivingTime.at(w) : QString();
  }
  QString Ups(NoticeWindow w) const { return UpsId.count(w) ? UpsId.at(w) : QString(); }

  std::map<NoticeWindow, bool> Showing;
  std::map<NoticeWindow, QString> UpsId;
  std::map<NoticeWindow, QString> LivingTime;
  std::map<NoticeWindow, int> Address;
  QString NotHibernating;
  QStringList Calls;
};

class FakeProgram final : public ProgramWindowState {
 public:
  bool IsProgramMinimised() const override { return Minimised; }
  bool Minimised = false;
};

// Answers every request with Next, at once or, with Deferred, when Complete() is called.
class FakePowerControl final : public PowerControl {
 public:
  void Hibernate(Completion done) override {
    ++Requests;
    if (Deferred) {
      Waiting.push_back(std::move(done));
    } else {
      done(Next);
    }
  }
  void CanHibernate(Completion done) override {
    ++Questions;
    done(CanAnswer);
  }
  void Complete() {
    auto waiting = std::move(Waiting);
    Waiting.clear();
    for (auto& done : waiting) done(Next);
  }

  int Requests = 0;
  int Questions = 0;
  HibernateOutcome Next;
  HibernateOutcome CanAnswer;  // yes
  bool Deferred = false;
  std::vector<Completion> Waiting;
};

class RecordingReport final : public HibernationReport {
 public:
  struct Entry {
    int Address;
    QDateTime When;
    HibernateOutcome Outcome;
  };
  void HibernationNotDone(int address, const QDateTime& when,
                          const HibernateOutcome& outcome) override {
    Entries.push_back({address, when, outcome});
  }
  void HibernationRequested(int address, const QDateTime& when) override {
    Requested.push_back({address, when, {}});
  }
  // "ended <address> <reason index> <why index>"
  void CountdownEnded(int address, CountdownReason reason, CountdownEnd why,
                      const QDateTime&) override {
    Ended << QStringLiteral("ended %1 %2 %3")
                 .arg(address)
                 .arg(static_cast<int>(reason))
                 .arg(static_cast<int>(why));
  }
  std::vector<Entry> Entries;
  std::vector<Entry> Requested;
  QStringList Ended;
};

// Holds every hibernation until the test lets it go, or lets it go at once with Immediate.
class FakeGate final : public HibernationGate {
 public:
  void BeforeHibernate(int address, std::function<void()> proceed) override {
    Addresses.push_back(address);
    if (Immediate) {
      proceed();
      return;
    }
    Held.push_back(std::move(proceed));
  }
  std::vector<int> Addresses;
  std::vector<std::function<void()>> Held;
  bool Immediate = false;
};

}  // namespace tesmo::test
