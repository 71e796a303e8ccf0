#pragma once
// Helpers for the main-window tests: answering the program's modal boxes as a user would,
// and a pseudo-terminal that a port can really open.

#include <pty.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <ostream>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "support/fakes.h"

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace tesmo::test {

// Watches every modal dialog that opens and, once its nested loop runs, hands it to the
// next queued answer. Answers must not block: they post their clicks, so the next box can
// open inside the click and be answered in turn. A box nobody expected is rejected and
// recorded, and so is a box still open long after its answer (an answer that did not close
// it, a box waiting for one that never comes), so a test fails instead of hanging.
class ModalDriver final : public QObject {
 public:
  using Answer = std::function<void(QDialog*)>;

  struct Seen {
    QString Name;   // object name of the dialog
    QString Title;  // window caption at the moment it opened
    QString Text;   // its message label (MessageLabel), when it has one
  };

  ModalDriver() {
    // Closing the last visible window must not end the loops the boxes run in.
    QApplication::setQuitOnLastWindowClosed(false);
    qApp->installEventFilter(this);
  }
  ~ModalDriver() override { qApp->removeEventFilter(this); }

  void Then(Answer answer) { answers_.push_back(std::move(answer)); }

  std::vector<Seen> Boxes;
  int Unexpected = 0;
  int LeftOpen = 0;  // boxes closed by the driver because nothing else closed them

  // Longer than any WaitFor an answer may run while its box is open.
  static constexpr int kLeftOpenMs = 30000;

  // Posts a mouse click on the named button of the box.
  static void Click(QDialog* box, const char* buttonName) {
    auto* button = box->findChild<QAbstractButton*>(QString::fromLatin1(buttonName));
    if (!button) {
      box->reject();
      return;
    }
    QMetaObject::invokeMethod(
        button, [button] { QTest::mouseClick(button, Qt::LeftButton); }, Qt::QueuedConnection);
  }
  static Answer ClickButton(const char* buttonName) {
    return [buttonName](QDialog* box) { Click(box, buttonName); };
  }
  static Answer PressEscape() {
    return [](QDialog* box) {
      QMetaObject::invokeMethod(
          box, [box] { QTest::keyClick(box, Qt::Key_Escape); }, Qt::QueuedConnection);
    };
  }
  // Closes the box by its window's close button.
  static Answer CloseWindow() {
    return [](QDialog* box) {
      QMetaObject::invokeMethod(
          box, [box] { box->close(); }, Qt::QueuedConnection);
    };
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    auto* box = qobject_cast<QDialog*>(watched);
    if (!box || !box->isWindow() || box->windowModality() == Qt::NonModal) return false;
    QPointer<QDialog> guarded(box);
    // The same box may be shown again later; only this showing may be closed as left open.
    const int showing = ++showings_;
    box->setProperty(kShowingProperty, showing);
    QTimer::singleShot(kLeftOpenMs, this, [this, guarded, showing] {
      if (!guarded || !guarded->isVisible() ||
          guarded->property(kShowingProperty).toInt() != showing)
        return;
      ADD_FAILURE() << "modal box " << guarded->objectName().toStdString() << " was still open "
                    << kLeftOpenMs << " ms after it opened";
      ++LeftOpen;
      guarded->reject();
    });
    // Runs inside the box's own loop, after exec() has started it and the box has set its
    // texts for this showing.
    QTimer::singleShot(0, this, [this, guarded] {
      if (!guarded || !guarded->isVisible()) return;
      const auto* label = guarded->findChild<QLabel*>(QStringLiteral("MessageLabel"));
      Boxes.push_back(
          {guarded->objectName(), guarded->windowTitle(), label ? label->text() : QString()});
      if (answers_.empty()) {
        ++Unexpected;
        guarded->reject();
        return;
      }
      Answer next = std::move(answers_.front());
      answers_.pop_front();
      next(guarded.data());
    });
    return false;
  }

 private:
  static constexpr const char* kShowingProperty = "tesmoModalDriverShowing";
  std::deque<Answer> answers_;
  int showings_ = 0;
};

// A pseudo-terminal: the program opens Path as its serial port.
class PtyPort {
 public:
  PtyPort() {
    char path[256] = {};
    if (::openpty(&master_, &slave_, path, nullptr, nullptr) == 0)
      Path = QString::fromLocal8Bit(path);
  }
  ~PtyPort() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;

  QString Path;

 private:
  int master_ = -1;
  int slave_ = -1;
};

// Settings text for a monitor whose port is the given device.
inline QString IniWithPort(const QString& port, const QString& extra = {}) {
  return QStringLiteral("[COM]\nComName=") + port + QStringLiteral("\nBaudRate=115200\n") + extra;
}

// Waits (processing events) until done() holds; false after the safety timeout.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
  return QTest::qWaitFor(done, timeoutMs);
}

}  // namespace tesmo::test
