// What `vantrel bridge` is asked to do, and the checks of it that need no broker and no port:
// the broker's address, the displays' names and devices, the topics and the credentials.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "send_request.h"

namespace vantrel::cli::bridge {

// The largest payload a display takes by default, as the largest screen a watched file gives.
inline constexpr size_t kDefaultLargestPayload = 64 * 1024;

struct BridgeOptions {
  std::string broker;            // mqtt://HOST[:PORT] or mqtts://HOST[:PORT]
  std::string ca_file;           // with mqtts://: the certificates that vouch for the broker
  std::string credentials_file;  // a file of two lines, the user name and the password
  std::string base;              // the topics' base, ending in "/"; empty for vantrel/HOST/
  std::string client_id;         // the session's name at the broker; empty for vantrel-bridge-HOST
  std::vector<std::string> displays;  // each NAME=DEVICE[,BAUD], as --display gives it
  bool home_assistant = false;        // publish Home Assistant's discovery configs
  std::string discovery_prefix = "homeassistant";
  size_t largest_payload = kDefaultLargestPayload;
  bool verbose = false;
};

struct BrokerAddress {
  bool tls = false;
  std::string host;
  int port = 1883;
};

// The broker of "mqtt://HOST[:PORT]" (1883 by default) or "mqtts://HOST[:PORT]" (8883); an IPv6
// host in brackets. Nothing for anything else, with why in error.
std::optional<BrokerAddress> ParseBroker(std::string_view url, std::string& error);

// Why name cannot name a display (empty, or a "+", "#", "/" or control byte, which would make
// its topics wildcards, deeper levels or unreadable), or "" when it can.
std::string CheckDisplayName(std::string_view name);

struct ServedDisplay {
  std::string name;
  SendTarget target;  // a port number or a device (a path, rfc2217:// or tcp://), and the rate
};

// One --display NAME=DEVICE[,BAUD]: DEVICE a port number or anything --device takes. Nothing
// when it is malformed, with why in error. The port and rate are checked later (CheckTarget).
std::optional<ServedDisplay> ParseDisplay(std::string_view text, std::string& error);

// The user name and password for the broker.
struct Credentials {
  std::string username;
  std::string password;
};

// The credentials from file (its first line the user name, its second the password), or, with
// no file, from VANTREL_MQTT_USERNAME and VANTREL_MQTT_PASSWORD; none when neither gives a user
// name. Nothing with why in error when the file cannot be read or has no user name.
std::optional<std::optional<Credentials>> ReadCredentials(const std::string& file,
                                                          std::string& error);

// Reads a bridge's configuration file into options: one NAME = VALUE a line, NAME a long option
// of the command line without its dashes (broker, ca-file, credentials, base, client-id,
// display, home-assistant, discovery-prefix, max-payload, verbose), VALUE as the option takes
// it, in double quotes or not; display may come on many lines; "#" starts a comment line.
// given(name) says whether the command line gave the option, which then wins (displays add up).
// Nothing when the file cannot be read or a line is malformed, with why (and where) in error.
bool ReadConfigFile(const std::string& file, const std::function<bool(std::string_view)>& given,
                    BridgeOptions& options, std::string& error);

// base with a "/" at its end; the default base for host when base is empty.
std::string BaseTopic(std::string_view base, std::string_view host);

// s as a JSON string, quotes included; bytes that are not UTF-8 are written as U+FFFD.
std::string JsonString(std::string_view s);

}  // namespace vantrel::cli::bridge
