#pragma once
// The monitor's settings, loaded from UpsIni.ini at start-up and read live by whoever needs
// them (a changed dormancy delay applies to the next status answer).

#include <cstdint>

#include <QString>

namespace tesmo {

struct Settings {
  QString ComName = QStringLiteral("COM1");
  std::int32_t BaudRate = 2400;
  // 0 = through the UPS's display panel, 1 = through a monitoring card.
  std::uint8_t InterfaceSelect = 0;
  bool SelfStartUp = false;
  // true = Chinese, false = English.
  bool Language = false;
  // Last battery self-test time entered in the control dialog (0..999, kept whole).
  std::int32_t SelfTestTime = 5;
  bool bNeedDormancy = false;
  std::int32_t TimeAfterBattMode = 5;  // minutes
  double TimeAfterBattVLow = 5.0;      // minutes
  // Contact lost with a UPS on battery counts down TimeAfterBattVLow (with bNeedDormancy).
  bool bLostOnBattery = true;
  // What an expired countdown asks of the system: "hibernate", "poweroff" or
  // "suspend-then-hibernate".
  QString ShutdownAction = QStringLiteral("hibernate");
  // When that is refused or fails: "poweroff" powers off instead, "none" leaves it there.
  QString ShutdownFallback = QStringLiteral("poweroff");
  // A program with its arguments run when a countdown ends, before the action; the action
  // waits for it at most BeforeSeconds (0: no command is run).
  QString BeforeCommand;
  std::int32_t BeforeSeconds = 0;
  // The tray icon showing the worst protection state, and the desktop notifications of
  // its changes; both on unless the file says otherwise.
  bool TrayIcon = true;
  bool DesktopNotifications = true;
  // A program with its arguments started for every event line; empty: none.
  QString EventCommand;
  // Seconds an event command may run before it is killed.
  std::int32_t EventCommandTimeout = 30;
  // The scheduled battery test: every so many days (0 = never), from this hour on.
  std::int32_t SelfTestEveryDays = 0;
  std::int32_t SelfTestHour = 10;
  // Directory of Record.dat; set at start-up, never saved.
  QString LogDirectory;
};

}  // namespace tesmo
