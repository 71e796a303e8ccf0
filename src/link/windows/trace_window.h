#pragma once
// The communication trace window: a service view of the traffic on the line, in the
// language of the rest of the program.

#include <QWidget>

#include "config/settings.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tesmo {

class CommunicationTrace;

// Where a window whose frame is this large goes: centred over `over`, then shrunk and moved
// as far as needed to lie within `room`.
QRect PlaceWithin(const QRect& over, const QSize& frame, const QRect& room);

class TraceWindow : public QWidget {
  Q_OBJECT
 public:
  TraceWindow(CommunicationTrace& trace, const Settings& settings, QWidget* parent = nullptr);

  QPlainTextEdit* receivedText = nullptr;   // received chunks
  QPlainTextEdit* sentText = nullptr;       // sent frames
  QPlainTextEdit* positionsText = nullptr;  // positions while the status request is pending
  QLineEdit* sentCount = nullptr;
  QLineEdit* receivedCount = nullptr;
  QLineEdit* validCount = nullptr;
  QPushButton* traceButton = nullptr;  // trace on / off
  QPushButton* countButton = nullptr;  // counting on / off
  QPushButton* resetButton = nullptr;  // reset counters
  QLabel* outcomeLabel = nullptr;
  QLabel* startPositionLabel = nullptr;
  QLabel* endPositionLabel = nullptr;

  // Copies the trace into the controls.
  void Render();
  // Writes every text in the language the settings choose now.
  void ApplyLanguage();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  CommunicationTrace& trace_;
  const Settings& settings_;
  QGroupBox* counters_ = nullptr;
  QLabel* counterCaptions_[3] = {};
  QLabel* statusCaption_ = nullptr;
  QLabel* positionsCaption_ = nullptr;
};

}  // namespace tesmo
