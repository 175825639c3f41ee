// Reads whatever the fuzzer makes as a server's stream, and checks that the Telnet decoder and the
// COM port client do not depend on how the stream is cut into reads, that no value outgrows its
// bound, and that data encoded by the client's own rules decodes to itself, byte for byte as
// DataBytesWithin counts it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "network/telnet_codec.h"

namespace {

using vantrel::telnet::ComPortClient;
using vantrel::telnet::ComPortCommand;
using vantrel::telnet::Decoder;

// Each event as bytes: a kind, then its fields.
std::string Describe(const std::vector<Decoder::Event>& events) {
  std::string text;
  for (const Decoder::Event& event : events) {
    if (const auto* negotiation = std::get_if<Decoder::Negotiation>(&event)) {
      text += {'N', static_cast<char>(negotiation->verb), static_cast<char>(negotiation->option)};
    } else if (const auto* sub = std::get_if<Decoder::Subnegotiation>(&event)) {
      if (sub->value.size() > Decoder::kLongestValue) std::abort();
      text += {'S', static_cast<char>(sub->option)};
      text += std::to_string(sub->value.size()) + ':';
      text.append(sub->value.begin(), sub->value.end());
    } else {
      text += {'C', static_cast<char>(std::get<Decoder::Command>(event).code)};
    }
  }
  return text;
}

struct Outcome {
  bool valid = true;
  std::string events;
  size_t data_bytes = 0;
  bool operator==(const Outcome&) const = default;
};

// Decodes bytes in reads of piece bytes each.
Outcome Decode(std::span<const uint8_t> bytes, size_t piece) {
  Decoder decoder;
  std::vector<Decoder::Event> events;
  Outcome outcome;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    outcome.valid = decoder.Feed(bytes.subspan(at, std::min(piece, bytes.size() - at)), events);
  }
  outcome.events = Describe(events);
  outcome.data_bytes = decoder.data_bytes();
  return outcome;
}

struct ClientState {
  bool valid = true;
  std::string answers;
  int com_port = 0, binary = 0;
  bool suspended = false;
  std::vector<uint8_t> baud_reply;
  bool operator==(const ClientState&) const = default;
};

ClientState Converse(std::span<const uint8_t> bytes, size_t piece) {
  ComPortClient client;
  ClientState state;
  state.answers = client.Start();
  for (size_t at = 0; at < bytes.size(); at += piece) {
    state.valid = client.Receive(bytes.subspan(at, std::min(piece, bytes.size() - at)));
    state.answers += client.TakeAnswers();
  }
  state.com_port = static_cast<int>(client.ComPort());
  state.binary = static_cast<int>(client.Binary());
  state.suspended = client.Suspended();
  if (const auto& reply = client.Reply(ComPortCommand::kSetBaudRate)) state.baud_reply = *reply;
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> stream(data, size);
  // Whole, and in small reads whose length the input's size picks.
  const size_t piece = 1 + size % 7;
  if (Decode(stream, size == 0 ? 1 : size) != Decode(stream, piece)) std::abort();
  if (Converse(stream, size == 0 ? 1 : size) != Converse(stream, piece)) std::abort();

  // The input as data: on the wire it reads back as data alone, each byte counted once it is
  // whole, which is what DataBytesWithin says of every cut.
  std::string wire;
  vantrel::telnet::AppendData(wire, stream);
  const auto* wire_bytes = reinterpret_cast<const uint8_t*>(wire.data());
  Decoder decoder;
  std::vector<Decoder::Event> events;
  for (size_t cut = 0; cut < wire.size(); ++cut) {
    if (!decoder.Feed(std::span(wire_bytes + cut, 1), events) || !events.empty()) std::abort();
    if (decoder.data_bytes() != vantrel::telnet::DataBytesWithin(stream, cut + 1)) std::abort();
  }
  if (decoder.data_bytes() != size) std::abort();
  return 0;
}
