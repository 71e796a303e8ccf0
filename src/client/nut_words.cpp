/*
 * Splits protocol lines into words and quotes single words for sending. The two functions follow
 * the same rules, so any QuoteNutWord result splits back into exactly that one word, including the
 * empty word sent as "".
 */
#include "client/nut_words.h"

namespace tesmo {

std::optional<QList<QByteArray>> SplitNutWords(QByteArrayView line) {
  QList<QByteArray> words;
  QByteArray word;
  bool inWord = false;
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // A backslash as the last character has nothing to take, so it falls through to the last
    // branch and stays in the word.
    if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
      inWord = true;
    } else if (c == '"') {
      quoted = !quoted;
      inWord = true;  // "" is a word of its own: an empty value
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) words.append(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quoted) return std::nullopt;
  if (inWord) words.append(word);
  return words;
}

QByteArray QuoteNutWord(QByteArrayView word) {
  // An empty word is never plain, so it goes out as "" and still counts as a word on the far side.
  bool plain = !word.isEmpty();
  for (const char c : word)
    if (c == ' ' || c == '\t' || c == '"' || c == '\\') plain = false;
  if (plain) return word.toByteArray();
  QByteArray out = "\"";
  for (const char c : word) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

}  // namespace tesmo
