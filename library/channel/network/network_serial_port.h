// The network back-end's port (network_port.h), shared by its two files: network_port.cpp holds
// the conversation with the server (the open, the line settings, the COM port requests),
// network_write.cpp the delivery (the writes and the close). Every wait goes through WaitFor
// (tcp_connection.h), which an interrupt ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "network/backlog.h"
#include "network/network_address.h"
#include "network/outgoing_write.h"
#include "network/tcp_connection.h"
#include "network/telnet_codec.h"
#include "network/telnet_trace.h"
#include "serial_port.h"

namespace vantrel {

class NetworkSerialPort final : public SerialPort {
 public:
  // Takes on the connected socket, which a forked child closes (tcp_connection.h).
  NetworkSerialPort(NetworkProtocol protocol, Socket socket, PortInterrupt& interrupt);

  // The conversation that makes the connection a port: over RFC 2217 the options and the rate
  // in force; a raw port only takes a hang-up that has come already.
  std::error_code Begin();
  // Releases the connection of a port that did not open.
  void Discard();
  // Tells observer, from now on, of the conversation (network/telnet_trace.h); observer must
  // outlive the port. Called before Begin, if at all.
  void TraceTo(PortObserver& observer) { trace_.emplace(observer, Rfc2217()); }

  std::error_code SetBaudRate(uint32_t baud_rate) override;
  // Also one stop bit and no parity, as on the other back-ends.
  std::error_code SetByteSize(DataBits data_bits) override;
  // RFC 2217 has no parity checking of its own: the server's port checks as its parity says.
  std::error_code SetParityCheck(ParityCheck) override { return Usable(); }
  std::error_code SetStopBits(StopBits stop_bits) override;
  // The queues are the sockets' and the server's: the recommendations change nothing.
  std::error_code SetOutputBufferSize(uint32_t) override { return Usable(); }
  std::error_code SetInputBufferSize(uint32_t) override { return Usable(); }
  std::error_code Write(const void* bytes, size_t count, size_t& written) override;
  std::error_code Close() override;

 private:
  bool Rfc2217() const { return protocol_ == NetworkProtocol::kRfc2217; }
  // Why operations fail once the connection is no longer of use; empty while it is.
  std::error_code Usable() const;
  // Takes in everything the server has sent: data is dropped, as the port only writes, and
  // Telnet commands go to the client, which queues its answers. The server's end of the
  // connection is kConnectionClosed.
  std::error_code TakeIn();
  // Waits until the socket is ready for events or until deadline, taking in what the server
  // sends meanwhile. Returns kTimedOut, kCancelled at an interrupt, or the connection's error.
  std::error_code Await(short events, Clock::time_point deadline);
  // Sends bytes (commands, never data) whole by deadline, after the answers due.
  std::error_code Send(std::string bytes, Clock::time_point deadline);
  // Sends a COM port request and waits until deadline for the server's reply, whose value it
  // returns; kTimedOut when none came.
  std::error_code Exchange(telnet::ComPortCommand command, const std::vector<uint8_t>& value,
                           Clock::time_point deadline, std::vector<uint8_t>& reply);
  // COM port requests whose replies must repeat their values. Returns kSettingRefused for the
  // first that does not, kNoReply when not every reply came in time.
  struct Setting {
    telnet::ComPortCommand command;
    std::vector<uint8_t> value;
  };
  std::error_code Settings(std::initializer_list<Setting> settings);
  // The steps of a write: all of it handed to the socket, a piece at a time, with the answers
  // due meanwhile and, over RFC 2217, a request after the last byte; what is pending handed
  // over once; every byte acknowledged by the server and, over RFC 2217, the request answered.
  std::error_code HandOver(OutgoingWrite& out, Clock::time_point deadline);
  std::error_code HandPending(OutgoingWrite& out, Clock::time_point deadline);
  std::error_code AwaitTaken(OutgoingWrite& out, Clock::time_point deadline);
  // The end of the conversation before the connection closes: the server's confirmation of
  // everything written, the time its port needs to send it, then the server's hang-up.
  std::error_code Finish();
  // Bytes the server has not acknowledged yet.
  size_t Unacknowledged() const { return UnacknowledgedBytes(socket_); }
  // Cuts the connection at once: what is still queued for the server is dropped, not sent.
  void Abort();
  // Closes the socket (the process's own copy: in a forked child it is gone already). Returns
  // close's error.
  std::error_code CloseSocket();
  // error, or EBUSY when it is a raw port's hang-up that turned the client away (kRefusalTime).
  std::error_code TurnedAway(std::error_code error) const;
  // Keeps error (as TurnedAway has it) as the reason every later operation fails, when it leaves
  // the connection useless. An operation that timed out or was interrupted cuts the connection, so
  // that nothing it left behind arrives later and no late reply is taken for the next request's.
  // Returns error.
  std::error_code Fail(std::error_code error);

  const NetworkProtocol protocol_;
  Socket socket_;           // kNoSocket once the connection is cut
  const ProcessId opener_;  // the process that connected
  const Clock::time_point connected_;
  PortInterrupt& interrupt_;  // the channel's, which every wait watches
  std::error_code broken_;
  bool server_spoke_ = false;  // the server has sent something
  telnet::ComPortClient telnet_;
  // The rate that bounds the writes: the one last asked for, which a server's answer does not
  // change, or before that the server's own.
  uint32_t baud_rate_ = kFallbackBaudRate;
  Backlog backlog_;
  // The settings the server has confirmed: the values in force on its port.
  std::map<telnet::ComPortCommand, std::vector<uint8_t>> in_force_;
  std::optional<TelnetTrace> trace_;  // empty while not traced: each hook is one test then
};

}  // namespace vantrel
