// The four sends as one table, for tests that hold each of them to the same expectation.
//
//   for (const Send& send : kSends) send.call("<65>text");
#pragma once

#include <functional>
#include <string>

#include "loaded_library.h"
#include "ole_text.h"

namespace vantrel::abi_test {

// A send as a function of the text's bytes; the text is the caller's (CallerText) for the sends
// by value, one of the shared allocator's (OwnedText) for those by reference.
struct Send {
  const char* name;
  std::function<void(const std::string& bytes)> call;
};

inline const Send kSends[] = {
    {"SER_SEND_BV", [](const std::string& b) { Library().ser_send_bv(CallerText(b).get()); }},
    {"SER_RAWSEND_BV", [](const std::string& b) { Library().ser_rawsend_bv(CallerText(b).get()); }},
    {"SER_SEND",
     [](const std::string& b) {
       OwnedText text(b);
       Library().ser_send(text.variable());
     }},
    {"SER_RAWSEND",
     [](const std::string& b) {
       OwnedText text(b);
       Library().ser_rawsend(text.variable());
     }},
};

}  // namespace vantrel::abi_test
