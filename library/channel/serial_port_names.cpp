#include "serial_port_names.h"

#include <strings.h>

#include <cstring>

#include "line_rules.h"

namespace vantrel {

std::optional<unsigned> ParsePortName(const char* name) {
  const size_t prefix = std::strlen(kPortNamePrefix);
  if (name == nullptr || strncasecmp(name, kPortNamePrefix, prefix) != 0) return std::nullopt;
  const char* digits = name + prefix;
  if (*digits < '1' || *digits > '9') return std::nullopt;  // no zero, sign or leading zero
  unsigned long port = 0;
  for (const char* p = digits; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    port = port * 10 + static_cast<unsigned>(*p - '0');
    if (port > kHighestPortNumber) return std::nullopt;  // no system numbers its ports beyond this
  }
  return static_cast<unsigned>(port);
}

}  // namespace vantrel
