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

class TFrmComTrack : public QWidget {
  Q_OBJECT
 public:
  TFrmComTrack(CommunicationTrace& trace, const Settings& settings, QWidget* parent = nullptr);

  QPlainTextEdit* Memo1 = nullptr;  // received chunks
  QPlainTextEdit* Memo2 = nullptr;  // sent frames
  QPlainTextEdit* Memo3 = nullptr;  // positions while the status request is pending
  QLineEdit* Edit1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QLineEdit* Edit3 = nullptr;
  QPushButton* BitBtn1 = nullptr;  // trace on / off
  QPushButton* BitBtn2 = nullptr;  // counting on / off
  QPushButton* BitBtn3 = nullptr;  // reset counters
  QLabel* stComStatus = nullptr;
  QLabel* stps1 = nullptr;
  QLabel* stps2 = nullptr;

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
