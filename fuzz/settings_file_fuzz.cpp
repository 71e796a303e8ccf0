// Loads arbitrary bytes as UpsIni.ini and checks what must hold for any file:
//   - a file that is not text is refused and left exactly as it was;
//   - every value loaded lies in its key's range (defaults replace the rest);
//   - loading only adds the missing keys: every line the file had is still there, in order;
//   - a second load writes nothing and reads the same;
//   - what the writers save is read back as saved, with nothing replaced.
// Set TMPDIR to a memory file system (/dev/shm): every run writes the file a few times.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include "config/ini_document.h"
#include "config/settings_file.h"

namespace {

using namespace tesmo;

void Require(bool condition) {
  if (!condition) std::abort();
}

QByteArray Contents(const QString& path) {
  QFile f(path);
  Require(f.open(QIODevice::ReadOnly));
  return f.readAll();
}

// The lines of a file without their line ends and byte order mark (which stays in front of
// whatever line comes first).
QList<QByteArray> Lines(QByteArray bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  QList<QByteArray> lines = bytes.split('\n');
  if (bytes.endsWith('\n')) lines.removeLast();
  // Trailing CRs are line end, whichever way a last line without one got its own.
  for (QByteArray& line : lines)
    while (line.endsWith('\r')) line.chop(1);
  return lines;
}

bool IsSubsequence(const QList<QByteArray>& part, const QList<QByteArray>& whole) {
  qsizetype at = 0;
  for (const QByteArray& line : part) {
    while (at < whole.size() && whole[at] != line) ++at;
    if (at == whole.size()) return false;
    ++at;
  }
  return true;
}

bool InRange(const Settings& s) {
  return s.BaudRate >= 1 && s.InterfaceSelect <= 1 && s.SelfTestTime >= 0 &&
         s.SelfTestTime <= 999 && s.TimeAfterBattMode >= 0 && s.TimeAfterBattMode <= 100 &&
         s.TimeAfterBattVLow >= 0 && s.TimeAfterBattVLow <= 30 && s.EventCommandTimeout >= 1 &&
         s.EventCommandTimeout <= 3600 && s.SelfTestEveryDays >= 0 && s.SelfTestEveryDays <= 365 &&
         s.SelfTestHour >= 0 && s.SelfTestHour <= 23 && s.BeforeSeconds >= 0 &&
         s.BeforeSeconds <= 600;
}

bool Same(const Settings& a, const Settings& b) {
  return a.ComName == b.ComName && a.BaudRate == b.BaudRate &&
         a.InterfaceSelect == b.InterfaceSelect && a.SelfStartUp == b.SelfStartUp &&
         a.Language == b.Language && a.SelfTestTime == b.SelfTestTime &&
         a.bNeedDormancy == b.bNeedDormancy && a.TimeAfterBattMode == b.TimeAfterBattMode &&
         a.TimeAfterBattVLow == b.TimeAfterBattVLow && a.EventCommand == b.EventCommand &&
         a.EventCommandTimeout == b.EventCommandTimeout && a.BeforeCommand == b.BeforeCommand &&
         a.BeforeSeconds == b.BeforeSeconds && a.SelfTestEveryDays == b.SelfTestEveryDays &&
         a.SelfTestHour == b.SelfTestHour;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QTemporaryDir dir;
  static const QString path = dir.filePath(QStringLiteral("UpsIni.ini"));
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  Require(IniDocument(input).Bytes() == input);
  {
    QFile f(path);
    Require(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Require(f.write(input) == input.size());
  }

  Settings first;
  const SettingsLoadResult loaded = LoadSettings(first, path);
  if (loaded.Error) {
    Require(Contents(path) == input);
    return 0;
  }
  Require(InRange(first));
  const QByteArray afterLoad = Contents(path);
  Require(IsSubsequence(Lines(input), Lines(afterLoad)));

  Settings second;
  const SettingsLoadResult again = LoadSettings(second, path);
  Require(!again.Error && again.Fallbacks.size() == loaded.Fallbacks.size());
  Require(Same(first, second) && Contents(path) == afterLoad);

  Require(SaveSoftwareParameters(first, path) && SaveLanguage(first.Language, path) &&
          SaveSelfTestTime(first.SelfTestTime, path));
  Settings saved;
  const SettingsLoadResult reread = LoadSettings(saved, path);
  Require(!reread.Error && reread.Fallbacks.empty() && Same(first, saved));
  return 0;
}
