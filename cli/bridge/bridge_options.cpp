/*
 * Parses and checks the bridge's settings without touching the network or a port: the broker URL,
 * each display, the credentials, a NAME = VALUE configuration file, the base topic, and JSON
 * quoting for the texts the bridge builds. Each parser reports a failure by returning nothing or
 * false with a message in error, which the caller prints. ReadConfigFile fills a BridgeOptions
 * only where the command line did not give the setting, through the given callback.
 */
#include "bridge_options.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vantrel::cli::bridge {

std::optional<BrokerAddress> ParseBroker(std::string_view url, std::string& error) {
  BrokerAddress address;
  std::string_view rest;
  if (url.starts_with("mqtt://")) {
    rest = url.substr(7);
  } else if (url.starts_with("mqtts://")) {
    rest = url.substr(8);
    address.tls = true;
    address.port = 8883;
  } else {
    error = "the broker is mqtt://HOST[:PORT] or mqtts://HOST[:PORT]";
    return std::nullopt;
  }
  // Only one trailing "/" is dropped; any other path leaves a "/" in the host and fails the host
  // check below.
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  std::string_view port;
  if (rest.starts_with('[')) {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos) {
      error = "the broker's IPv6 address has no closing ]";
      return std::nullopt;
    }
    // The brackets are not kept, so "[::1]" gives host "::1"; with nothing after "]" the scheme's
    // default port stays.
    address.host = std::string(rest.substr(1, close - 1));
    rest.remove_prefix(close + 1);
    if (!rest.empty() && rest.front() != ':') {
      error = "the broker's address has something after its ]";
      return std::nullopt;
    }
    if (!rest.empty()) port = rest.substr(1);
  } else if (const size_t colon = rest.find(':'); colon != std::string_view::npos) {
    address.host = std::string(rest.substr(0, colon));
    port = rest.substr(colon + 1);
    if (port.empty()) {
      error = "the broker's port is empty";
      return std::nullopt;
    }
  } else {
    address.host = std::string(rest);
  }
  // "@" is refused, so user:password@host is not taken; the user name and password come only from
  // ReadCredentials.
  if (address.host.empty() || address.host.find_first_of("/@?# ") != std::string::npos) {
    error = "the broker's host is empty or malformed";
    return std::nullopt;
  }
  if (!port.empty()) {
    int number = 0;
    // number is checked against 65535 before each new digit, so it never passes 655359 and cannot
    // overflow int: "65536" ends at 65536 and fails the range test, "655360" stops at its sixth
    // digit as -1, and "0" fails too.
    for (const char c : port) {
      if (c < '0' || c > '9' || number > 65535) {
        number = -1;
        break;
      }
      number = number * 10 + (c - '0');
    }
    if (number < 1 || number > 65535) {
      error = "the broker's port is not a number from 1 to 65535";
      return std::nullopt;
    }
    address.port = number;
  }
  return address;
}

std::string CheckDisplayName(std::string_view name) {
  if (name.empty()) return "a display's name is empty";
  // Bytes from 0x80 up pass, so a name may be UTF-8.
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '+' || c == '#' || c == '/') {
      return "a display's name may not hold \"+\", \"#\" or \"/\"";
    }
    if (byte < 0x20 || byte == 0x7f) return "a display's name may not hold control bytes";
  }
  return {};
}

std::optional<ServedDisplay> ParseDisplay(std::string_view text, std::string& error) {
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    error = "a display is NAME=DEVICE[,BAUD]";
    return std::nullopt;
  }
  ServedDisplay served;
  served.name = std::string(text.substr(0, equals));
  if (error = CheckDisplayName(served.name); !error.empty()) return std::nullopt;
  std::string_view device = text.substr(equals + 1);
  // A rate after the last comma; a device path with a comma keeps it when no number follows.
  if (const size_t comma = device.rfind(','); comma != std::string_view::npos) {
    // "/dev/ttyUSB0,115200" gives device "/dev/ttyUSB0" at 115200; "a,b" or a trailing comma with
    // no digits leaves the whole text as the device.
    const std::string_view rate = device.substr(comma + 1);
    if (!rate.empty() && rate.find_first_not_of("0123456789") == std::string_view::npos) {
      // At most seven digits keeps atoi within int; whether the rate is usable is left to
      // CheckTarget.
      if (rate.size() > 7) {
        error = "the rate of display " + served.name + " is too large";
        return std::nullopt;
      }
      served.target.baud_rate = std::atoi(std::string(rate).c_str());
      device = device.substr(0, comma);
    }
  }
  if (device.empty()) {
    error = "display " + served.name + " names no device";
    return std::nullopt;
  }
  // One to three digits name a port number: "3" gives port 3, while "1234" or "COM3" stays a
  // device string.
  if (device.size() <= 3 && device.find_first_not_of("0123456789") == std::string_view::npos) {
    served.target.port = std::atoi(std::string(device).c_str());
  } else {
    served.target.device = std::string(device);
  }
  return served;
}

std::optional<std::optional<Credentials>> ReadCredentials(const std::string& file,
                                                          std::string& error) {
  Credentials credentials;
  if (!file.empty()) {
    std::ifstream in(file);
    if (!in) {
      error = "cannot read the credentials file " + file;
      return std::nullopt;
    }
    std::getline(in, credentials.username);
    std::getline(in, credentials.password);
    // One carriage return is stripped from each line, so a file with CRLF ends gives the same
    // strings; a missing second line leaves the password empty.
    for (std::string* line : {&credentials.username, &credentials.password}) {
      if (!line->empty() && line->back() == '\r') line->pop_back();
    }
    if (credentials.username.empty()) {
      error = "the credentials file " + file + " has no user name on its first line";
      return std::nullopt;
    }
    return std::optional<Credentials>(credentials);
  }
  const char* username = std::getenv("VANTREL_MQTT_USERNAME");
  // Without a file, an unset or empty user name means no credentials (an engaged outer optional
  // holding an empty one), not an error; an unset password becomes empty.
  if (username == nullptr || *username == '\0') return std::optional<Credentials>();
  credentials.username = username;
  if (const char* password = std::getenv("VANTREL_MQTT_PASSWORD")) credentials.password = password;
  return std::optional<Credentials>(credentials);
}

namespace {

// Spaces and tabs go at both ends, a carriage return only at the end, as getline leaves it there
// on CRLF files.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

bool ReadConfigFile(const std::string& file, const std::function<bool(std::string_view)>& given,
                    BridgeOptions& options, std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = "cannot read the configuration file " + file;
    return false;
  }
  std::string line;
  // number counts every line from 1, blank and comment lines included, so the error's position
  // matches what an editor shows.
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string where = file + ":" + std::to_string(number) + ": ";
    const std::string_view text = Trimmed(line);
    if (text.empty() || text.front() == '#') continue;
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
      error = where + "a line is NAME = VALUE";
      return false;
    }
    const std::string name(Trimmed(text.substr(0, equals)));
    std::string_view value = Trimmed(text.substr(equals + 1));
    // Only a pair of quotes at both ends is removed, with no unescaping: "a b" gives a b, while a
    // lone quote stays in the value.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    // The value is read, and flags are checked, even when the command line gave the option; only
    // the assignment is skipped.
    const auto set_text = [&](std::string& field) {
      if (!given(name)) field = std::string(value);
    };
    const auto set_flag = [&](bool& field) {
      if (value != "true" && value != "false") {
        error = where + name + " is true or false";
        return false;
      }
      if (!given(name)) field = value == "true";
      return true;
    };
    if (name == "broker") {
      set_text(options.broker);
    } else if (name == "ca-file") {
      set_text(options.ca_file);
    } else if (name == "credentials") {
      set_text(options.credentials_file);
    } else if (name == "base") {
      set_text(options.base);
    } else if (name == "client-id") {
      set_text(options.client_id);
    } else if (name == "discovery-prefix") {
      set_text(options.discovery_prefix);
    } else if (name == "display") {
      // display ignores given: every file display is appended, and the caller appends the command
      // line's after them.
      options.displays.emplace_back(value);
    } else if (name == "home-assistant") {
      if (!set_flag(options.home_assistant)) return false;
    } else if (name == "verbose") {
      if (!set_flag(options.verbose)) return false;
    } else if (name == "max-payload") {
      const std::string digits(value);
      // At most eight digits keeps stoul within range; zero is refused as on the command line.
      if (digits.empty() || digits.size() > 8 ||
          digits.find_first_not_of("0123456789") != std::string::npos || std::stoul(digits) == 0) {
        error = where + "max-payload is a number of bytes";
        return false;
      }
      if (!given(name)) options.largest_payload = std::stoul(digits);
    } else {
      error = where + "no such setting: " + name;
      return false;
    }
  }
  return true;
}

// "" with host "pi" gives "vantrel/pi/", and "home" gives "home/"; the result is never empty, so
// back() is defined.
std::string BaseTopic(std::string_view base, std::string_view host) {
  std::string topic = base.empty() ? "vantrel/" + std::string(host) + "/" : std::string(base);
  if (topic.back() != '/') topic += '/';
  return topic;
}

std::string JsonString(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    const auto byte = static_cast<unsigned char>(s[i]);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
      ++i;
    } else if (byte == '\n') {
      out += "\\n";
      ++i;
    } else if (byte < 0x20 || byte == 0x7f) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
      ++i;
    } else if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++i;
    } else {
      // A whole UTF-8 sequence goes as it is; a broken one as the replacement character.
      const size_t length = byte >= 0xf0 && byte < 0xf5   ? 4
                            : byte >= 0xe0                ? 3
                            : byte >= 0xc2 && byte < 0xe0 ? 2
                                                          : 0;
      bool whole = length != 0 && i + length <= s.size();
      for (size_t k = 1; whole && k < length; ++k) {
        whole = (static_cast<unsigned char>(s[i + k]) & 0xc0) == 0x80;
      }
      if (whole) {
        out.append(s.substr(i, length));
        i += length;
      } else {
        out += "\xef\xbf\xbd";
        ++i;
      }
    }
  }
  return out + "\"";
}

}  // namespace vantrel::cli::bridge
