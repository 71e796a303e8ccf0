// The rated parameters dialog against tesmo-sim's unit: the rating it answers, shown, saved
// unchanged and written back, is the same 28 characters.

#ifdef TESMO_WITH_SIM

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "admin/windows/radio_group.h"
#include "admin/windows/rated_parameters_dialog.h"
#include "dialog_support.h"
#include "protocol/response_dispatch.h"
#include "sim/sim_engine.h"

namespace tesmo {
namespace {

// Reads unit 1's rating from the simulator into the dialog, saves it unchanged in modify mode, and
// checks that both the SetRating request and the unit's rating afterwards equal the string read at
// the start.
TEST(RatedDialogAgainstSim, ARatingReadFromTheSimulatorIsWrittenBackUnchanged) {
  test::EnsureApplication();
  test::FakeClock clock;
  sim::ManualClock simClock;
  auto scenario = sim::LoadScenarioFile(TESMO_SOURCE_DIR "/data/sim/two-units.scenario");
  ASSERT_TRUE(scenario.Value) << scenario.Error;
  sim::SimEngine engine(std::move(*scenario.Value), simClock);
  // Taken before any exchange, this is the reference for both the outgoing request and the unit's
  // rating after the write.
  const std::string simRating = engine.Unit(1)->Rating.Info();

  UpsStateStore store;
  // Selector text "1" matches the unit read through engine.Unit(1).
  store.Selector.Text = QStringLiteral("1");
  Settings settings;
  AdminDialogState state;
  test::RecordingMessages messages;
  test::RecordingQuestions questions;
  test::PollStep poll(store);
  test::RecordingTrace trace;
  test::RecordingPorts ports;
  StatusDecoder status{store, clock, trace, ports, ports, ports};
  ResponseDispatcher dispatcher{store, status, ports, ports, trace};
  // One request to the simulator and its answer back through validation and dispatch.
  auto exchange = [&](const std::string& request) {
    const sim::Exchange ex = engine.HandleRequest(request);
    // Each request must draw exactly one frame from the simulator; otherwise the engine's note is
    // printed.
    ASSERT_EQ(ex.Outputs.size(), 1u) << ex.Note;
    dispatcher.HandleResponseFrame(ex.Outputs[0].Bytes);
  };

  RatedParametersDialog dialog(store, poll, settings, messages, questions, state);
  dialog.show();
  // The test waits for the dialog's QueryRating request before ticking, so the first Tick yields
  // that query.
  ASSERT_TRUE(QTest::qWaitFor([&] { return poll.Asked(RequestKind::QueryRating); }));
  exchange(poll.Tick());
  ASSERT_EQ(store.ResponseMarks[4], kRaised);
  // Called only once the dispatched answer has raised the mark checked above.
  dialog.ShowRatedParameters();

  QRadioButton* modify = dialog.queryOrModifyGroup->Item(1);
  QTest::mouseClick(modify, Qt::LeftButton, {}, QPoint(6, modify->height() / 2));
  QTest::mouseClick(dialog.saveButton, Qt::LeftButton);
  // An empty message list means the unchanged form passed the save checks; any shown texts are
  // joined with | in the failure output.
  ASSERT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join(QLatin1Char('|')).toStdString();

  // The save queued a SetRating request, so the next tick returns its frame, whose info must equal
  // the string the simulator answered.
  const std::string setRating = poll.Tick();
  EXPECT_EQ(test::InfoOf(setRating), simRating);
  exchange(setRating);
  // Dispatching the simulator's answer clears the pending SetRating, and the unit's rating is
  // still the original.
  EXPECT_FALSE(store.IsPending(RequestKind::SetRating));
  EXPECT_EQ(engine.Unit(1)->Rating.Info(), simRating);
}

}  // namespace
}  // namespace tesmo

#endif  // TESMO_WITH_SIM
