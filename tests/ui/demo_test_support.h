#pragma once
// Demo lines for the demo tests, and a catcher that answers the program's OK boxes.

#include <array>
#include <ostream>
#include <string>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include "codec/frame_codec.h"
#include "support/frames.h"
#include "ui/message_dialog.h"

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace tesmo::test {

// Indices of the measurements of a demo status line (the record's memory order).
enum DemoValue {
  kDemoInputVoltage = 0,
  kDemoInputFrequency = 3,
  kDemoOutputVoltage = 4,
  kDemoLoadPercent = 6,
  kDemoTemperature = 18,
  kDemoBatteryCapacity = 19,
};

// A demo status line as a frame without its carriage return: the words, then 22 values.
inline QString DemoStatusLine(int address, int runState, std::array<int, 4> alarms = {},
                              std::array<int, 22> values = {}, int switch1 = 0x005C,
                              int switch2 = 0x6058) {
  std::string info = FormatHex2(runState) + "0000" + FormatHex4(switch1) + FormatHex4(switch2);
  for (int a : alarms) info += FormatHex4(a);
  for (int v : values) info += FormatHex4(v);
  std::string frame = AnswerFrame(address, info);
  frame.pop_back();
  return QString::fromLatin1(frame.c_str());
}

// A parallel-information line: bypass voltage and frequency (tenths), total apparent and
// active power (thousandths), units working, units on inverter, master unit.
inline QString DemoParallelLine(int bypassV, int bypassF, int appPower, int actPower, int working,
                                int onInverter, int master) {
  const std::string info = FormatHex4(bypassV) + FormatHex4(bypassF) + FormatHex4(appPower) +
                           FormatHex4(actPower) + FormatHex2(working) + FormatHex2(onInverter) +
                           FormatHex2(master);
  std::string frame = AnswerFrame(master, info);
  frame.pop_back();
  return QString::fromLatin1(frame.c_str());
}

inline void WriteDemoFile(const QString& path, const QStringList& lines) {
  QFile file(path);
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toLatin1());
}

// While it lives, every OK box the program opens is read and closed with its button.
class MessageCatcher {
 public:
  MessageCatcher() {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<MessageDialog*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      Texts << box->MessageLabel->text();
      box->AcceptButton->click();
    });
    timer_.start();
  }
  QStringList Texts;

 private:
  QTimer timer_;
};

}  // namespace tesmo::test
