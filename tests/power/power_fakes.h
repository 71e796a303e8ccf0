/*
 * Test doubles for the ports the dormancy supervisor uses: a notice view, a program window state,
 * a power control, a hibernation report and a hibernation gate. Each keeps what it is given in
 * public fields, which tests set before driving the code and read afterwards. The power control
 * can hold its answers until Complete() is called, and the gate can hold each hibernation until
 * the test runs the stored callback. With these two, tests decide exactly when an asynchronous
 * step finishes.
 */
#pragma once
// Recording fakes of what the dormancy supervisor talks to. The fake power control only
// records: nothing here touches the machine.

#include <functional>
#include <map>
#include <vector>

#include <QStringList>

#include "power/before_action_command.h"
#include "power/dormancy_ports.h"
#include "power/hibernation_gate.h"
#include "power/power_control.h"

namespace tesmo::test {

// Gives the names used in the "show"/"close" log; a window not listed here yields an empty name.
inline QString NoticeName(NoticeWindow w) {
  switch (w) {
    case NoticeWindow::PreAlarm:
      return QStringLiteral("PreAlarmNotice");
    case NoticeWindow::BatteryLow:
      return QStringLiteral("BatteryLowNotice");
    case NoticeWindow::PreAlarmPlain:
      return QStringLiteral("PreAlarmPlainNotice");
    case NoticeWindow::BatteryLowPlain:
      return QStringLiteral("BatteryLowPlainNotice");
    case NoticeWindow::LostOnBattery:
      return QStringLiteral("LostOnBatteryNotice");
    case NoticeWindow::LostOnBatteryPlain:
      return QStringLiteral("LostOnBatteryPlainNotice");
  }
  return QString();
}

// Keeps each window's IsShowing, label texts and UPS address, and logs "show X" / "close X".
class RecordingNotices final : public DormancyNoticeView {
 public:
  // A window never shown or closed counts as not showing; the count check keeps at() from
  // throwing.
  bool IsShowing(NoticeWindow w) const override { return Showing.count(w) != 0 && Showing.at(w); }
  // Logs the call and marks the window showing, so IsShowing follows the calls.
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

  // Empty when no living-time text was ever set for that window.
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
  // Counts and logs the request, then calls the OnAct hook before any answer is given. The answer
  // is the entry in Answers for that action, else Next. When Deferred, it is captured now and
  // delivered later by Complete. When not deferred, done runs before Act returns.
  void Act(PowerAction action, Completion done) override {
    ++Requests;
    Actions.push_back(action);
    if (OnAct) OnAct(action);
    HibernateOutcome answer = Next;
    if (auto it = Answers.find(action); it != Answers.end()) answer = it->second;
    if (Deferred) {
      Waiting.push_back(
          [done = std::move(done), answer](const HibernateOutcome&) { done(answer); });
    } else {
      done(answer);
    }
  }
  // Always answers at once, with CanAnswer.
  void CanAct(PowerAction action, Completion done) override {
    ++Questions;
    Asked.push_back(action);
    done(CanAnswer);
  }
  // Each queued wrapper ignores the outcome passed to it and delivers the answer captured when Act
  // ran, so a change to Next after Act has no effect. The queue is moved out first: completions
  // that call Act again add to a fresh queue instead of the one being walked, and wait for the
  // next Complete.
  void Complete() {
    auto waiting = std::move(Waiting);
    Waiting.clear();
    for (auto& done : waiting) done(Next);
  }

  int Requests = 0;
  int Questions = 0;
  std::vector<PowerAction> Actions;        // every Act, in order
  std::vector<PowerAction> Asked;          // every CanAct, in order
  std::function<void(PowerAction)> OnAct;  // called as each Act arrives
  // The answer for one action; Next for the others.
  std::map<PowerAction, HibernateOutcome> Answers;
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
  void HibernationRequested(int address, const QDateTime& when, PowerAction action) override {
    // Stored with a Started result and the requested action, so one Entry type serves every list.
    Requested.push_back({address, when, {HibernateResult::Started, QString(), action}});
  }
  void FallbackPowerOff(int address, const QDateTime& when,
                        const HibernateOutcome& outcome) override {
    Fallbacks.push_back({address, when, outcome});
  }
  // "ended <address> <reason index> <why index>"
  void CountdownEnded(int address, CountdownReason reason, CountdownEnd why,
                      const QDateTime&) override {
    // For example, address 2 with reason index 1 and end index 0 logs "ended 2 1 0".
    Ended << QStringLiteral("ended %1 %2 %3")
                 .arg(address)
                 .arg(static_cast<int>(reason))
                 .arg(static_cast<int>(why));
  }
  void BeforeCommandEnded(int address, const QDateTime&, PowerAction action,
                          const BeforeCommandOutcome& outcome) override {
    BeforeCommands.push_back({address, action, outcome});
  }
  struct BeforeEntry {
    int Address;
    PowerAction Action;
    BeforeCommandOutcome Outcome;
  };
  std::vector<Entry> Entries;
  std::vector<BeforeEntry> BeforeCommands;
  std::vector<Entry> Requested;
  std::vector<Entry> Fallbacks;
  QStringList Ended;
};

// Holds every hibernation until the test lets it go, or lets it go at once with Immediate.
class FakeGate final : public HibernationGate {
 public:
  // Every address is recorded. With Immediate set, proceed runs before this returns; otherwise it
  // is stored in Held, and the hibernation continues only when the test calls it.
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
