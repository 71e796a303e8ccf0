// The simulator's own frame code against frames worked out by hand from the frame layout,
// and the checks it makes on requests. Nothing here uses the monitor's code: these tests
// pin the peer that the monitor's tests rely on.

#include <gtest/gtest.h>

#include "sim/sim_engine.h"
#include "sim/sim_frame.h"

namespace tesmo::sim {
namespace {

TEST(SimFrame, WorkedFramesAndLengthFields) {
  struct Case {
    int Address;
    int Code;
    int Lenid;
    const char* Info;
    const char* Frame;
  };
  // The other checksums follow from the first row: CID2 82 instead of 80 raises the ASCII sum by 2
  // to 609, giving FD9F; address 02 with CID2 4D changes it by +1, -4 and +20 to 624, giving FD90.
  const Case cases[] = {
      // 21012A800000 adds up to 607; 65536 - 607 = 64929 = FDA1.
      {1, 0x80, 0, "", "~21012A800000FDA1\r"},
      {1, 0x82, 0, "", "~21012A820000FD9F\r"},
      {2, 0x4D, 0, "", "~21022A4D0000FD90\r"},
      {1, 0x90, 2, "010000", "~21012A90E002010000FC68\r"},  // six characters under LENID 2
      {1, 0x90, 2, "030005", "~21012A90E002030005FC61\r"},
  };
  // Each case is checked both ways: EncodeFrame must produce the hand-worked text, and ParseFrame
  // must give the same fields back from that text.
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeFrame(c.Address, c.Code, c.Lenid, c.Info), c.Frame) << c.Frame;
    const FrameCheck check = ParseFrame(c.Frame);
    ASSERT_TRUE(check.Fields) << c.Frame << ": " << check.Problem;
    EXPECT_EQ(check.Fields->Address, c.Address);
    EXPECT_EQ(check.Fields->Code, c.Code);
    EXPECT_EQ(check.Fields->Lenid, c.Lenid);
    EXPECT_EQ(check.Fields->Info, c.Info);
  }
  // In each case the top nibble is the two's complement, mod 16, of the sum of the three LENID
  // nibbles: 14 is 00E, sum 14, 16 - 14 = 2, giving 200E; 4095 is FFF, sum 45, 45 mod 16 = 13, 16
  // - 13 = 3, giving 3FFF; zero stays 0000.
  const std::pair<int, const char*> lengths[] = {{0, "0000"},   {2, "E002"},  {4, "C004"},
                                                 {14, "200E"},  {28, "301C"}, {48, "D030"},
                                                 {4095, "3FFF"}};
  for (const auto& [lenid, text] : lengths) EXPECT_EQ(LengthText(lenid), text) << lenid;
  // An answer's LENID is the length of its INFO.
  EXPECT_EQ(AnswerFrame(3, 0, "07D903070E051E").substr(0, 13), "~21032A00200E");
  // RTN 04 sits where the request had CID2 80, so the ASCII sum drops from 607 to 603 and the
  // checksum rises by 4 to FDA5.
  EXPECT_EQ(AnswerFrame(1, 4, ""), "~21012A040000FDA5\r");
}

TEST(SimFrame, HexFields) {
  EXPECT_EQ(HexDigits(10, 1), "A");
  EXPECT_EQ(HexDigits(1, 2), "01");
  // 65546 is 0x1000A, so four digits keep 000A; 0xFFFFFF38 is cut the same way to FF38.
  EXPECT_EQ(HexDigits(65546, 4), "000A");  // only the low 16 bits
  EXPECT_EQ(HexDigits(0xFFFFFF38u, 4), "FF38");
  EXPECT_EQ(HexValue("ff"), 255u);
  EXPECT_EQ(HexValue("5A3C"), 0x5A3Cu);
  // HexValue accepts either letter case but refuses an empty string, a non-hex digit, a leading
  // space or sign, and nine digits.
  for (const char* bad : {"", "1G23", " 1", "-1", "123456789"}) EXPECT_FALSE(HexValue(bad)) << bad;
}

TEST(SimFrame, RequestsAUnitWouldNotAccept) {
  struct Case {
    std::string Frame;
    const char* Problem;
  };
  // Gives each body its right checksum, so that the case can fail only on the field it breaks.
  auto withChecksum = [](const std::string& body) {
    return "~" + body + ChecksumText(body) + "\r";
  };
  // clang-format off
  const Case cases[] = {
      {"~21012A800000FDA2\r", "checksum wrong (expected FDA1)"},
      {"~21012A800000fda1\r", "checksum wrong (expected FDA1)"},  // written in uppercase
      {withChecksum("21012A801000"), "length checksum wrong"},
      {withChecksum("21012B800000"), "CID1 is not 2A"},
      {withChecksum("21012A8G0000"), "header is not uppercase hex digits"},
      {withChecksum("21012a800000"), "header is not uppercase hex digits"},
      {"~21012A80\r", "shorter than a frame"},
      {"~21012A800000FDA1", "shorter than a frame"},  // no CR
      {"21012A800000FDA1\r\r", "shorter than a frame"},  // no SOI
  };
  // clang-format on
  for (const auto& c : cases) {
    // The last two cases get the length message even though the one without SOI is 18 characters,
    // as long as a valid frame: a missing CR or SOI is reported the same way as a short frame.
    const FrameCheck check = ParseFrame(c.Frame);
    EXPECT_FALSE(check.Fields) << c.Frame;
    EXPECT_EQ(check.Problem, c.Problem) << c.Frame;
  }
}

// Each test gets a fresh engine built from a one-unit scenario, so requests to any other address
// find no unit; clock is declared before engine, so it is built first and destroyed last.
class EngineChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    auto parsed = ParseScenario("unit 1\n", "t.scenario");
    // An ASSERT in SetUp stops the test before its body runs if the scenario does not parse.
    ASSERT_TRUE(parsed.Value) << parsed.Error;
    engine = std::make_unique<SimEngine>(std::move(*parsed.Value), clock);
  }
  ManualClock clock;
  std::unique_ptr<SimEngine> engine;
};

// Broken frames are noted as ignored, with the parser's problem. Well-formed requests to an
// address without a unit are decoded in the note, with 0x21 shown as 33 and parameter 1E as 30,
// yet they still produce no output.
TEST_F(EngineChecks, BrokenRequestsAndOtherAddressesGetNoAnswer) {
  const std::pair<std::string, const char*> cases[] = {
      {"~21012A800000FDA2\r", "ignored: checksum wrong (expected FDA1)"},
      {"~21012A80\r", "ignored: shorter than a frame"},
      {EncodeFrame(2, 0x80, 0, ""), "address 2 status: no unit there, no answer"},
      {EncodeFrame(0x21, 0x90, 2, "03001E"),
       "address 33 control command 3 (battery self-test start) parameter 30: no unit there, "
       "no answer"},
  };
  for (const auto& [frame, note] : cases) {
    const Exchange ex = engine->HandleRequest(frame);
    EXPECT_TRUE(ex.Outputs.empty()) << frame;
    EXPECT_EQ(ex.Note, note) << frame;
  }
}

// Requests to the configured unit that fail a command, length or data check still get exactly one
// answer: an empty-INFO frame carrying the return code.
TEST_F(EngineChecks, UnknownCommandsAndWrongLengthsGetAReturnCode) {
  struct Case {
    std::string Frame;
    int Rtn;
  };
  // clang-format off
  const Case cases[] = {
      {EncodeFrame(1, 0x99, 0, ""), kRtnUnknownCommand},
      {EncodeFrame(1, 0x80, 2, "00"), kRtnFormatError},
      {EncodeFrame(1, 0x90, 2, "01"), kRtnFormatError},
      {EncodeFrame(1, 0xA2, 4, "075"), kRtnFormatError},
      {EncodeFrame(1, 0xA2, 3, "0075"), kRtnFormatError},   // LENID neither 4 nor the INFO's
      {EncodeFrame(1, 0x90, 6, "040000"), kRtnOk},          // LENID of the INFO is fine too
      {EncodeFrame(1, 0x90, 2, "070000"), kRtnInvalidData},  // no such control command
      {EncodeFrame(1, 0x4E, 14, "07D9021E0E051E"), kRtnInvalidData},  // 30 February
  };
  // clang-format on
  for (const auto& c : cases) {
    const Exchange ex = engine->HandleRequest(c.Frame);
    ASSERT_EQ(ex.Outputs.size(), 1u) << c.Frame;
    EXPECT_EQ(ex.Outputs[0].Bytes, AnswerFrame(1, c.Rtn, "")) << c.Frame;
  }
  // After the accepted command 4 and the refused 30 February date, the unit still reads run state
  // 3 and its clock is still flagged Host.
  EXPECT_EQ(engine->Unit(1)->RunState, 3);
  EXPECT_TRUE(engine->Unit(1)->Clock.Host);
}

// Feed returns pieces in order, F for a complete frame from ~ to CR and N for other bytes; an
// unfinished frame is held across calls.
TEST(RequestAssembler, CutsFramesOutOfTheStream) {
  RequestAssembler a;
  auto feed = [&](std::string_view bytes) {
    std::string out;
    for (const auto& p : a.Feed(bytes)) out += (p.IsFrame ? "F[" : "N[") + p.Text + "]";
    return out;
  };
  EXPECT_EQ(feed("xy~21012A80"), "N[xy]");
  // This call finishes the frame; the trailing ~2101 is held back and yields nothing yet.
  EXPECT_EQ(feed("0000FDA1\r~2101"), "F[~21012A800000FDA1\r]");
  // A new ~ while ~2101 is pending gives the old bytes up as noise, and a byte after the CR with
  // no ~ is passed on as noise at once.
  EXPECT_EQ(feed("~21012A820000FD9F\rz"), "N[~2101]F[~21012A820000FD9F\r]N[z]");
  // 301 bytes from a ~ with no CR: the assembler must give up at least part of them as noise and
  // never report a frame.
  const std::string endless = "~" + std::string(300, 'A');
  const std::string out = feed(endless);
  EXPECT_EQ(out.substr(0, 2), "N[");
  EXPECT_EQ(out.find("F["), std::string::npos);
}

}  // namespace
}  // namespace tesmo::sim
