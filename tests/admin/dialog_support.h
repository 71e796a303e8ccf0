#pragma once
// Shared pieces of the dialog tests: the application object, a recording message box and
// the step of the poll cycle that turns a dialog's trigger into a frame on the line.

#include <string>

#include <QApplication>
#include <QStringList>

#include "admin/admin_ports.h"
#include "protocol/command_set.h"
#include "support/fakes.h"

namespace tesmo::test {

// One QApplication for all widget tests of this executable (never destroyed, so no widget
// outlives it).
inline void EnsureApplication() {
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_admin";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

class RecordingMessages final : public OkMessageBox {
 public:
  void ShowMessage(const QString& text) override { Shown << text; }
  QStringList Shown;
};

// The Yes/No box: records each question and answers it with Answer.
class RecordingQuestions final : public QuestionBox {
 public:
  bool Ask(const QString& question) override {
    Asked << question;
    return Answer;
  }
  QStringList Asked;
  bool Answer = true;
};

// The poll cycle's handling of the dialog triggers on its next tick: the first raised
// trigger in the cycle's order targets the main UPS (the control request its own target),
// raises its flag, goes out, and is reset. Flags stay raised until an answer is dispatched.
class PollStep {
 public:
  explicit PollStep(UpsStateStore& store) : store_(store), sender_(store, Line, Trace) {}

  // The frame sent, or empty when no trigger was raised.
  std::string Tick() {
    struct Trigger {
      std::int32_t UpsStateStore::*Field;
      RequestKind Kind;
    };
    static constexpr Trigger kTriggers[] = {
        {&UpsStateStore::QueryRatingRequested, RequestKind::QueryRating},
        {&UpsStateStore::ControlRequested, RequestKind::Control},
        {&UpsStateStore::SetRatingRequested, RequestKind::SetRating},
        {&UpsStateStore::SetMachineTypeRequested, RequestKind::SetMachineType},
        {&UpsStateStore::QueryCalibrationRequested, RequestKind::QueryCalibration},
        {&UpsStateStore::SetCalibrationRequested, RequestKind::SetCalibration},
        {&UpsStateStore::SetClockRequested, RequestKind::SetClock},
        {&UpsStateStore::QueryClockRequested, RequestKind::QueryClock},
    };
    for (const Trigger& t : kTriggers) {
      if (store_.*t.Field == 0) continue;
      if (t.Kind == RequestKind::Control)
        store_.TargetAddress = static_cast<std::uint8_t>(store_.ControlTarget);
      else if (!store_.Selector.Text.isEmpty())
        store_.TargetAddress = static_cast<std::uint8_t>(store_.Selector.Address());
      const std::size_t before = Line.Frames.size();
      store_.Raise(t.Kind);
      sender_.SendPendingRequest();
      store_.*t.Field = 0;
      return Line.Frames.size() > before ? Line.Frames.back() : std::string();
    }
    return {};
  }

  RecordingSender Line;
  RecordingTrace Trace;

 private:
  UpsStateStore& store_;
  RequestSender sender_;
};

// The INFO of a request frame.
inline std::string InfoOf(const std::string& frame) {
  return frame.size() < 18 ? std::string() : frame.substr(13, frame.size() - 18);
}

}  // namespace tesmo::test
