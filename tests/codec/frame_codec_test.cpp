/*
 * Checks the frame codec helpers with tables that print the failing input: hex formatting and
 * fixed-width hex reading, the length field with its checksum digit, whole request frames, the
 * 255-character buffer, scaled numbers both ways, bit tests, and bounded reads of a frame's INFO
 * field.
 */
#include <gtest/gtest.h>

#include "codec/frame_codec.h"

namespace tesmo {
namespace {

TEST(FrameCodec, HexHelpers) {
  EXPECT_EQ(FormatHex4(0), "0000");
  EXPECT_EQ(FormatHex4(0xABCD), "ABCD");
  EXPECT_EQ(FormatHex4(65546), "000A");  // only the low 16 bits
  EXPECT_EQ(FormatHex4(-1), "FFFF");
  EXPECT_EQ(FormatHex2(1), "01");
  EXPECT_EQ(FormatHex1(10), 'A');

  struct Case {
    const char* text;
    int width;
    std::int32_t expected;
  };
  // ParseHexField reads at most width characters and stops at the first non-hex one. An empty or
  // non-hex start gives 0, and FFFF comes back as 65535, not -1.
  for (const Case& c : std::initializer_list<Case>{
           {"7", 4, 7},         // padded to 0007
           {"1G23", 4, 1},      // reading stops at G
           {"ff", 2, 255},      // lower case
           {"", 2, 0},          // empty
           {"FFFF", 4, 65535},  // unsigned
           {"12345", 4, 0x1234},
           {"ZZ", 2, 0},
       }) {
    EXPECT_EQ(ParseHexField(c.text, c.width), c.expected) << c.text << " width " << c.width;
  }
}

TEST(FrameCodec, LengthFieldCarriesItsChecksumDigit) {
  struct Case {
    int lenid;
    const char* field;
  };
  // Each field is the length in three hex digits under a leading digit that, in every row, brings
  // the digit sum to a multiple of 16. For example, 28 is 01C, 1 + 12 = 13, and 16 - 13 = 3 gives
  // 301C.
  for (const Case& c : std::initializer_list<Case>{{0, "0000"},
                                                   {2, "E002"},
                                                   {4, "C004"},
                                                   {14, "200E"},
                                                   {28, "301C"},
                                                   {48, "D030"},
                                                   {4095, "3FFF"}}) {
    EXPECT_EQ(LengthField(c.lenid), c.field) << c.lenid;
  }
}

TEST(FrameCodec, RequestFramesOfTheWorkedExamples) {
  struct Case {
    int address;
    int cid2;
    int lenid;
    const char* info;
    const char* frame;
  };
  // Each frame is ~, then 21, the address as two hex digits, 2A, CID2, the length field, INFO, the
  // four-digit checksum and a CR.
  for (const Case& c : std::initializer_list<Case>{
           {1, 0x80, 0, "", "~21012A800000FDA1\r"},
           {1, 0x82, 0, "", "~21012A820000FD9F\r"},
           {2, 0x4D, 0, "", "~21022A4D0000FD90\r"},
           {1, 0x90, 2, "010000", "~21012A90E002010000FC68\r"},
       }) {
    FrameBuffer tx;
    ASSERT_TRUE(BuildRequestFrame(tx, static_cast<std::uint8_t>(c.address),
                                  static_cast<std::uint8_t>(c.cid2), c.lenid, c.info));
    EXPECT_EQ(tx.Text(), c.frame);
  }
  // 21012A800000 adds up to 607; 65536 - 607 = 0xFDA1.
  EXPECT_EQ(FrameChecksum("~21012A800000", 12), "FDA1");
}

TEST(FrameCodec, FrameBufferNeverHoldsMoreThan255Characters) {
  FrameBuffer buffer;
  EXPECT_TRUE(buffer.Assign(std::string(255, 'A')));
  EXPECT_EQ(buffer.Text().size(), 255u);
  EXPECT_FALSE(buffer.Assign(std::string(256, 'A')));
  EXPECT_TRUE(buffer.Text().empty());
  // Reading stops at the first NUL, as the line writer does.
  EXPECT_TRUE(buffer.Assign(std::string_view("~21\0rest", 8)));
  EXPECT_EQ(buffer.Text(), "~21");
}

TEST(FrameCodec, FormatScaledPicksDecimalsFromTheScale) {
  struct Case {
    std::int32_t raw;
    double scale;
    const char* text;
  };
  // The scale's decimal places set the digits after the point, with at least one: 0.01 gives two,
  // 0.001 gives three, and scale 1 still prints 5.0.
  for (const Case& c : std::initializer_list<Case>{{22050, 0.01, "220.50"},
                                                   {22050, 0.1, "2205.0"},
                                                   {7500, 0.001, "7.500"},
                                                   {5, 1, "5.0"},
                                                   {0, 0.01, "0.00"}}) {
    EXPECT_EQ(FormatScaled(c.raw, c.scale), QString::fromLatin1(c.text)) << c.raw << " " << c.scale;
  }
}

TEST(FrameCodec, ParseScaledFiltersAndRoundsHalfToEven) {
  struct Case {
    const char* text;
    double factor;
    std::optional<std::int32_t> value;
  };
  // All characters other than digits and the point are dropped, then the number is multiplied by
  // factor and rounded half to even. Nothing left gives 0; two points, or a point alone, give
  // nullopt.
  for (const Case& c : std::initializer_list<Case>{
           {"1.75V", 100, 175},
           {"abc", 100, 0},
           {"", 100, 0},
           {"2.5", 1, 2},
           {"3.5", 1, 4},
           {"-12", 1, 12},    // the sign is dropped with the other characters
           {"1,5", 10, 150},  // so is a comma: "15"
           {"1.2.3", 100, std::nullopt},
           {".", 1, std::nullopt},
       }) {
    EXPECT_EQ(ParseScaled(QString::fromLatin1(c.text), c.factor), c.value) << c.text;
  }
}

TEST(FrameCodec, BitHelpers) {
  // WordBit counts bits from 1 at the most significant end of a width-bit word, while IsBitSet
  // counts them from 0 at the least significant end, so 0x0140 has bits 8 and 6 set.
  EXPECT_EQ(WordBit(0x8000, 1, 16), 1);
  EXPECT_EQ(WordBit(0x8000, 16, 16), 0);
  EXPECT_EQ(WordBit(0x0001, 16, 16), 1);
  EXPECT_TRUE(IsBitSet(0x0140, 8));
  EXPECT_TRUE(IsBitSet(0x0140, 6));
  EXPECT_FALSE(IsBitSet(0x0140, 7));
}

TEST(FrameCodec, InfoFieldsNeverReachIntoTheChecksum) {
  const std::string frame = "~21012A000004ABCD1234\r";  // INFO "ABCD", checksum "1234"
  const std::string_view info = FrameInfo(frame);
  EXPECT_EQ(info, "ABCD");
  EXPECT_EQ(InfoHex(info, 0, 4), 0xABCD);
  // InfoHex and InfoChar read only inside INFO, and give 0 or NUL for any part that lies beyond
  // it.
  EXPECT_EQ(InfoHex(info, 2, 4), 0);  // half inside: reads as 0, not as "CD12"
  EXPECT_EQ(InfoChar(info, 4), '\0');
  EXPECT_TRUE(FrameInfo("~21012A").empty());
}

}  // namespace
}  // namespace tesmo
