#pragma once
// What the dormancy supervisor needs of the screen: the countdown notices and whether the
// program is minimised. Implemented by the notice windows and the main window, and by
// recording fakes in the tests.

#include <QDateTime>
#include <QString>

namespace tesmo {

struct HibernateOutcome;
struct BeforeCommandOutcome;
enum class PowerAction;

enum class NoticeWindow {
  PreAlarm,            // pre-alarm, with buttons
  BatteryLow,          // battery low, with buttons
  PreAlarmPlain,       // pre-alarm, plain (shown while the program is minimised)
  BatteryLowPlain,     // battery low, plain
  LostOnBattery,       // contact lost while on battery, with buttons
  LostOnBatteryPlain,  // contact lost while on battery, plain
};
inline constexpr int kNoticeWindowCount = 6;

class DormancyNoticeView {
 public:
  virtual ~DormancyNoticeView() = default;
  // The window's own notion of being on screen: true from its showing until its closing,
  // also while the system hides it with a minimised owner.
  virtual bool IsShowing(NoticeWindow window) const = 0;
  virtual void ShowNotice(NoticeWindow window) = 0;
  virtual void CloseNotice(NoticeWindow window) = 0;
  // UnitLabel ("UPS 2") and MinutesLeft (remaining minutes).
  virtual void SetUpsIdText(NoticeWindow window, const QString& text) = 0;
  virtual void SetLivingTimeText(NoticeWindow window, const QString& text) = 0;
  // The UPS the notice speaks of, set together with UnitLabel; a notice whose warning
  // sentence names the UPS (contact lost on battery) puts it there.
  virtual void SetUpsAddress(NoticeWindow window, int address) = 0;
  // The computer will not hibernate (it cannot, or the last attempt failed): every notice
  // says `text` in place of its warning that it will. An empty text brings the warnings back.
  virtual void SetNotHibernatingText(const QString& text) = 0;
};

class ProgramWindowState {
 public:
  virtual ~ProgramWindowState() = default;
  // The main window is minimised (iconic).
  virtual bool IsProgramMinimised() const = 0;
};

// The countdowns that end in hibernating the computer, as told to whoever warns the user.
enum class CountdownReason { PreAlarm, BatteryLow, LostOnBattery };

// Why a countdown ended without hibernating.
enum class CountdownEnd {
  LeftBattery,    // the UPS left battery (mains back, or a run state that is not battery)
  ContactBack,    // the UPS lost on battery answers again
  UserCancelled,  // "Cancel dormancy"
  SwitchedOff,    // the rule was switched off
  Sleep,          // the computer is going to sleep
};

// What the protection did, for the event list (and the service's output).
class HibernationReport {
 public:
  virtual ~HibernationReport() = default;
  // A countdown expired but the computer did not hibernate; the user must learn that the
  // protection did not work. The implementer adds an event-list line for the UPS whose
  // countdown expired, with HibernationNotDoneText as its text.
  virtual void HibernationNotDone(int address, const QDateTime& when,
                                  const HibernateOutcome& outcome) = 0;
  // The shutdown action is being asked of the system, for UPS `address`.
  virtual void HibernationRequested(int address, const QDateTime& when, PowerAction action) = 0;
  // The action was refused or failed (outcome, already told by HibernationNotDone) and the
  // computer is being powered off instead. The user must learn it before it happens.
  virtual void FallbackPowerOff(int address, const QDateTime& when,
                                const HibernateOutcome& outcome) = 0;
  virtual void CountdownEnded(int address, CountdownReason reason, CountdownEnd why,
                              const QDateTime& when) = 0;
  // The command before the action ended (or was killed at its time limit, or did not run);
  // the action follows unless the countdown was called off meanwhile.
  virtual void BeforeCommandEnded(int address, const QDateTime& when, PowerAction action,
                                  const BeforeCommandOutcome& outcome) = 0;
};

}  // namespace tesmo
