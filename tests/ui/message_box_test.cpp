/*
 * Tests the question, message and about boxes by letting a ModalDriver answer each box's modal
 * loop as a user would. Each case queues its answers with Then before the call that opens the box,
 * then checks what the call returned and what the driver recorded: each box's title, its message
 * text and how many boxes opened. Every case gets a new driver, so its answer queue and records
 * belong to that case alone. The boxes themselves are often reused across cases, so any state left
 * over from an earlier showing shows up as a failure.
 */
#include <functional>

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>

#include "main_window_support.h"
#include "monitor_fixture.h"
#include "ui/about_dialog.h"
#include "ui/message_dialog.h"
#include "ui/question_dialog.h"

namespace tesmo {
namespace {

using test::ModalDriver;

class MessageBoxes : public ::testing::Test {
 protected:
  // The application must exist before any dialog is built, because these tests construct widgets
  // directly.
  MessageBoxes() { widget_test::EnsureApplication(); }
  // The boxes are built from this settings object, and one test changes its Language after
  // building them and expects the next showing to follow that change.
  Settings settings;
};

TEST_F(MessageBoxes, QuestionAnswersYesOnlyByItsYesButton) {
  QuestionDialog box(settings);
  // Each non-Yes case comes right after a Yes, so a Yes carried over from the previous showing
  // would show up as a wrong answer.
  const struct {
    const char* How;
    ModalDriver::Answer Answer;
    bool Yes;
  } cases[] = {
      {"Yes", ModalDriver::ClickButton("AcceptButton"), true},
      {"No", ModalDriver::ClickButton("RejectButton"), false},
      {"Yes", ModalDriver::ClickButton("AcceptButton"), true},
      // Closed otherwise after a Yes: the caller still sees No.
      {"Esc", ModalDriver::PressEscape(), false},
      {"Yes", ModalDriver::ClickButton("AcceptButton"), true},
      {"close button", ModalDriver::CloseWindow(), false},
      {"Space on the first focus",
       [](QDialog* d) {
         // Space goes to whatever widget has focus first; QuestionPutsNoBeforeYes checks that this
         // is the No button, so the answer is No.
         QMetaObject::invokeMethod(
             d, [d] { QTest::keyClick(d->focusWidget(), Qt::Key_Space); }, Qt::QueuedConnection);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.How);
    // The driver is destroyed at the end of the iteration, which removes its filter, so the count
    // of one box covers this showing only.
    ModalDriver driver;
    driver.Then(c.Answer);
    EXPECT_EQ(box.Ask(QStringLiteral("Exit Program ?")), c.Yes);
    EXPECT_EQ(box.MsgAnswerYes, c.Yes);
    EXPECT_EQ(driver.Boxes.size(), 1u);
  }
}

TEST_F(MessageBoxes, ReturnAnswersWithTheFocusedButton) {
  QuestionDialog box(settings);
  struct Case {
    const char* How;
    int tabs;  // Tab presses before Return: 0 stays on No, 1 moves to Yes, 2 back to No
    Qt::Key key;
    bool yes;
  };
  for (const Case& c : {Case{"Return on No", 0, Qt::Key_Return, false},
                        Case{"Return on Yes", 1, Qt::Key_Return, true},
                        Case{"Enter on Yes", 1, Qt::Key_Enter, true},
                        Case{"Return back on No", 2, Qt::Key_Return, false}}) {
    SCOPED_TRACE(c.How);
    ModalDriver driver;
    QWidget* focused = nullptr;
    // c and focused are captured by reference; this works only because Ask returns after the box
    // closes, within this same iteration.
    driver.Then([&](QDialog* d) {
      QMetaObject::invokeMethod(
          d,
          [&, d] {
            // The box is activated before the key clicks so that they reach its focused button.
            QApplication::setActiveWindow(d);
            for (int i = 0; i < c.tabs; ++i) QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
            focused = d->focusWidget();
            QTest::keyClick(d->focusWidget(), c.key);
            // Return did nothing: close the box so the test does not hang, and fail below.
            if (d->isVisible()) d->done(-1);
          },
          Qt::QueuedConnection);
    });
    // A Yes left over from the question before must not count.
    box.MsgAnswerYes = !c.yes;
    EXPECT_EQ(box.Ask(QStringLiteral("Exit Program ?")), c.yes);
    // focused is read before the key is pressed, so this checks that Return acted on the button
    // that held focus.
    EXPECT_EQ(focused, c.yes ? box.AcceptButton : box.RejectButton);
    // A result of -1 can only come from the answer's done(-1), which runs when the key left the
    // box visible.
    EXPECT_NE(box.result(), -1) << "Return left the box open";
  }
}

TEST_F(MessageBoxes, QuestionPutsNoBeforeYes) {
  QuestionDialog box(settings);
  ModalDriver driver;
  QWidget* first = nullptr;
  QWidget* afterTab = nullptr;
  driver.Then([&](QDialog* d) {
    QMetaObject::invokeMethod(
        d,
        [&, d] {
          QApplication::setActiveWindow(d);
          first = d->focusWidget();
          QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
          afterTab = d->focusWidget();
          d->reject();
        },
        Qt::QueuedConnection);
  });
  box.Ask(QStringLiteral("?"));
  EXPECT_EQ(first, box.RejectButton);
  EXPECT_EQ(afterTab, box.AcceptButton);
  // The dialog's own tab chain, from its start.
  std::vector<QWidget*> chain;
  // The loop walks the dialog's focus chain until it comes back to the dialog, keeping only
  // widgets that take Tab focus; exactly No and then Yes must remain.
  for (QWidget* w = box.nextInFocusChain(); w != &box; w = w->nextInFocusChain())
    if (w->focusPolicy() & Qt::TabFocus) chain.push_back(w);
  EXPECT_EQ(chain, (std::vector<QWidget*>{box.RejectButton, box.AcceptButton}));
}

TEST_F(MessageBoxes, CaptionsFollowTheLanguageAtEachShowing) {
  QuestionDialog question(settings);
  MessageDialog message(settings);
  const struct {
    bool Chinese;
    const char* Warning;
    const char* Yes;
    const char* No;
    const char* Information;
  } cases[] = {
      {true, "警告", "是", "否", "提示"},
      {false, "Warning", "Yes", "No", "Information"},
  };
  for (const auto& c : cases) {
    settings.Language = c.Chinese;
    ModalDriver driver;
    QString yes, no, ok;
    // Answers are used in queue order: this one serves the question box and the next one serves
    // the message box. The captions are read inside each answer, while the box is showing.
    driver.Then([&](QDialog* d) {
      yes = question.AcceptButton->text();
      no = question.RejectButton->text();
      ModalDriver::Click(d, "RejectButton");
    });
    driver.Then([&](QDialog* d) {
      ok = message.AcceptButton->text();
      ModalDriver::Click(d, "AcceptButton");
    });
    question.Ask(QStringLiteral("?"));
    message.ShowMessage(QStringLiteral("This UPS is not connect!"));
    ASSERT_EQ(driver.Boxes.size(), 2u);
    EXPECT_EQ(driver.Boxes[0].Title, QString::fromUtf8(c.Warning));
    EXPECT_EQ(yes, QString::fromUtf8(c.Yes));
    EXPECT_EQ(no, QString::fromUtf8(c.No));
    EXPECT_EQ(driver.Boxes[1].Title, QString::fromUtf8(c.Information));
    EXPECT_EQ(driver.Boxes[1].Text, QStringLiteral("This UPS is not connect!"));
    EXPECT_EQ(ok, QStringLiteral("OK"));
  }
}

// What a box looks like while it shows a text: its size, and whether its label has the
// height its whole text needs at the width it got.
struct Shown {
  QSize Size;
  bool WholeText = false;
};

// WholeText is true when the label is at least as tall as its text needs at the label's current
// width, so no lines are cut off at the bottom.
Shown Look(QDialog* box) {
  const auto* label = box->findChild<QLabel*>(QStringLiteral("MessageLabel"));
  return {box->size(), label->height() >= label->heightForWidth(label->width())};
}

// A box shows each text as a box that never showed another one would: a longer question
// after a short one is not cut, a short one after a long one does not keep its room.
TEST_F(MessageBoxes, EachShowingFitsItsOwnText) {
  const char* texts[] = {
      "Clear the log?",
      "Write the rated parameters to UPS 1? Wrong settings can make the UPS drop the load or "
      "stop protecting it.",
      "Exit Program ?",
      "将额定参数写入1号UPS? 错误的设置可能使UPS断开负载或失去保护。",
      "If you have examined this UPS,please select yes ,or else select No",
  };
  // Shows the box once with the text and closes it.
  const auto showOnce = [](const std::function<void()>& show) {
    // Runs show() under a driver whose single answer records the box's look and then closes the
    // box by its window close button.
    Shown seen;
    ModalDriver driver;
    driver.Then([&](QDialog* d) {
      seen = Look(d);
      ModalDriver::CloseWindow()(d);
    });
    show();
    return seen;
  };
  for (bool question : {true, false}) {
    // These two boxes outlive the inner loop, so every text after the first is shown by a box that
    // last showed a different text.
    QuestionDialog reusedQuestion(settings);
    MessageDialog reusedMessage(settings);
    for (const char* text : texts) {
      SCOPED_TRACE(std::string(question ? "question: " : "message: ") + text);
      const QString t = QString::fromUtf8(text);
      QuestionDialog freshQuestion(settings);
      MessageDialog freshMessage(settings);
      const auto showIn = [&](QuestionDialog& asking, MessageDialog& telling) {
        // void() makes both branches of the conditional void, so either box can be shown from the
        // same expression.
        return showOnce([&] { question ? void(asking.Ask(t)) : telling.ShowMessage(t); });
      };
      const Shown reused = showIn(reusedQuestion, reusedMessage);
      const Shown fresh = showIn(freshQuestion, freshMessage);
      EXPECT_TRUE(fresh.WholeText);
      EXPECT_TRUE(reused.WholeText);
      // The sizes must match the fresh box exactly: a reused box may neither keep the room a
      // longer text needed nor stay too small for a longer one.
      EXPECT_EQ(reused.Size, fresh.Size);
    }
  }
}

TEST(AboutBox, NamesTheProgramAndItsVersion) {
  test::MonitorFixture monitor;
  const struct {
    bool Chinese;
    const char* Title;
    const char* Name;
  } cases[] = {{false, "About", "UPS PC Monitor Software"}, {true, "关于", "UPS PC 监控软件"}};
  for (const auto& c : cases) {
    // The language is switched before each opening, and the box must show the new captions.
    monitor.App->SwitchLanguage(c.Chinese);
    ModalDriver driver;
    QString name, version;
    driver.Then([&](QDialog* d) {
      name = d->findChild<QLabel*>(QStringLiteral("ProgramName"))->text();
      version = d->findChild<QLabel*>(QStringLiteral("VersionLine"))->text();
      ModalDriver::CloseWindow()(d);
    });
    // The checks below need the box to have opened, been answered and closed by the time trigger
    // returns.
    monitor.Ui().AboutAction->trigger();
    ASSERT_EQ(driver.Boxes.size(), 1u);
    EXPECT_EQ(driver.Boxes[0].Title, QString::fromUtf8(c.Title));
    EXPECT_EQ(name, QString::fromUtf8(c.Name));
    EXPECT_EQ(version, QStringLiteral("Version 2.3.0.0"));
  }
  // The box is freed once closed.
  EXPECT_EQ(monitor.Main().findChild<AboutDialog*>(), nullptr);
}

}  // namespace
}  // namespace tesmo
