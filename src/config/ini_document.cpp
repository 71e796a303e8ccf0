#include "config/ini_document.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tesmo {

namespace {

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }
bool IsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool SameName(QByteArrayView a, std::string_view b) {
  return a.compare(QByteArrayView(b.data(), static_cast<qsizetype>(b.size())),
                   Qt::CaseInsensitive) == 0;
}

// The name of a section line ("[COM]"), or nothing for any other line.
std::optional<QByteArrayView> SectionName(QByteArrayView line) {
  const QByteArrayView t = line.trimmed();
  if (!t.startsWith('[')) return std::nullopt;
  const qsizetype close = t.indexOf(']');
  return t.sliced(1, (close < 0 ? t.size() : close) - 1).trimmed();
}

bool IsComment(QByteArrayView line) {
  const QByteArrayView t = line.trimmed();
  return t.startsWith(';') || t.startsWith('#');
}

// Offset of the '=' of a key line, or -1 for a line that holds no key.
qsizetype EqualsAt(QByteArrayView line) {
  if (IsComment(line) || SectionName(line)) return -1;
  const qsizetype eq = line.indexOf('=');
  if (eq < 0 || line.first(eq).trimmed().isEmpty()) return -1;
  return eq;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Why bytes are no text this reader can take, or nothing when they are. A file in UTF-16
// or UTF-32 (as some Windows editors save it) or with binary data would read as lines
// without keys; any key written into it would land in a file nobody can read again.
std::optional<QString> NotTextReason(QByteArrayView bytes) {
  const auto starts = [&](std::initializer_list<unsigned char> mark) {
    if (bytes.size() < static_cast<qsizetype>(mark.size())) return false;
    qsizetype i = 0;
    for (unsigned char c : mark)
      if (static_cast<unsigned char>(bytes[i++]) != c) return false;
    return true;
  };
  const QString advice = QStringLiteral("; save it as plain text (UTF-8)");
  if (starts({0xFF, 0xFE, 0x00, 0x00}) || starts({0x00, 0x00, 0xFE, 0xFF}))
    return QStringLiteral("not a text file this program reads (UTF-32)") + advice;
  if (starts({0xFF, 0xFE}) || starts({0xFE, 0xFF}))
    return QStringLiteral("not a text file this program reads (UTF-16)") + advice;
  std::array<qsizetype, 2> zeros{};  // at even and at odd positions
  qsizetype controls = 0;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0)
      ++zeros[static_cast<std::size_t>(i % 2)];
    else if (IsControl(c) && !IsAsciiSpace(static_cast<char>(c)) && c != 0x1A)
      ++controls;  // 0x1A: the end-of-file mark of old DOS editors
  }
  // UTF-16 without its mark: one byte of every pair of an ASCII text is zero.
  const qsizetype most = std::max(zeros[0], zeros[1]);
  if (most > 0 && most * 5 >= bytes.size() * 2)
    return QStringLiteral("not a text file this program reads (UTF-16)") + advice;
  if (zeros[0] + zeros[1] > 0 || controls > 0)
    return QStringLiteral("not a text file (it holds binary data)");
  return std::nullopt;
}

}  // namespace

IniDocument::IniDocument(QByteArrayView bytes) {
  if (bytes.startsWith(QByteArrayView(kUtf8Bom))) {
    bom_ = QByteArray(kUtf8Bom);
    bytes = bytes.sliced(bom_.size());
  }
  while (!bytes.isEmpty()) {
    const qsizetype nl = bytes.indexOf('\n');
    if (nl < 0) {
      lines_.push_back({bytes.toByteArray(), {}});
      break;
    }
    QByteArrayView text = bytes.first(nl);
    QByteArray end("\n");
    if (text.endsWith('\r')) {
      text.chop(1);
      end = QByteArray("\r\n");
    }
    lines_.push_back({text.toByteArray(), end});
    bytes = bytes.sliced(nl + 1);
  }
}

QByteArray IniDocument::Bytes() const {
  QByteArray out = bom_;
  for (const Line& line : lines_) out += line.Text + line.End;
  return out;
}

std::optional<IniDocument::KeyLine> IniDocument::FindKey(std::string_view section,
                                                         std::string_view key) const {
  bool inSection = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const QByteArrayView line(lines_[i].Text);
    if (const auto name = SectionName(line)) {
      inSection = SameName(*name, section);
      continue;
    }
    if (!inSection) continue;
    const qsizetype eq = EqualsAt(line);
    if (eq < 0 || !SameName(line.first(eq).trimmed(), key)) continue;
    qsizetype start = eq + 1;
    while (start < line.size() && IsBlank(line[start])) ++start;
    // An empty value keeps no trailing blanks in front of the new one.
    if (start == line.size()) start = eq + 1;
    return KeyLine{i, static_cast<std::size_t>(start)};
  }
  return std::nullopt;
}

std::optional<QString> IniDocument::Value(std::string_view section, std::string_view key) const {
  const auto found = FindKey(section, key);
  if (!found) return std::nullopt;
  const QByteArrayView line(lines_[found->Index].Text);
  return DecodeValue(line.sliced(static_cast<qsizetype>(found->ValueStart)).trimmed());
}

QByteArray IniDocument::NewLineEnd() const {
  for (const Line& line : lines_)
    if (!line.End.isEmpty()) return line.End;
  return QByteArray("\n");
}

void IniDocument::SetValue(std::string_view section, std::string_view key, const QString& value) {
  const QByteArray encoded = EncodeValue(value);
  if (const auto found = FindKey(section, key)) {
    Line& line = lines_[found->Index];
    line.Text = line.Text.first(static_cast<qsizetype>(found->ValueStart)) + encoded;
    return;
  }
  const QByteArray end = NewLineEnd();
  const QByteArray keyLine =
      QByteArray(key.data(), static_cast<qsizetype>(key.size())) + '=' + encoded;

  // After the last key of the first section of that name, or right after its name.
  std::optional<std::size_t> insertAt;
  bool inSection = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const QByteArrayView line(lines_[i].Text);
    if (const auto name = SectionName(line)) {
      if (insertAt) break;
      inSection = SameName(*name, section);
      if (inSection) insertAt = i + 1;
      continue;
    }
    if (inSection && EqualsAt(line) >= 0) insertAt = i + 1;
  }
  if (insertAt) {
    // The line in front of the new one may be a last line without a line end.
    if (lines_[*insertAt - 1].End.isEmpty()) lines_[*insertAt - 1].End = end;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*insertAt), Line{keyLine, end});
    return;
  }
  if (!lines_.empty()) {
    if (lines_.back().End.isEmpty()) lines_.back().End = end;
    if (!QByteArrayView(lines_.back().Text).trimmed().isEmpty()) lines_.push_back({{}, end});
  }
  lines_.push_back(
      {'[' + QByteArray(section.data(), static_cast<qsizetype>(section.size())) + ']', end});
  lines_.push_back({keyLine, end});
}

QByteArray IniDocument::EncodeValue(const QString& value) {
  QByteArray utf8 = value.toUtf8();  // not const: returned as it is, it is moved
  bool quote = !utf8.isEmpty() &&
               (IsAsciiSpace(utf8.front()) || IsAsciiSpace(utf8.back()) || utf8.front() == '"');
  for (char c : utf8) quote = quote || IsControl(static_cast<unsigned char>(c));
  if (!quote) return utf8;
  QByteArray out("\"");
  for (char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (IsControl(u)) {
      constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

QString IniDocument::DecodeValue(QByteArrayView text) {
  if (!text.startsWith('"')) return QString::fromUtf8(text);
  QByteArray out;
  for (qsizetype i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') break;  // anything after the closing quote is not part of the value
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    const char e = text[++i];
    if (e == 'x' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
        HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else if (e == 'n') {
      out += '\n';
    } else if (e == 'r') {
      out += '\r';
    } else if (e == 't') {
      out += '\t';
    } else if (e == '\\' || e == '"') {
      out += e;
    } else {
      out += '\\';
      out += e;
    }
  }
  return QString::fromUtf8(out);
}

std::optional<IniDocument> ReadIniFile(const QString& path, QString* reason) {
  const auto fail = [reason](const QString& why) -> std::optional<IniDocument> {
    if (reason) *reason = why;
    return std::nullopt;
  };
  QFile file(path);
  if (!file.exists()) return IniDocument();
  // Qt opens no directory and says only "Unknown error".
  if (QFileInfo(path).isDir()) return fail(QString::fromLocal8Bit(std::strerror(EISDIR)));
  if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString());
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return fail(file.errorString());
  if (const std::optional<QString> notText = NotTextReason(bytes)) return fail(*notText);
  return IniDocument(bytes);
}

bool WriteIniFile(const QString& path, const IniDocument& document, QString* reason) {
  const auto fail = [reason](const QString& why) {
    if (reason) *reason = why;
    return false;
  };
  // A file that may not be changed (read-only, immutable) is refused with the system's own
  // reason; the save file below would say only that it is not writable.
  if (QFileInfo::exists(path)) {
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Append)) return fail(probe.errorString());
  }
  // Written aside and renamed into place, so a crash never leaves half a file; a directory
  // that takes no new file still lets the file itself be rewritten.
  QSaveFile file(path);
  file.setDirectWriteFallback(true);
  const QByteArray bytes = document.Bytes();
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    return fail(file.errorString());
  return true;
}

}  // namespace tesmo
