/*
 * Table-driven checks of the bridge's option parsing: broker URLs, display specs, JSON string
 * escaping, where credentials come from, and the config file. In each table, a row whose ok is
 * true lists the fields it expects. A refused row only needs a non-empty error, so the wording is
 * not pinned. The config-file cases are the exception: each looks for a fragment of the error. The
 * credentials test sets and unsets environment variables of the process, and the other tests touch
 * only a temporary folder.
 */
#include "bridge_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/temporary_folder.h"

namespace vantrel::cli::bridge {
namespace {

TEST(BrokerAddressTest, TakesMqttAndMqttsWithTheirDefaultPortsAndRefusesTheRest) {
  // The fields after ok keep their defaults, so a refused row is written as just the URL and
  // false.
  struct Case {
    const char* url;
    bool ok;
    bool tls = false;
    const char* host = "";
    int port = 0;
  };
  // With no port in the URL, 1883 is expected for mqtt and 8883 for mqtts. An IPv6 host comes back
  // without its brackets. An empty host, a bare colon, port 0, port 65536, a non-digit port, user
  // info and an unclosed bracket are all refused.
  const Case cases[] = {
      {"mqtt://broker", true, false, "broker", 1883},
      {"mqtt://10.0.0.2:1884", true, false, "10.0.0.2", 1884},
      {"mqtts://broker.example/", true, true, "broker.example", 8883},
      {"mqtts://[::1]:8884", true, true, "::1", 8884},
      {"http://broker", false},
      {"mqtt://", false},
      {"mqtt://broker:", false},
      {"mqtt://broker:0", false},
      {"mqtt://broker:65536", false},
      {"mqtt://broker:12x", false},
      {"mqtt://user@broker", false},
      {"mqtt://[::1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::string error;
    const std::optional<BrokerAddress> address = ParseBroker(c.url, error);
    // ASSERT ends this row before address is dereferenced when its presence is wrong, and the
    // streamed error explains an unexpected refusal.
    ASSERT_EQ(address.has_value(), c.ok) << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(address->tls, c.tls);
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
  }
}

TEST(ServedDisplayTest, ReadsNameDeviceAndRateAndRefusesNamesThatWouldBreakTopics) {
  struct Case {
    const char* text;
    bool ok;
    const char* name = "";
    int port = 0;
    const char* device = "";
    int baud = 0;
  };
  // A bare number after = is the port number. Anything else is the device, and the port stays 1.
  // The rate after a comma defaults to 9600. Names may hold spaces and non-ASCII bytes, but not +,
  // #, /, a tab or DEL.
  const Case cases[] = {
      {"till=1", true, "till", 1, "", 9600},
      {"till=3,19200", true, "till", 3, "", 19200},
      {"door=/dev/ttyUSB0", true, "door", 1, "/dev/ttyUSB0", 9600},
      {"door=/dev/ttyUSB0,4800", true, "door", 1, "/dev/ttyUSB0", 4800},
      {"line 2=rfc2217://10.0.0.5:2000", true, "line 2", 1, "rfc2217://10.0.0.5:2000", 9600},
      {"café=tcp://h:4000,2400", true, "café", 1, "tcp://h:4000", 2400},
      {"till", false},
      {"=1", false},
      {"till=", false},
      {"till=,9600", false},
      {"a+b=1", false},
      {"a#=1", false},
      {"a/b=1", false},
      {"a\tb=1", false},
      {"a\x7f=1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const std::optional<ServedDisplay> served = ParseDisplay(c.text, error);
    ASSERT_EQ(served.has_value(), c.ok) << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(served->name, c.name);
    EXPECT_EQ(served->target.port, c.port);
    EXPECT_EQ(served->target.device, c.device);
    EXPECT_EQ(served->target.baud_rate, c.baud);
  }
}

TEST(JsonStringTest, EscapesQuotesControlBytesAndBrokenUtf8) {
  EXPECT_EQ(JsonString("a\"b\\c\nd"), R"("a\"b\\c\nd")");
  EXPECT_EQ(JsonString(std::string("\x00\x1b", 2)), R"("\u0000\u001b")");
  // Well-formed multi-byte UTF-8 passes through unchanged. Each invalid byte, here a lone 0xff and
  // a lead byte with nothing after it, becomes the same three-byte sequence.
  EXPECT_EQ(JsonString("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
  EXPECT_EQ(JsonString("\xff\xc3"), "\"\xef\xbf\xbd\xef\xbf\xbd\"");
}

TEST(CredentialsTest, ComeFromTheFileOrTheEnvironment) {
  test::TemporaryFolder folder("vantrel-bridge-credentials");
  const std::string file = (folder.path() / "credentials").string();
  // The file's first line is the user name and its second the password. The CR before a newline is
  // dropped, and the space inside the password is kept.
  std::ofstream(file) << "shop\r\nsecret words\n";
  std::string error;
  // The result is an optional of an optional. The outer one is empty on failure, and the inner one
  // is empty when no credentials were given at all.
  auto credentials = ReadCredentials(file, error);
  ASSERT_TRUE(credentials && *credentials) << error;
  EXPECT_EQ((*credentials)->username, "shop");
  EXPECT_EQ((*credentials)->password, "secret words");

  // A file with no user name is an error, and so is a missing file.
  std::ofstream(file) << "\n";
  EXPECT_FALSE(ReadCredentials(file, error));
  EXPECT_NE(error.find("no user name"), std::string::npos);
  EXPECT_FALSE(ReadCredentials((folder.path() / "missing").string(), error));

  // Unsetting the variable first keeps the test's own environment from turning the empty-path case
  // into credentials.
  unsetenv("VANTREL_MQTT_USERNAME");
  credentials = ReadCredentials("", error);
  ASSERT_TRUE(credentials);
  EXPECT_FALSE(*credentials);
  setenv("VANTREL_MQTT_USERNAME", "env-user", 1);
  setenv("VANTREL_MQTT_PASSWORD", "env-pass", 1);
  credentials = ReadCredentials("", error);
  // Both variables are removed before the assertions, so a failing ASSERT cannot leave them set
  // for later tests.
  unsetenv("VANTREL_MQTT_USERNAME");
  unsetenv("VANTREL_MQTT_PASSWORD");
  ASSERT_TRUE(credentials && *credentials);
  EXPECT_EQ((*credentials)->username, "env-user");
  EXPECT_EQ((*credentials)->password, "env-pass");
}

TEST(ConfigFileTest, ReadsEachSettingAndLetsTheCommandLineWin) {
  test::TemporaryFolder folder("vantrel-bridge-config");
  // The file holds a comment, a quoted value with a space in it, leading blanks, no spaces around
  // =, a CRLF ending and a blank line. display appears twice, and both values are kept in order.
  const std::string file = folder
                               .Write("bridge.conf",
                                      "# the till's displays\n"
                                      "broker = mqtts://broker.shop:8883\n"
                                      "ca-file = \"/etc/ssl/shop ca.pem\"\n"
                                      "  credentials=/etc/vantrel/credentials\r\n"
                                      "\n"
                                      "base = shop/till-3/\n"
                                      "display = customer=/dev/ttyUSB0,9600\n"
                                      "display = pole=rfc2217://10.0.0.9:2000\n"
                                      "home-assistant = true\n"
                                      "max-payload = 1024\n")
                               .string();
  BridgeOptions options;
  std::string error;
  // The callback says whether a setting already came from the command line. Answering false for
  // every name lets the file set everything.
  ASSERT_TRUE(ReadConfigFile(
      file, [](std::string_view) { return false; }, options, error))
      << error;
  EXPECT_EQ(options.broker, "mqtts://broker.shop:8883");
  EXPECT_EQ(options.ca_file, "/etc/ssl/shop ca.pem");
  EXPECT_EQ(options.credentials_file, "/etc/vantrel/credentials");
  EXPECT_EQ(options.base, "shop/till-3/");
  EXPECT_EQ(options.displays, (std::vector<std::string>{"customer=/dev/ttyUSB0,9600",
                                                        "pole=rfc2217://10.0.0.9:2000"}));
  EXPECT_TRUE(options.home_assistant);
  EXPECT_EQ(options.largest_payload, 1024u);

  BridgeOptions from_command_line;
  from_command_line.broker = "mqtt://elsewhere";
  // Answering true for broker keeps the command line's value, while the file still fills base and
  // the rest.
  ASSERT_TRUE(ReadConfigFile(
      file, [](std::string_view name) { return name == "broker"; }, from_command_line, error));
  EXPECT_EQ(from_command_line.broker, "mqtt://elsewhere");
  EXPECT_EQ(from_command_line.base, "shop/till-3/");

  struct Case {
    const char* text;
    const char* error;
  };
  // Each case gives a fragment that the error must contain. The file:line prefix counts from 1,
  // comment lines included. max-payload refuses both zero and a suffix.
  const Case cases[] = {
      {"broker\n", "bad.conf:1: a line is NAME = VALUE"},
      {"# fine\npassword = secret\n", "bad.conf:2: no such setting: password"},
      {"verbose = yes\n", "verbose is true or false"},
      {"max-payload = 0\n", "max-payload is a number"},
      {"max-payload = 12k\n", "max-payload is a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string bad = folder.Write("bad.conf", c.text).string();
    BridgeOptions ignored;
    EXPECT_FALSE(ReadConfigFile(
        bad, [](std::string_view) { return false; }, ignored, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  EXPECT_FALSE(ReadConfigFile((folder.path() / "missing").string(),
                              [](std::string_view) { return false; }, options, error));
}

}  // namespace
}  // namespace vantrel::cli::bridge
