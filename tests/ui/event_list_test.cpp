// The event list of the main window: lost contact and alarms stand out by colour, in both
// languages and after a switch; the list can be dragged taller.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QSplitter>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "events/event_texts.h"
#include "monitor_fixture.h"
#include "ui/event_line_tones.h"

namespace tesmo {
namespace {

TEST(EventListTones, EachLineIsJudgedByItsText) {
  const QString prefix = QStringLiteral("2024-03-05 12:00:00   UPS 1   ");
  const struct {
    const char* text;
    EventTone tone;
  } cases[] = {
      {"Communication is Lost", EventTone::ContactLost},
      {"通讯中断", EventTone::ContactLost},
      {"Communication is established", EventTone::ContactBack},
      {"Battery under voltage pre-warning", EventTone::AlarmRaised},
      {"电池电压预告警", EventTone::AlarmRaised},
      {"Mains frequency abnormal(Demo)", EventTone::AlarmRaised},
      {"Battery under voltage pre-warning warning has been cleared", EventTone::AlarmCleared},
      {"电池电压预告警告警已清除(Demo)", EventTone::AlarmCleared},
      {"Cannot write the record file /r/Record.dat: Permission denied", EventTone::Failure},
      {"Mains Status", EventTone::Plain},
      {"Battery Status(Demo)", EventTone::Plain},
      // Alarm words in another part of a line do not make it an alarm line.
      {"Mains Status Battery fault", EventTone::Plain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EventToneOf(prefix + QString::fromUtf8(c.text)), c.tone);
  }
  // Light and dark backgrounds get their own ink, and no tone shares it with another.
  for (bool dark : {false, true}) {
    EXPECT_NE(EventToneColour(EventTone::ContactLost, dark),
              EventToneColour(EventTone::AlarmRaised, dark));
    EXPECT_NE(EventToneColour(EventTone::AlarmRaised, dark),
              EventToneColour(EventTone::AlarmCleared, dark));
    EXPECT_FALSE(EventToneColour(EventTone::Plain, dark).isValid());
  }
  EXPECT_GT(EventToneColour(EventTone::ContactLost, true).lightness(),
            EventToneColour(EventTone::ContactLost, false).lightness());
}

// The ink of each line of the event list, as the list draws it (invalid: the list's own).
QList<QColor> LineInks(QPlainTextEdit* list) {
  QList<QColor> inks;
  for (QTextBlock b = list->document()->firstBlock(); b.isValid(); b = b.next()) {
    QColor ink;
    for (const QTextLayout::FormatRange& range : b.layout()->formats())
      if (range.start == 0 && range.length == b.length() - 1)
        ink = range.format.foreground().color();
    inks << ink;
  }
  return inks;
}

TEST(EventListTones, LostContactAndAlarmsAreColouredThroughALanguageSwitch) {
  test::MonitorFixture monitor;
  monitor.SelectMain(1);
  monitor.Status(1, 3);                                     // contact, mains
  monitor.Status(1, 3, 0x0048, 0x6028, {0, 0x0100, 0, 0});  // an alarm
  monitor.Status(1, 3);                                     // cleared
  monitor.Status(1, 11);                                    // contact lost
  QPlainTextEdit* list = monitor.Ui().EventList;
  const QColor lost = EventToneColour(EventTone::ContactLost, false);
  const QColor alarm = EventToneColour(EventTone::AlarmRaised, false);
  const QColor good = EventToneColour(EventTone::AlarmCleared, false);
  const QList<QColor> expected = {good, QColor(), alarm, good, lost};
  for (bool chinese : {false, true, false}) {
    SCOPED_TRACE(chinese);
    monitor.App->SwitchLanguage(chinese);
    ASSERT_EQ(list->document()->blockCount(), 5) << list->toPlainText().toStdString();
    EXPECT_EQ(LineInks(list), expected) << list->toPlainText().toStdString();
  }
}

TEST(EventList, CanBeDraggedTaller) {
  test::MonitorFixture monitor;
  MainWindow& main = monitor.Main();
  main.resize(885, 642);
  main.grab();  // lays the window out at that size
  QSplitter* splitter = monitor.Ui().PageSplitter;
  QPlainTextEdit* list = monitor.Ui().EventList;
  const int before = list->height();
  ASSERT_GT(before, 50);

  // The user drags the handle above the list 200 pixels up.
  QSplitterHandle* handle = splitter->handle(1);
  const QPoint grip = handle->rect().center();
  QTest::mousePress(handle, Qt::LeftButton, {}, grip);
  QTest::mouseMove(handle, grip - QPoint(0, 100));
  QTest::mouseMove(handle, grip - QPoint(0, 200));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(0, 200));
  main.grab();
  EXPECT_GE(list->height(), before + 150);
  EXPECT_GE(splitter->sizes().at(1), before + 150);
}

}  // namespace
}  // namespace tesmo
