// The client side of Telnet (RFC 854 and 855) with the COM port option of RFC 2217, as the
// network port speaks it to a port server: what it sends, and how it reads what the server sends.
// Nothing here touches a socket, so every rule can be driven byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace vantrel::telnet {

inline constexpr uint8_t kIac = 255;  // "interpret as command": starts every command
inline constexpr uint8_t kDont = 254;
inline constexpr uint8_t kDo = 253;
inline constexpr uint8_t kWont = 252;
inline constexpr uint8_t kWill = 251;
inline constexpr uint8_t kSb = 250;  // subnegotiation begins
inline constexpr uint8_t kSe = 240;  // subnegotiation ends

// The options this client asks for.
inline constexpr uint8_t kBinary = 0;           // RFC 856
inline constexpr uint8_t kSuppressGoAhead = 3;  // RFC 858
inline constexpr uint8_t kComPortOption = 44;   // RFC 2217

// The COM port commands as a client sends them; a server's reply carries the code plus
// kServerReply.
enum class ComPortCommand : uint8_t {
  kSetBaudRate = 1,
  kSetDataSize = 2,
  kSetParity = 3,
  kSetStopSize = 4,
  kFlowControlSuspend = 8,
  kFlowControlResume = 9,
};
inline constexpr uint8_t kServerReply = 100;

// The values of SET-PARITY and SET-STOPSIZE.
inline constexpr uint8_t kParityNone = 1;
inline constexpr uint8_t kParityOdd = 2;
inline constexpr uint8_t kParityEven = 3;
inline constexpr uint8_t kParityMark = 4;
inline constexpr uint8_t kParitySpace = 5;
inline constexpr uint8_t kStopSizeOne = 1;
inline constexpr uint8_t kStopSizeTwo = 2;
inline constexpr uint8_t kStopSizeOnePointFive = 3;

// Appends data bytes as they go on the wire: every 0xFF doubled, so that none starts a command.
void AppendData(std::string& wire, std::span<const uint8_t> data);

// How many of data's bytes the first wire_bytes bytes of their encoding carry whole: a doubled
// 0xFF counts once both its halves are in.
size_t DataBytesWithin(std::span<const uint8_t> data, size_t wire_bytes);

// IAC SB COM-PORT-OPTION command value IAC SE, with every 0xFF of value doubled.
std::string ComPortRequest(ComPortCommand command, std::span<const uint8_t> value);

// SET-BAUDRATE's value: the rate in four bytes, most significant first (0 asks for the rate in
// force).
std::vector<uint8_t> BaudRateValue(uint32_t baud_rate);
// The rate in a SET-BAUDRATE reply, or nothing when the value is not four bytes long.
std::optional<uint32_t> BaudRateOf(std::span<const uint8_t> value);

// Splits what a server sends into data and commands, across any number of reads.
class Decoder {
 public:
  struct Negotiation {
    uint8_t verb;  // kWill, kWont, kDo or kDont
    uint8_t option;
  };
  struct Subnegotiation {
    uint8_t option;
    std::vector<uint8_t> value;  // with doubled 0xFF undone
  };
  // Any other command after IAC (NOP, GA, AYT, ...), which this client takes no action on.
  struct Command {
    uint8_t code;
  };
  using Event = std::variant<Negotiation, Subnegotiation, Command>;

  // The longest subnegotiation value read; a longer one breaks the stream. Generous: a COM port
  // reply is at most five bytes, a server's signature text some dozens.
  static constexpr size_t kLongestValue = 1024;

  // Reads bytes, appending the commands completed in them to events; data bytes are counted and
  // dropped, as this client only writes to the port. Returns false once the stream has broken
  // Telnet's rules (an undefined command, SE outside a subnegotiation, IAC followed by anything
  // but IAC or SE inside one, an overlong value), and from then on.
  bool Feed(std::span<const uint8_t> bytes, std::vector<Event>& events);

  size_t data_bytes() const { return data_bytes_; }

 private:
  enum class State { kData, kCommand, kOption, kSubOption, kSubValue, kSubCommand, kBroken };
  State state_ = State::kData;
  uint8_t verb_ = 0;
  Subnegotiation sub_{};
  size_t data_bytes_ = 0;
};

// What a client knows of one option, per side (RFC 1143, for options it only ever turns on).
enum class Agreement { kPending, kOn, kOff };

// One RFC 2217 client's side of the conversation: it asks for BINARY and SUPPRESS-GO-AHEAD in
// both directions and for the COM port option on its own side, refuses every other option,
// answers the server's requests without ever repeating a state already in force (so that two
// parties cannot loop), and keeps the server's COM port replies and flow-control requests.
class ComPortClient {
 public:
  ComPortClient();

  // The requests that open the conversation.
  std::string Start();

  // Reads what the server sent. Returns false when it broke Telnet's rules, and from then on.
  bool Receive(std::span<const uint8_t> bytes);
  // The answers the bytes received so far call for, to be sent in order; taking them empties
  // the queue.
  std::string TakeAnswers();

  // Whether the server lets this client use the COM port option, and send in binary.
  Agreement ComPort() const { return ours_[kComPortOption]; }
  Agreement Binary() const { return ours_[kBinary]; }

  // A request for command with value; the reply to an earlier one is forgotten.
  std::string Request(ComPortCommand command, std::span<const uint8_t> value);
  // The value of the server's reply to command since the last Request for it.
  const std::optional<std::vector<uint8_t>>& Reply(ComPortCommand command) const;

  // The server asked the client to stop sending (FLOWCONTROL-SUSPEND) and has not yet asked it to
  // go on (FLOWCONTROL-RESUME).
  bool Suspended() const { return suspended_; }

 private:
  void Negotiate(uint8_t verb, uint8_t option);
  void Subnegotiate(const Decoder::Subnegotiation& sub);
  void Answer(uint8_t verb, uint8_t option);

  Decoder decoder_;
  std::string answers_;
  Agreement ours_[256];    // options on this side (the server's DO and DONT)
  Agreement theirs_[256];  // options on the server's side (its WILL and WONT)
  std::optional<std::vector<uint8_t>> replies_[256];
  bool suspended_ = false;
};

}  // namespace vantrel::telnet
