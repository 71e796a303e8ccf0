#pragma once
// Hibernating or powering off the computer, and learning when it has woken up again.
// Linux: systemd-logind over D-Bus; Windows: SetSystemPowerState. Tests use a fake: nothing
// in the test suite may hibernate the machine.

#include <functional>
#include <memory>
#include <optional>

#include <QString>

namespace tesmo {

enum class HibernateResult {
  Started,  // the system accepted the request
  Refused,  // the system does not allow this user or machine to hibernate
  Failed,   // the request could not be made or the system answered with an error
};

// What an expired countdown asks of the system ([AboutDormancy] Action).
enum class PowerAction { Hibernate, PowerOff, SuspendThenHibernate };

struct HibernateOutcome {
  HibernateResult Result = HibernateResult::Started;
  QString Detail;  // the system's own words, for the event line; empty when Started
  // What was asked; set by whoever reports the outcome, for the text.
  PowerAction Action = PowerAction::Hibernate;
};

// The settings word: "hibernate", "poweroff", "suspend-then-hibernate".
QString PowerActionWord(PowerAction action);
// nullopt for a word that is not one of those.
std::optional<PowerAction> PowerActionFromWord(const QString& word);

class PowerControl {
 public:
  using Completion = std::function<void(const HibernateOutcome&)>;
  virtual ~PowerControl() = default;
  // Asks the system to carry out `action` without blocking the caller; done runs once, on
  // the caller's thread, when the system has accepted or refused. It never runs after the
  // PowerControl is destroyed.
  virtual void Act(PowerAction action, Completion done) = 0;
  // Asks, without acting, whether the system would allow it; done as for Act, with Started
  // meaning "yes". Where the system cannot be asked, the answer is yes and the attempt
  // itself tells.
  // NOLINTNEXTLINE(performance-unnecessary-value-param): overriders keep done for later
  virtual void CanAct(PowerAction action, Completion done) {
    (void)action;
    done({HibernateResult::Started, QString()});
  }
  void Hibernate(Completion done) { Act(PowerAction::Hibernate, std::move(done)); }
  void CanHibernate(Completion done) { CanAct(PowerAction::Hibernate, std::move(done)); }
};

// Told when the computer has woken up from sleep or hibernation, so the link can reopen
// the port and poll at once instead of waiting for its silence rule.
class ResumeListener {
 public:
  virtual ~ResumeListener() = default;
  // The computer is about to sleep or hibernate (logind's PrepareForSleep(true)).
  virtual void GoingToSleep() {}
  virtual void ResumedFromSleep() = 0;
};

// The event-list text for an action (outcome.Action) that did not happen, in the chosen
// language.
QString HibernationNotDoneText(const HibernateOutcome& outcome, bool chinese);

// The platform's power control: logind on the system bus on Linux, the Win32 calls on
// Windows, elsewhere one that always reports failure.
std::unique_ptr<PowerControl> CreateSystemPowerControl(ResumeListener& resume);

}  // namespace tesmo
