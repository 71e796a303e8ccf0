// Feeds arbitrary bytes to the network UPS server's request side: the line reader in
// chunks, the word splitter and the whole protocol behind it, with two clients, accounts,
// and the monitor's state chosen by the first byte. The same bytes are also read as a users
// file. Replies are checked for what every client relies on: whole lines that end in LF,
// no CR, none longer than a client reads.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QLoggingCategory>

#include "net/net_line.h"
#include "net/net_protocol.h"

namespace {

constexpr char kUsers[] =
    "[admin]\npassword = adminpw\ninstcmds = ALL\nactions = FSD\n"
    "[mon]\npassword = monpw\nupsmon secondary\n"
    "[boss]\npassword = bosspw\nupsmon primary\n";

class Backend final : public tesmo::NetUpsBackend {
 public:
  Backend() {
    for (int a : {1, 3}) {
      tesmo::UnitSnapshot& u = units[static_cast<std::size_t>(a)];
      u.HasStatus = true;
      u.EverAnswered = true;
      u.ContactLost = false;
      u.Status.RunState = a == 1 ? 3 : 4;
      u.Status.SwitchWord1 = 0x5C;
      u.Status.SwitchWord2 = 0x6018;
      u.Status.AlarmWord2 = a == 1 ? 0 : 0x0540;
      u.Status.Temperature = 0xFF38;
      u.StatusTime = now;
      u.HasMachine = true;
      u.Machine.RatedPowerCode = 75;
      u.InputPhaseCount = 3;
      u.OutputPhaseCount = 1;
      u.HasExtended = true;
      u.HasRating = true;
      u.Rating.VoltageLevel = '2';
      u.Rating.FrequencyLevel = '1';
    }
  }
  const tesmo::UnitSnapshot& Snapshot(int a) const override { return units[Index(a)]; }
  bool UnitAnswered(int a) const override { return units[Index(a)].EverAnswered; }
  bool UnitLost(int a) const override { return units[Index(a)].ContactLost; }
  bool DemoActive() const override { return demo; }
  QDateTime Now() const override { return now; }
  std::int64_t MonotonicMs() const override { return 0; }
  std::uint8_t MachineType(int a) const override { return a == 3 ? 2 : 1; }
  std::int32_t SelfTestTime() const override { return 5; }
  bool ControlPending() const override { return pending; }
  std::optional<QString> SubmitControl(const tesmo::ControlInputs&) override {
    pending = true;
    return std::nullopt;
  }
  // The fuzzer never sees a command end on the line.
  void WatchControls(ControlListener) override {}

  static std::size_t Index(int a) {
    return tesmo::IsUpsAddress(a) ? static_cast<std::size_t>(a) : 0;
  }

  tesmo::UnitSnapshots units{};
  QDateTime now{QDate(2024, 3, 5), QTime(12, 0)};
  bool demo = false;
  bool pending = false;
};

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckReply(const tesmo::NetReply& r) {
  Check(r.HoldMs >= 0 && r.HoldMs <= tesmo::LoginThrottle::kMaxDelayMs);
  if (r.Text.isEmpty()) return;
  Check(r.Text.endsWith('\n'));
  Check(!r.Text.contains('\r'));
  for (const QByteArray& line : r.Text.chopped(1).split('\n'))
    Check(line.size() <= tesmo::kMaxNetLine);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The server's refusals would be logged on every run.
  static const bool quiet = [] {
    QLoggingCategory::setFilterRules(QStringLiteral("tesmo.net.warning=false"));
    return true;
  }();
  (void)quiet;
  if (size < 2) return 0;
  const std::uint8_t flags = data[0];
  const std::size_t chunk = 1 + data[1] % 64;
  const QByteArrayView bytes(reinterpret_cast<const char*>(data + 2),
                             static_cast<qsizetype>(size - 2));

  tesmo::NetUsers::Parse(QByteArray(bytes.data(), bytes.size()));

  Backend backend;
  backend.demo = flags & 0x01;
  backend.units[1].ContactLost = flags & 0x02;
  backend.pending = flags & 0x04;
  tesmo::NetProtocol protocol(backend);
  protocol.SetUsers(tesmo::NetUsers::Parse(kUsers));
  if (flags & 0x08) protocol.LatchFsd(1, QStringLiteral("fuzz"));
  int clients[2] = {protocol.OpenClient(QStringLiteral("192.0.2.1")),
                    protocol.OpenClient(QStringLiteral("192.0.2.2"))};
  if (flags & 0x10) protocol.BeginShutdownSync(1, [] {});

  tesmo::NetLineReader reader;
  int turn = 0;
  for (qsizetype at = 0; at < bytes.size(); at += static_cast<qsizetype>(chunk)) {
    reader.Append(
        bytes.sliced(at, std::min<qsizetype>(static_cast<qsizetype>(chunk), bytes.size() - at)));
    QByteArray line;
    tesmo::NetLineReader::Result r;
    while ((r = reader.Next(&line)) == tesmo::NetLineReader::Result::Line) {
      Check(line.size() <= tesmo::kMaxNetLine);
      Check(!line.contains('\n'));
      // Words quoted again split back into themselves.
      if (const auto words = tesmo::SplitNetLine(line)) {
        QByteArray again;
        bool plain = true;
        for (const QByteArray& w : *words) {
          for (const char c : w)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) plain = false;
          again += tesmo::QuoteNetText(w) + ' ';
        }
        if (plain) Check(tesmo::SplitNetLine(again) == words);
      }
      const int index = (flags & 0x20) ? (turn++ & 1) : 0;
      const tesmo::NetReply reply = protocol.HandleLine(clients[index], line);
      CheckReply(reply);
      if (reply.Close) {
        protocol.CloseClient(clients[index]);
        clients[index] = protocol.OpenClient(QStringLiteral("192.0.2.3"));
      }
      backend.now = backend.now.addMSecs(700);
      protocol.Housekeep();
      protocol.TakeDueCallbacks();
    }
    if (r == tesmo::NetLineReader::Result::TooLong) break;  // the server drops the client
  }
  return 0;
}
