#pragma once
// Shared pieces of the dialog tests: the application object, a recording message box and
// the step of the poll cycle that turns a dialog's trigger into a frame on the line.

#include <array>
#include <optional>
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

// The poll cycle's handling of the dialogs' requests on its next tick: the first asked
// request in the cycle's order targets the main UPS (the control request its own target),
// raises its flag and goes out. Flags stay raised until an answer is dispatched.
class PollStep final : public RequestAsker {
 public:
  explicit PollStep(UpsStateStore& store) : store_(store), sender_(store, Line, Trace) {}

  void Ask(RequestKind kind, const RequestPayload& payload) override {
    asked_[Index(kind)] = payload;
  }
  bool Asked(RequestKind kind) const { return asked_[Index(kind)].has_value(); }

  // The frame sent, or empty when nothing was asked.
  std::string Tick() {
    static constexpr RequestKind kOrder[] = {
        RequestKind::QueryRating,    RequestKind::Control,          RequestKind::SetRating,
        RequestKind::SetMachineType, RequestKind::QueryCalibration, RequestKind::SetCalibration,
        RequestKind::SetClock,       RequestKind::QueryClock,
    };
    for (RequestKind kind : kOrder) {
      std::optional<RequestPayload>& asked = asked_[Index(kind)];
      if (!asked) continue;
      if (kind == RequestKind::Control)
        store_.TargetAddress = static_cast<std::uint8_t>(asked->Target);
      else if (!store_.Selector.Text.isEmpty())
        store_.TargetAddress = static_cast<std::uint8_t>(store_.Selector.Address());
      const std::size_t before = Line.Frames.size();
      sender_.Carry(kind, *asked);
      asked.reset();
      store_.Raise(kind);
      sender_.SendPendingRequest();
      return Line.Frames.size() > before ? Line.Frames.back() : std::string();
    }
    return {};
  }

  RecordingSender Line;
  RecordingTrace Trace;

 private:
  UpsStateStore& store_;
  RequestSender sender_;
  std::array<std::optional<RequestPayload>, kRequestKindCount> asked_{};
};

// The INFO of a request frame.
inline std::string InfoOf(const std::string& frame) {
  return frame.size() < 18 ? std::string() : frame.substr(13, frame.size() - 18);
}

}  // namespace tesmo::test
