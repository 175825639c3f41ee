/*
 * Encodes what the client sends to a port server and decodes what the server sends back.
 * AppendData doubles each 0xFF, and DataBytesWithin counts how many data bytes a prefix of that
 * encoding carries. Decoder::Feed is a byte-at-a-time state machine whose state lasts across
 * calls, so a command split between two reads still completes. ComPortClient feeds it, queues its
 * answers to negotiations until TakeAnswers empties the queue, and keeps each COM port reply by
 * command until the next Request for that command clears it.
 */
#include "network/telnet_codec.h"

#include <algorithm>
#include <utility>

namespace vantrel::telnet {
namespace {

// The commands of RFC 854 other than the option verbs, SB and SE: NOP (241) to GA (249).
constexpr uint8_t kNop = 241;
constexpr uint8_t kGoAhead = 249;

// WantedHere lists the options the client turns on at its own end when the server sends DO;
// WantedThere lists those it lets the server turn on when it sends WILL, and it leaves out the COM
// port option.
bool WantedHere(uint8_t option) {
  return option == kBinary || option == kSuppressGoAhead || option == kComPortOption;
}

bool WantedThere(uint8_t option) {
  return option == kBinary || option == kSuppressGoAhead;
}

}  // namespace

void AppendData(std::string& wire, std::span<const uint8_t> data) {
  // Every 0xFF takes two bytes on the wire, so the reserve counts it twice and the loop never
  // reallocates.
  wire.reserve(wire.size() + data.size() +
               static_cast<size_t>(std::count(data.begin(), data.end(), kIac)));
  for (const uint8_t byte : data) {
    wire.push_back(static_cast<char>(byte));
    if (byte == kIac) wire.push_back(static_cast<char>(kIac));
  }
}

// Each data byte adds one wire byte, or two for a 0xFF, and the loop stops at the first byte whose
// encoding runs past wire_bytes. For example, data {0x41, 0xFF, 0x42} with wire_bytes 2 reaches
// wire 1, then 3 > 2, so the count is 1, because half of the doubled 0xFF does not count.
size_t DataBytesWithin(std::span<const uint8_t> data, size_t wire_bytes) {
  size_t wire = 0;
  size_t count = 0;
  for (const uint8_t byte : data) {
    wire += byte == kIac ? 2 : 1;
    if (wire > wire_bytes) break;
    ++count;
  }
  return count;
}

std::string ComPortRequest(ComPortCommand command, std::span<const uint8_t> value) {
  std::string wire = {static_cast<char>(kIac), static_cast<char>(kSb),
                      static_cast<char>(kComPortOption), static_cast<char>(command)};
  AppendData(wire, value);
  wire += {static_cast<char>(kIac), static_cast<char>(kSe)};
  return wire;
}

// 9600 becomes {0, 0, 0x25, 0x80}, and BaudRateOf turns those bytes back into 9600.
std::vector<uint8_t> BaudRateValue(uint32_t baud_rate) {
  return {static_cast<uint8_t>(baud_rate >> 24), static_cast<uint8_t>(baud_rate >> 16),
          static_cast<uint8_t>(baud_rate >> 8), static_cast<uint8_t>(baud_rate)};
}

std::optional<uint32_t> BaudRateOf(std::span<const uint8_t> value) {
  if (value.size() != 4) return std::nullopt;
  return uint32_t{value[0]} << 24 | uint32_t{value[1]} << 16 | uint32_t{value[2]} << 8 |
         uint32_t{value[3]};
}

bool Decoder::Feed(std::span<const uint8_t> bytes, std::vector<Event>& events) {
  for (const uint8_t byte : bytes) {
    switch (state_) {
      case State::kData:
        // A lone IAC only changes state, and the next byte decides whether it was a command or an
        // escaped 0xFF.
        if (byte == kIac) {
          state_ = State::kCommand;
        } else {
          ++data_bytes_;
        }
        break;
      case State::kCommand:
        if (byte == kIac) {
          ++data_bytes_;
          state_ = State::kData;
        } else if (byte >= kWill) {
          verb_ = byte;
          state_ = State::kOption;
        } else if (byte == kSb) {
          state_ = State::kSubOption;
        } else if (byte >= kNop && byte <= kGoAhead) {
          events.push_back(Command{byte});
          state_ = State::kData;
        } else {
          state_ = State::kBroken;  // SE with no SB before it, or no command at all
        }
        break;
      case State::kOption:
        events.push_back(Negotiation{verb_, byte});
        state_ = State::kData;
        break;
      case State::kSubOption:
        sub_ = Subnegotiation{byte, {}};
        state_ = State::kSubValue;
        break;
      case State::kSubValue:
        if (byte == kIac) {
          state_ = State::kSubCommand;
        } else if (sub_.value.size() == kLongestValue) {
          state_ = State::kBroken;
        } else {
          sub_.value.push_back(byte);
        }
        break;
      case State::kSubCommand:
        if (byte == kSe) {
          events.push_back(std::move(sub_));
          sub_ = {};
          state_ = State::kData;
        } else if (byte == kIac && sub_.value.size() < kLongestValue) {
          sub_.value.push_back(kIac);
          state_ = State::kSubValue;
        } else {
          state_ = State::kBroken;
        }
        break;
      case State::kBroken:
        // Once the stream is broken it stays broken: later bytes are not read, and the events
        // appended before the break are kept.
        return false;
    }
  }
  return state_ != State::kBroken;
}

ComPortClient::ComPortClient() {
  std::fill(std::begin(ours_), std::end(ours_), Agreement::kOff);
  std::fill(std::begin(theirs_), std::end(theirs_), Agreement::kOff);
}

std::string ComPortClient::Start() {
  std::string wire;
  auto ask = [&](uint8_t verb, uint8_t option, Agreement& state) {
    // The state is marked kPending before any answer comes, so Negotiate takes the server's
    // agreement as the answer to this request and does not answer it again.
    state = Agreement::kPending;
    wire += {static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
  };
  ask(kWill, kBinary, ours_[kBinary]);
  ask(kDo, kBinary, theirs_[kBinary]);
  ask(kWill, kSuppressGoAhead, ours_[kSuppressGoAhead]);
  ask(kDo, kSuppressGoAhead, theirs_[kSuppressGoAhead]);
  ask(kWill, kComPortOption, ours_[kComPortOption]);
  return wire;
}

bool ComPortClient::Receive(std::span<const uint8_t> bytes) {
  std::vector<Decoder::Event> events;
  const bool intact = decoder_.Feed(bytes, events);
  // What came before a break is still taken in: it may hold the reason for it.
  for (const Decoder::Event& event : events) {
    if (const auto* negotiation = std::get_if<Decoder::Negotiation>(&event)) {
      Negotiate(negotiation->verb, negotiation->option);
    } else if (const auto* sub = std::get_if<Decoder::Subnegotiation>(&event)) {
      Subnegotiate(*sub);
    }
  }
  return intact;
}

std::string ComPortClient::TakeAnswers() {
  return std::exchange(answers_, {});
}

void ComPortClient::Answer(uint8_t verb, uint8_t option) {
  answers_ += {static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

// RFC 1143's rules for a party that only ever asks to turn options on: a request for the state
// in force is not answered, an answer to an own request is not answered again.
void ComPortClient::Negotiate(uint8_t verb, uint8_t option) {
  // DO and DONT concern this side, WILL and WONT the server's. For example, a DO BINARY after
  // Start finds kPending and sets kOn without an answer, while a DO for an unwanted option is
  // answered with WONT and its state stays kOff.
  const bool here = verb == kDo || verb == kDont;
  const bool enable = verb == kDo || verb == kWill;
  Agreement& state = here ? ours_[option] : theirs_[option];
  const bool wanted = here ? WantedHere(option) : WantedThere(option);
  const uint8_t agree = here ? kWill : kDo;
  const uint8_t refuse = here ? kWont : kDont;
  if (enable) {
    if (!wanted) {
      Answer(refuse, option);
    } else if (state != Agreement::kOn) {
      if (state == Agreement::kOff) Answer(agree, option);
      state = Agreement::kOn;
    }
  } else if (state != Agreement::kOff) {
    // Only an option that was on gets a refusal; a kPending option that is refused simply becomes
    // kOff, since the refusal answers our own request.
    if (state == Agreement::kOn) Answer(refuse, option);
    state = Agreement::kOff;
  }
}

void ComPortClient::Subnegotiate(const Decoder::Subnegotiation& sub) {
  // A server reply carries its command code plus kServerReply, so codes below that are client
  // requests and are ignored here.
  if (sub.option != kComPortOption || sub.value.empty() || sub.value[0] < kServerReply) return;
  const uint8_t command = sub.value[0] - kServerReply;
  // HandOver checks this flag and stops encoding data while it is set.
  if (command == static_cast<uint8_t>(ComPortCommand::kFlowControlSuspend)) suspended_ = true;
  if (command == static_cast<uint8_t>(ComPortCommand::kFlowControlResume)) suspended_ = false;
  // The stored value is the reply without its command byte.
  replies_[command] = std::vector<uint8_t>(sub.value.begin() + 1, sub.value.end());
}

std::string ComPortClient::Request(ComPortCommand command, std::span<const uint8_t> value) {
  // The old reply is cleared before the new request goes out, so a later Reply reflects only an
  // answer to this request, which AwaitTaken and Finish wait for.
  replies_[static_cast<uint8_t>(command)].reset();
  return ComPortRequest(command, value);
}

const std::optional<std::vector<uint8_t>>& ComPortClient::Reply(ComPortCommand command) const {
  return replies_[static_cast<uint8_t>(command)];
}

}  // namespace vantrel::telnet
