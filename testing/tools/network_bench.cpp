// 16 MiB through the serial channel to a pseudo-terminal that a thread drains: straight to it,
// and through a real ser2net serving it over RFC 2217 and over raw TCP, in one run, so that the
// ratio compares like with like on whatever the machine is doing. Run by scripts/network-bench.sh.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "line_settings.h"
#include "serial_channel.h"
#include "support/pty_pair.h"
#include "support/ser2net_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using vantrel::test::PtyPair;
using vantrel::test::Ser2netServer;

constexpr size_t kBytes = 16 << 20;
constexpr int kRounds = 9;

// Opens the channel on address, applies the line settings, writes bytes, and returns the seconds
// until the last of them has arrived at device; 0 when anything failed.
double TimeSend(const std::string& address, PtyPair& device, const std::string& bytes) {
  const auto start = Clock::now();
  // Drained from the start, as a display module takes what comes.
  auto drained = std::async(std::launch::async, [&] {
    return device.Read(bytes.size(), std::chrono::seconds(30)).size();
  });
  vantrel::SerialChannel channel;
  bool ok = channel.OpenDevicePath(address.c_str()) &&
            !vantrel::ApplyLineSettings(channel, 9600, vantrel::WhenBaudRateRefused::kStop) &&
            channel.Write(bytes.data(), bytes.size());
  if (!ok) std::fprintf(stderr, "%s: %s\n", address.c_str(), channel.LastError().message().c_str());
  // ser2net flushes its port when the client goes: the bytes are counted before the close.
  ok = drained.get() == bytes.size() && ok;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  channel.Close();
  return ok ? seconds : 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  std::string bytes(kBytes, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i);  // every value

  PtyPair straight({.raw = true});
  PtyPair rfc2217({.raw = true});
  PtyPair raw({.raw = true});
  Ser2netServer server({{Ser2netServer::Protocol::kRfc2217, rfc2217.path()},
                        {Ser2netServer::Protocol::kRawTcp, raw.path()}});
  struct Target {
    const char* name;
    std::string address;
    PtyPair* device;
    std::vector<double> seconds;
  };
  Target targets[] = {
      {"straight to a pseudo-terminal", straight.path(), &straight, {}},
      {"through ser2net, RFC 2217", server.Address(0), &rfc2217, {}},
      {"through ser2net, raw TCP", server.Address(1), &raw, {}},
  };
  // Rounds interleave the targets, so that a busy moment of the machine falls on all of them.
  for (int round = 0; round < kRounds; ++round) {
    for (Target& target : targets) {
      const double seconds = TimeSend(target.address, *target.device, bytes);
      if (seconds == 0) return 1;
      target.seconds.push_back(seconds);
    }
  }
  std::printf("16 MiB through the serial channel, median of %d runs:\n", kRounds);
  for (const Target& target : targets) {
    const double seconds = Median(target.seconds);
    std::printf("  %-32s %7.3f s  %7.1f MB/s\n", target.name, seconds, kBytes / seconds / 1e6);
  }
  const double straight_seconds = Median(targets[0].seconds);
  std::printf("through ser2net / straight: RFC 2217 %.1f times, raw TCP %.1f times as long\n",
              Median(targets[1].seconds) / straight_seconds,
              Median(targets[2].seconds) / straight_seconds);
  return 0;
}
