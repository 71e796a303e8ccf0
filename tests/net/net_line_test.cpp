// The line layer: lines out of a byte stream, words out of a line, quoted values.

#include <gtest/gtest.h>

#include "net/net_line.h"

namespace tesmo {
namespace {

// Collects lines until Next stops returning Line, and passes the result that stopped it out
// through last.
std::vector<QByteArray> Lines(NetLineReader& r, NetLineReader::Result* last = nullptr) {
  std::vector<QByteArray> out;
  QByteArray line;
  NetLineReader::Result res;
  while ((res = r.Next(&line)) == NetLineReader::Result::Line) out.push_back(line);
  if (last) *last = res;
  return out;
}

TEST(NetLineReader, CutsLinesAtLfAndDropsTheCrBeforeIt) {
  NetLineReader r;
  // "VER" has no line end yet, so it stays buffered and the last result is NeedMore.
  r.Append("LIST UPS\nGET VAR ups ups.status\r\nVER");
  NetLineReader::Result last;
  EXPECT_EQ(Lines(r, &last), (std::vector<QByteArray>{"LIST UPS", "GET VAR ups ups.status"}));
  EXPECT_EQ(last, NetLineReader::Result::NeedMore);
  // The first LF completes "VER" and the second ends an empty line, which is still returned.
  r.Append("\n\n");
  EXPECT_EQ(Lines(r), (std::vector<QByteArray>{"VER", ""}));
  EXPECT_EQ(r.Buffered(), 0);
}

TEST(NetLineReader, ALineMayArriveOneByteAtATime) {
  NetLineReader r;
  const QByteArray text = "USERNAME admin\r\n";
  std::vector<QByteArray> got;
  // Fed one byte at a time, the only line appears after the final LF, with its CR dropped.
  for (const char c : text) {
    r.Append(QByteArrayView(&c, 1));
    for (const QByteArray& l : Lines(r)) got.push_back(l);
  }
  EXPECT_EQ(got, std::vector<QByteArray>{"USERNAME admin"});
}

TEST(NetLineReader, FiveHundredTwelveBytesPassAndOneMoreIsTooLong) {
  struct Case {
    qsizetype Length;
    const char* Ending;
    NetLineReader::Result Expected;
  };
  // clang-format off
  const Case cases[] = {
      {512, "\n", NetLineReader::Result::Line},
      {512, "\r\n", NetLineReader::Result::Line},
      {513, "\n", NetLineReader::Result::TooLong},
      {512, "", NetLineReader::Result::NeedMore},   // may still end
      {512, "\r", NetLineReader::Result::NeedMore}, // its CR LF may still come
      {513, "", NetLineReader::Result::TooLong},    // can no longer end in time
      {4000, "", NetLineReader::Result::TooLong},
  };
  // clang-format on
  for (const Case& c : cases) {
    NetLineReader r;
    r.Append(QByteArray(c.Length, 'A') + c.Ending);
    QByteArray line;
    EXPECT_EQ(r.Next(&line), c.Expected)
        << c.Length << " bytes, ending " << QByteArray(c.Ending).toHex().constData();
  }
}

TEST(NetLineReader, AnOverlongLineAfterAGoodOneIsStillFound) {
  NetLineReader r;
  // A good line before the 600-byte run is returned first; the overlong one is reported only on
  // the next call.
  r.Append("VER\n" + QByteArray(600, 'x') + "\n");
  QByteArray line;
  ASSERT_EQ(r.Next(&line), NetLineReader::Result::Line);
  EXPECT_EQ(line, "VER");
  EXPECT_EQ(r.Next(&line), NetLineReader::Result::TooLong);
}

TEST(SplitNetLine, WordsQuotesAndEscapes) {
  struct Case {
    QByteArray Line;
    std::optional<std::vector<QByteArray>> Words;
  };
  using W = std::vector<QByteArray>;
  // Spaces and tabs split words. Quotes and backslashes may join parts into one word. An unclosed
  // quote or a trailing backslash makes the whole line invalid.
  const Case cases[] = {
      {"GET VAR ups ups.status", W{"GET", "VAR", "ups", "ups.status"}},
      {"  LIST\tUPS  ", W{"LIST", "UPS"}},
      {"SET VAR ups ups.id \"My UPS\"", W{"SET", "VAR", "ups", "ups.id", "My UPS"}},
      {"PASSWORD \"a \\\"b\\\" \\\\c\"", W{"PASSWORD", "a \"b\" \\c"}},
      {"PASSWORD \"\"", W{"PASSWORD", ""}},
      {"a\\ b c", W{"a b", "c"}},
      {"ab\"c d\"e", W{"abc de"}},
      {"", W{}},
      {"   ", W{}},
      {"USERNAME \"open", std::nullopt},
      {"USERNAME trailing\\", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitNetLine(c.Line), c.Words) << c.Line.constData();
}

TEST(QuoteNetText, EscapesQuotesAndBackslashesAndNeverBreaksTheLine) {
  EXPECT_EQ(QuoteNetText("OL CHRG"), "\"OL CHRG\"");
  EXPECT_EQ(QuoteNetText("a\"b\\c"), "\"a\\\"b\\\\c\"");
  // CR, LF and tab each become a space, so the quoted text stays on one line.
  EXPECT_EQ(QuoteNetText("x\ny\rz\tw"), "\"x y z w\"");
  // What is quoted splits back into the same text.
  const QByteArray text = "He said \"no\" \\ twice";
  // Splitting the quoted text recovers the original, with its quotes and backslash intact.
  EXPECT_EQ(SplitNetLine("VAR " + QuoteNetText(text)), (std::vector<QByteArray>{"VAR", text}));
}

}  // namespace
}  // namespace tesmo
