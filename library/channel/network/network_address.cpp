#include "network/network_address.h"

#include <strings.h>

#include <charconv>

namespace vantrel {
namespace {

struct Scheme {
  std::string_view prefix;
  NetworkProtocol protocol;
};

constexpr Scheme kSchemes[] = {
    {"rfc2217://", NetworkProtocol::kRfc2217},
    {"tcp://", NetworkProtocol::kRawTcp},
};

const Scheme* SchemeOf(std::string_view name) {
  for (const Scheme& scheme : kSchemes) {
    if (name.size() >= scheme.prefix.size() &&
        strncasecmp(name.data(), scheme.prefix.data(), scheme.prefix.size()) == 0) {
      return &scheme;
    }
  }
  return nullptr;
}

class NetworkErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "vantrel network port"; }

  std::string message(int value) const override {
    switch (static_cast<NetworkError>(value)) {
      case NetworkError::kMalformedAddress:
        return "malformed network address: write rfc2217://HOST:PORT or tcp://HOST:PORT";
      case NetworkError::kHostNotFound:
        return "host not found";
      case NetworkError::kNoAnswer:
        return "no answer from the host";
      case NetworkError::kNotRfc2217:
        return "the server does not offer the COM port option (RFC 2217) in binary";
      case NetworkError::kNoReply:
        return "no answer from the server to the Telnet negotiation or a COM port request "
               "(a raw TCP port? then write tcp://)";
      case NetworkError::kSettingRefused:
        return "the server refused the line setting";
      case NetworkError::kBrokenTelnet:
        return "the server broke the Telnet protocol";
      case NetworkError::kConnectionClosed:
        return "connection closed by the server";
    }
    return "unknown network port error";
  }
};

}  // namespace

bool IsNetworkAddress(std::string_view name) {
  return SchemeOf(name) != nullptr;
}

std::optional<NetworkAddress> ParseNetworkAddress(std::string_view name) {
  const Scheme* scheme = SchemeOf(name);
  if (scheme == nullptr) return std::nullopt;
  std::string_view rest = name.substr(scheme->prefix.size());
  std::string_view host;
  if (rest.starts_with('[')) {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = rest.substr(1, close - 1);
    rest.remove_prefix(close + 1);
    if (!rest.starts_with(':')) return std::nullopt;
  } else {
    const size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = rest.substr(0, colon);
    // An unbracketed IPv6 address cannot be told from its port.
    if (host.find(':') != std::string_view::npos || host.find('/') != std::string_view::npos) {
      return std::nullopt;
    }
    rest.remove_prefix(colon);
  }
  const std::string_view port = rest.substr(1);
  unsigned number = 0;
  const auto [end, parsed] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (host.empty() || port.empty() || parsed != std::errc() || end != port.data() + port.size() ||
      port[0] == '0' || number > 65535) {
    return std::nullopt;
  }
  return NetworkAddress{scheme->protocol, std::string(host), std::string(port)};
}

const char* ProtocolName(NetworkProtocol protocol) {
  return protocol == NetworkProtocol::kRfc2217 ? "RFC 2217" : "raw TCP";
}

const std::error_category& NetworkCategory() {
  static const NetworkErrorCategory category;
  return category;
}

std::error_code make_error_code(NetworkError error) {
  return {static_cast<int>(error), NetworkCategory()};
}

}  // namespace vantrel
