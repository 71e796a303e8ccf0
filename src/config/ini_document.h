#pragma once
// An INI file of the Windows kind held as its lines, so that writing a key changes only
// that key's line: comments, blank lines, unknown keys and sections, odd spacing and line
// ends stay byte for byte as the file had them.
//
//   ; comment            kept, never read
//   [Section]            names compared without regard to case, blanks around trimmed
//   Key = value          the value is the text after the first '=', blanks trimmed;
//                        "a, b" in double quotes is read without them (\" and \\ inside)

#include <optional>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace tesmo {

class IniDocument {
 public:
  IniDocument() = default;
  explicit IniDocument(QByteArrayView bytes);

  // The file as it is to be written.
  QByteArray Bytes() const;

  // The value of the first line of that key in the first section of that name that has
  // one; nothing when no section has it.
  std::optional<QString> Value(std::string_view section, std::string_view key) const;

  // Replaces the value of that key's line, keeping the text before its '='. A missing
  // key is added after the last key of its section; a missing section is added at the
  // end of the file.
  void SetValue(std::string_view section, std::string_view key, const QString& value);

  // How a value is written: as it is when an INI reader reads it back unchanged,
  // otherwise in double quotes with \" and \\ escapes.
  static QByteArray EncodeValue(const QString& value);
  static QString DecodeValue(QByteArrayView text);

 private:
  struct Line {
    QByteArray Text;  // without its line end
    QByteArray End;   // "\n", "\r\n" or empty for a last line without one
  };
  struct KeyLine {
    std::size_t Index;       // into lines_
    std::size_t ValueStart;  // offset of the value text in the line
  };

  // Index of the section line (or lines_.size() for none) and of the key line.
  std::optional<KeyLine> FindKey(std::string_view section, std::string_view key) const;
  QByteArray NewLineEnd() const;

  QByteArray bom_;  // a UTF-8 byte order mark in front of the first line
  std::vector<Line> lines_;
};

// The whole file as a document; a missing file is an empty one. Nothing, with the system's
// reason, when the file exists but cannot be read.
std::optional<IniDocument> ReadIniFile(const QString& path, QString* reason = nullptr);
// Replaces the file with the document, never leaving half a file behind. False, with the
// system's reason, when the file may not be changed or cannot be written.
bool WriteIniFile(const QString& path, const IniDocument& document, QString* reason = nullptr);

}  // namespace tesmo
