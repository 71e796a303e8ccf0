/*
 * Turns a space-separated status value into flags by matching each word exactly against a table of
 * member pointers. Unmatched words go to Other in their order, and a repeated known word just sets
 * its flag again.
 */
#include "client/status_words.h"

namespace tesmo {

StatusWords StatusWords::Parse(QStringView status) {
  StatusWords s;
  struct Word {
    QStringView Name;
    bool StatusWords::*Flag;
  };
  static const Word kWords[] = {
      {u"OL", &StatusWords::Online},           {u"OB", &StatusWords::OnBattery},
      {u"LB", &StatusWords::LowBattery},       {u"HB", &StatusWords::HighBattery},
      {u"RB", &StatusWords::ReplaceBattery},   {u"CHRG", &StatusWords::Charging},
      {u"DISCHRG", &StatusWords::Discharging}, {u"BYPASS", &StatusWords::Bypass},
      {u"CAL", &StatusWords::Calibrating},     {u"OFF", &StatusWords::Off},
      {u"OVER", &StatusWords::Overload},       {u"TRIM", &StatusWords::Trim},
      {u"BOOST", &StatusWords::Boost},         {u"FSD", &StatusWords::ForcedShutdown},
  };
  // Matching is case-sensitive. "OL CHRG ALARM" sets Online and Charging and leaves Other as
  // ["ALARM"].
  for (const QStringView word : status.split(u' ', Qt::SkipEmptyParts)) {
    bool known = false;
    for (const Word& w : kWords) {
      if (word == w.Name) {
        s.*(w.Flag) = true;
        known = true;
      }
    }
    if (!known) s.Other.append(word.toString());
  }
  return s;
}

}  // namespace tesmo
