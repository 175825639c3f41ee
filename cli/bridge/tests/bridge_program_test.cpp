// vantrel bridge as a process of its own, between a real mosquitto on 127.0.0.1 and displays on
// pseudo-terminals; the test's own client plays the controller.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mqtt_probe.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/mosquitto_broker.h"
#include "support/pty_pair.h"
#include "support/temporary_folder.h"

namespace vantrel::test {
namespace {

using std::chrono::seconds;

// A display's status once its port is open. Tests wait for it on t/NAME/status before they publish
// screens.
constexpr char kOpen[] = R"({"port":"open"})";

// The buffer starts zeroed and gethostname gets one byte less than its size, so the name stays
// terminated even if it is cut short.
std::string HostName() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// A bridge under the base t/, its log in a file of the folder (read with Log()).
class BridgeRun {
 public:
  // The bridge always runs verbose under base t/, with the caller's arguments after these. A
  // client id is added only when the caller gives none, so a test that runs two bridges at once
  // gives the second its own --client-id.
  BridgeRun(const std::string& broker, std::vector<std::string> arguments,
            std::vector<std::string> environment = {}) {
    std::vector<std::string> args = {VANTREL_PROGRAM, "bridge", "--broker", broker,
                                     "--base",        "t/",     "--verbose"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    if (std::find(args.begin(), args.end(), "--client-id") == args.end()) {
      args.insert(args.end(), {"--client-id", "bridge-under-test"});
    }
    // stderr goes to bridge.log, which Log() reads back both for failure messages and for checks
    // on what the bridge logged.
    process_ = std::make_unique<ChildProcess>(ChildProcess::Options{
        .args = args, .environment = std::move(environment), .stderr_file = log_.string()});
  }
  ChildProcess& process() { return *process_; }
  std::string Log() const {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  // folder_ is declared before log_, whose initialiser uses it. process_ comes last, so it is
  // destroyed first, before the folder goes away.
  TemporaryFolder folder_{"vantrel-bridge"};
  std::filesystem::path log_ = folder_.path() / "bridge.log";
  std::unique_ptr<ChildProcess> process_;
};

// Builds the result JSON the way PublishResult lays it out, for messages that need no escaping, so
// that a result can be compared whole.
std::string Result(int status, size_t bytes, const std::string& message) {
  return "{\"status\":" + std::to_string(status) + ",\"bytes\":" + std::to_string(bytes) +
         ",\"message\":\"" + message + "\"}";
}

TEST(BridgeProgramTest, TextAndBytesReachTheirDisplaysAndStateAndResultSaySo) {
  MosquittoBroker broker;
  PtyPair lcd({.raw = true});
  PtyPair pole({.raw = true});
  MqttProbe probe(broker.port(), {"t/#"});
  BridgeRun bridge(broker.Address(), {"--display", "lcd=" + lcd.path(), "--display",
                                      "pole=" + pole.path() + ",19200"});
  ASSERT_TRUE(probe.AwaitPayload("t/status", "online")) << bridge.Log();
  ASSERT_TRUE(probe.AwaitPayload("t/lcd/status", kOpen)) << bridge.Log();
  ASSERT_TRUE(probe.AwaitPayload("t/pole/status", kOpen)) << bridge.Log();

  // <CR> becomes a carriage return and <12> the byte 12. So the 15 bytes published arrive as 9,
  // and the result counts those 9. The state keeps the text as it was published.
  probe.Publish("t/lcd/set", "Hi<CR>there<12>");
  EXPECT_EQ(lcd.ReadThrough("there\x0c"), "Hi\rthere\x0c");
  EXPECT_EQ(probe.Await("t/lcd/result"), Result(0, 9, "delivered"));
  EXPECT_EQ(probe.Await("t/lcd/state"), "Hi<CR>there<12>");

  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  // The raw topic skips translation, so all 256 byte values, NUL included, reach the pole
  // unchanged.
  probe.Publish("t/pole/raw/set", every_byte);
  EXPECT_EQ(pole.Read(256), every_byte);
  EXPECT_EQ(probe.Await("t/pole/result"), Result(0, 256, "delivered"));
  EXPECT_EQ(probe.Await("t/pole/state"), every_byte);
  EXPECT_EQ(lcd.Read(1, std::chrono::milliseconds(300)), "") << "a display got another's screen";

  // The state is retained: a controller that comes later finds what each display shows.
  MqttProbe later(broker.port(), {"t/+/state"});
  EXPECT_EQ(later.Await("t/lcd/state"), "Hi<CR>there<12>");
  EXPECT_EQ(later.Await("t/pole/state"), every_byte);
}

// SIGKILL gives the bridge no chance to publish anything itself. So offline can only come from the
// will that the broker holds.
TEST(BridgeProgramTest, TheLastWillSaysOfflineWhenTheBridgeIsKilledAndARetainedScreenReturns) {
  MosquittoBroker broker;
  PtyPair lcd({.raw = true});
  MqttProbe probe(broker.port(), {"t/#"});
  {
    BridgeRun bridge(broker.Address(), {"--display", "lcd=" + lcd.path()});
    ASSERT_TRUE(probe.AwaitPayload("t/lcd/status", kOpen)) << bridge.Log();
    ASSERT_TRUE(probe.AwaitPayload("t/status", "online"));
    bridge.process().Signal(SIGKILL);
    bridge.process().Wait();
    EXPECT_TRUE(probe.AwaitPayload("t/status", "offline")) << "no last will";
  }
  // A screen retained while the bridge is away is shown when it starts again.
  probe.Publish("t/lcd/set", "while away", true);
  BridgeRun again(broker.Address(), {"--display", "lcd=" + lcd.path()});
  // The retained screen arrives with the subscription. The new process has shown nothing yet, so
  // the check against what was shown does not skip it.
  EXPECT_EQ(lcd.ReadThrough("while away"), "while away") << again.Log();
  EXPECT_TRUE(probe.AwaitPayload("t/lcd/state", "while away"));
}

TEST(BridgeProgramTest, SigtermPublishesOfflineClosesThePortsAndEndsWithZero) {
  MosquittoBroker broker;
  PtyPair lcd({.raw = true});
  MqttProbe probe(broker.port(), {"t/#"});
  BridgeRun bridge(broker.Address(), {"--display", "lcd=" + lcd.path()});
  ASSERT_TRUE(probe.AwaitPayload("t/lcd/status", kOpen)) << bridge.Log();
  // SIGTERM takes the orderly path: the port reports closed, and Stop publishes offline as last
  // words. The log must not show the cancelled wait that the stop's interrupt causes.
  bridge.process().Signal(SIGTERM);
  EXPECT_EQ(bridge.process().Wait(), 0) << bridge.Log();
  EXPECT_TRUE(probe.AwaitPayload("t/lcd/status", R"({"port":"closed"})"));
  EXPECT_TRUE(probe.AwaitPayload("t/status", "offline"));
  EXPECT_EQ(bridge.Log().find("Operation canceled"), std::string::npos) << bridge.Log();
}

TEST(BridgeProgramTest, BadNamesAndAddressesAreRefusedBeforeAnythingOpens) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Each message is a fragment of the expected error. The broker URL is valid but points at port
  // 1, so these runs fail on their arguments.
  const std::vector<Case> cases = {
      {{"--display", "a+b=1"}, "may not hold \"+\", \"#\" or \"/\""},
      {{"--display", "a#=1"}, "may not hold \"+\", \"#\" or \"/\""},
      {{"--display", "a/b=1"}, "may not hold \"+\", \"#\" or \"/\""},
      {{"--display",
        "a\x1b"
        "b=1"},
       "control bytes"},
      {{"--display", "=1"}, "name is empty"},
      {{"--display", "lcd"}, "NAME=DEVICE[,BAUD]"},
      {{"--display", "lcd=/dev/null", "--display", "lcd=/dev/zero"}, "named twice"},
      {{"--display", "lcd=1,1234"}, "baud"},
      {{}, "no display to serve"},
      {{"--display", "lcd=1", "--base", "a/#"}, "base topic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {VANTREL_PROGRAM, "bridge", "--broker", "mqtt://127.0.0.1:1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ChildProcess run({.args = args});
    const std::string err = run.ReadStderr();
    // Any non-zero exit will do here, while the bad broker URLs below must end with exactly 2.
    EXPECT_NE(run.Wait(), 0);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  for (const char* broker : {"http://h", "mqtt://", "mqtt://h:0"}) {
    ChildProcess run({.args = {VANTREL_PROGRAM, "bridge", "--broker", broker, "--display", "a=1"}});
    const std::string err = run.ReadStderr();
    EXPECT_EQ(run.Wait(), 2) << broker;
    EXPECT_NE(err.find("broker"), std::string::npos) << err;
  }
}

TEST(BridgeProgramTest, HostilePayloadsGetAResultAndTheBridgeGoesOn) {
  MosquittoBroker broker;
  PtyPair lcd({.raw = true});
  MqttProbe probe(broker.port(), {"t/#"});
  BridgeRun bridge(broker.Address(), {"--display", "lcd=" + lcd.path(), "--max-payload", "4096"});
  ASSERT_TRUE(probe.AwaitPayload("t/lcd/status", kOpen)) << bridge.Log();

  // A payload of 1 << 20 bytes against a limit of 4096 is refused in Offer before it is queued.
  // The refusal comes back as status 1 with 0 bytes.
  const std::string megabyte(1 << 20, 'x');
  probe.Publish("t/lcd/set", megabyte);
  const std::optional<std::string> refused = probe.Await("t/lcd/result");
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find(R"("status":1,"bytes":0)"), std::string::npos) << *refused;
  EXPECT_NE(refused->find("larger than the largest a display takes, 4096 bytes"),
            std::string::npos);
  probe.Publish("t/lcd/raw/set", megabyte);
  // The second argument picks which message on the topic to wait for, counting from 0. A raw
  // payload is held to the same limit.
  EXPECT_TRUE(probe.Await("t/lcd/result", 1));

  // Each goes alone, so that none makes another stale; each has its result.
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  const std::string texts[] = {
      every_byte,          // a text of every byte, codes or not
      "<NOSUCHCODE<<0x>",  // malformed codes
      "",                  // empty
  };
  // Two results have already come, so the next one is index 2.
  size_t results = 2;
  for (const std::string& text : texts) {
    probe.Publish("t/lcd/set", text);
    const std::optional<std::string> result = probe.Await("t/lcd/result", results++);
    ASSERT_TRUE(result) << bridge.Log();
    EXPECT_TRUE(result->starts_with(R"({"status":0,)")) << *result;
  }
  // Messages on topics the bridge does not serve must not upset it. The screen after them shows
  // that it still reads and translates.
  probe.Publish("t/lcd/other", "x");  // topics the bridge does not serve
  probe.Publish("t/nobody/set", "x");
  probe.Publish("t/lcd/set", "alive<CR>");
  // ends_with, because bytes from the texts above may still wait in the pty ahead of this screen.
  EXPECT_TRUE(lcd.ReadThrough("alive\r").ends_with("alive\r")) << bridge.Log();
  EXPECT_TRUE(probe.AwaitPayload("t/lcd/state", "alive<CR>"));
  EXPECT_TRUE(bridge.process().Running());
}

TEST(BridgeProgramTest, AStalledDisplayGetsTheNewestScreenNotTheBacklog) {
  MosquittoBroker broker;
  PtyPair lcd({.raw = true});
  MqttProbe probe(broker.port(), {"t/#"});
  BridgeRun bridge(broker.Address(), {"--display", "lcd=" + lcd.path()});
  ASSERT_TRUE(probe.AwaitPayload("t/lcd/status", kOpen)) << bridge.Log();

  // Nobody reads the display: the first screen's write waits and meets its deadline, and the
  // screens that come meanwhile collapse into the newest.
  lcd.Fill('f');
  constexpr int kScreens = 30;
  for (int i = 1; i <= kScreens; ++i) probe.Publish("t/lcd/set", "s" + std::to_string(i) + ";");
  const std::optional<std::string> stalled = probe.Await("t/lcd/result");
  ASSERT_TRUE(stalled) << bridge.Log();
  // The stalled write ends with status 9, not 0.
  EXPECT_NE(stalled->find(R"("status":9)"), std::string::npos) << *stalled;

  const std::string last = "s" + std::to_string(kScreens) + ";";
  // Reads the filler and whatever came after it, until the last screen appears.
  const std::string shown = lcd.ReadUntilSeen(last, seconds(30));
  ASSERT_TRUE(shown.ends_with(last)) << bridge.Log();
  int stale = 0;
  // Of the 28 screens between the first and the last, at most 2 may reach the display.
  for (int i = 2; i < kScreens; ++i)
    stale += shown.find("s" + std::to_string(i) + ";") != std::string::npos;
  EXPECT_LE(stale, 2) << "the backlog went to the display";
  EXPECT_TRUE(probe.AwaitPayload("t/lcd/state", last));
  // Nothing may follow the newest screen within 1.5 seconds.
  EXPECT_EQ(lcd.Read(1, std::chrono::milliseconds(1500)), "") << "something stale came after";
}

TEST(BridgeProgramTest, ADisplayThatGoesAwayIsWaitedForAndGetsTheNewestScreenOnItsReturn) {
  MosquittoBroker broker;
  TemporaryFolder folder("vantrel-bridge-link");
  const std::filesystem::path link = folder.path() / "lcd";
  // A symlink lets the device path vanish, then return pointing at a different pty.
  auto first = std::make_unique<PtyPair>(PtyPair::Options{.raw = true});
  std::filesystem::create_symlink(first->path(), link);
  MqttProbe probe(broker.port(), {"t/#"});
  BridgeRun bridge(broker.Address(), {"--display", "lcd=" + link.string()});
  ASSERT_TRUE(probe.AwaitPayload("t/lcd/status", kOpen)) << bridge.Log();

  // The adapter is pulled: its device goes, and the name with it.
  first->CloseMaster();
  std::filesystem::remove(link);
  // Both screens are 5 bytes long, which the log search below counts on.
  probe.Publish("t/lcd/set", "lost;");
  probe.Publish("t/lcd/set", "back;");
  // Both taken by the bridge before the display returns, so that only the newer may go.
  ASSERT_TRUE(Eventually([&] {
    const std::string log = bridge.Log();
    size_t seen = 0;
    for (size_t at = log.find("screen of 5 bytes"); at != std::string::npos;
         at = log.find("screen of 5 bytes", at + 1)) {
      ++seen;
    }
    return seen >= 2;
  })) << bridge.Log();
  PtyPair second({.raw = true});
  std::filesystem::create_symlink(second.path(), link);
  // Only back; is expected: it took lost;'s place in pending_ before the port returned.
  EXPECT_EQ(second.ReadThrough("back;", seconds(30)), "back;") << bridge.Log();
  EXPECT_TRUE(probe.AwaitPayload("t/lcd/state", "back;"));
  EXPECT_TRUE(probe.Await("t/lcd/status", 1));  // waiting, with why
  EXPECT_EQ(second.Read(1, std::chrono::milliseconds(1500)), "") << "a stale screen came after";
}

TEST(BridgeProgramTest, ABrokerRestartedMidRunGetsTheBridgeBackAndTheNextScreenThrough) {
  MosquittoBroker broker;
  PtyPair lcd({.raw = true});
  MqttProbe probe(broker.port(), {"t/#"});
  BridgeRun bridge(broker.Address(), {"--display", "lcd=" + lcd.path()});
  ASSERT_TRUE(probe.AwaitPayload("t/lcd/status", kOpen)) << bridge.Log();
  probe.Publish("t/lcd/set", "before;");
  EXPECT_EQ(lcd.ReadThrough("before;"), "before;");

  // Kill, then Restart, on the same port, so the bridge's reconnect loop finds it again.
  broker.Kill();
  broker.Restart();
  // The probe's own client has to reconnect too, before it can see the bridge's status.
  ASSERT_TRUE(probe.AwaitConnections(2));
  // Online again, as the bridge says after its reconnection; the broker kept nothing.
  ASSERT_TRUE(probe.Await("t/status", 1, seconds(90))) << bridge.Log();
  // The new broker kept nothing, so this state comes from the bridge republishing what it retains
  // once it reconnects.
  EXPECT_TRUE(probe.AwaitPayload("t/lcd/state", "before;"));  // published again at the return
  probe.Publish("t/lcd/set", "after;");
  EXPECT_EQ(lcd.ReadThrough("after;", seconds(30)), "after;") << bridge.Log();
  EXPECT_NE(bridge.Log().find("lost the broker"), std::string::npos);
}

TEST(BridgeProgramTest, CredentialsComeFromAFileAndAWrongPasswordIsRefused) {
  MosquittoBroker broker({std::pair<std::string, std::string>("shop", "s3cret words")});
  PtyPair lcd({.raw = true});
  TemporaryFolder folder("vantrel-bridge-credentials");
  const std::string good = folder.Write("good", "shop\ns3cret words\n").string();
  const std::string bad = folder.Write("bad", "shop\nguess\n").string();
  MqttProbe probe(broker.port(), {"t/#"}, "shop", "s3cret words");

  PtyPair unused({.raw = true});
  // A client id of its own keeps the refused bridge from taking over the good bridge's session.
  BridgeRun refused(broker.Address(), {"--display", "lcd=" + unused.path(), "--credentials", bad,
                                       "--client-id", "refused-bridge"});
  // A refused connection does not end the process, because the link keeps trying.
  EXPECT_TRUE(refused.process().Running());
  BridgeRun bridge(broker.Address(), {"--display", "lcd=" + lcd.path(), "--credentials", good});
  ASSERT_TRUE(probe.AwaitPayload("t/status", "online")) << bridge.Log();
  probe.Publish("t/lcd/set", "signed in;");
  EXPECT_EQ(lcd.ReadThrough("signed in;"), "signed in;");
  // The broker's reason for refusing the connection reaches the refused bridge's log.
  EXPECT_NE(refused.Log().find("not authorised"), std::string::npos) << refused.Log();

  // The environment serves as well.
  PtyPair door({.raw = true});
  // Each assignment is NAME=VALUE, passed into the child's environment.
  BridgeRun from_environment(broker.Address(),
                             {"--display", "door=" + door.path(), "--client-id", "second-bridge"},
                             {"VANTREL_MQTT_USERNAME=shop", "VANTREL_MQTT_PASSWORD=s3cret words"});
  ASSERT_TRUE(probe.AwaitPayload("t/door/status", kOpen)) << from_environment.Log();
}

TEST(BridgeProgramTest, MqttsTrustsTheBrokerThatTheCaFileVouchesFor) {
  MosquittoBroker broker(MosquittoBroker::Tls{});
  PtyPair lcd({.raw = true});
  BridgeRun bridge(broker.Address(),
                   {"--display", "lcd=" + lcd.path(), "--ca-file", broker.ca_file()});
  // The test's client cannot read TLS; the bridge's log says it connected, and the display is
  // served.
  EXPECT_TRUE(Eventually([&] { return bridge.Log().find("connected to") != std::string::npos; }))
      << bridge.Log();
  // Without the CA the system's certificates vouch for nobody here: no connection.
  PtyPair other({.raw = true});
  // With no CA file the link falls back to /etc/ssl/certs, which does not vouch for the test
  // broker.
  BridgeRun untrusted(broker.Address(), {"--display", "lcd=" + other.path(), "--client-id", "x"});
  // A fixed two-second window; no connection within it is the only thing checked.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(untrusted.Log().find("connected to"), std::string::npos) << untrusted.Log();
}

TEST(BridgeProgramTest, HomeAssistantFindsEachDisplayAsATextEntity) {
  MosquittoBroker broker;
  PtyPair lcd({.raw = true});
  MqttProbe probe(broker.port(), {"homeassistant/#"});
  BridgeRun bridge(broker.Address(), {"--display", "lcd=" + lcd.path(), "--home-assistant"});
  std::string node;
  // Every byte of the host name that is not alphanumeric or - becomes _, so "till.local" gives
  // "till_local".
  for (const char c : HostName())
    node += std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
  const std::optional<std::string> config =
      probe.Await("homeassistant/text/" + node + "/lcd/config");
  ASSERT_TRUE(config) << bridge.Log();
  // The config must tie the display's entity to its set and state topics and to the bridge's
  // availability topic.
  for (const char* part :
       {R"("command_topic":"t/lcd/set")", R"("state_topic":"t/lcd/state")",
        R"("availability_topic":"t/status")", R"("payload_available":"online")"}) {
    EXPECT_NE(config->find(part), std::string::npos) << *config;
  }
}

}  // namespace
}  // namespace vantrel::test
