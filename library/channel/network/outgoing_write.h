// One write of the network port on its way to the server, apart from the socket: its data
// encoded a piece at a time, the Telnet answers put between the pieces, and how many of its data
// bytes the server has acknowledged.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "network/telnet_codec.h"

namespace vantrel {

class OutgoingWrite {
 public:
  // Data goes to the socket in pieces of this size, each encoded whole.
  static constexpr size_t kPiece = 64 * 1024;

  // data is encoded for Telnet when rfc2217 is true, passed as it is otherwise. queued_before is
  // what the socket held unacknowledged when the write began.
  OutgoingWrite(std::span<const uint8_t> data, bool rfc2217, size_t queued_before)
      : data_(data), rfc2217_(rfc2217), queued_before_(queued_before), queued_(queued_before) {}

  // Whether every data byte has been encoded, and whether everything encoded has been handed
  // over besides.
  bool AllEncoded() const { return encoded_ == data_.size(); }
  bool AllHanded() const { return AllEncoded() && Pending() == 0; }

  // Encodes the next piece of data; call it once everything before has been handed over.
  void EncodeNextPiece() {
    const size_t piece = std::min(kPiece, data_.size() - encoded_);
    if (rfc2217_) {
      telnet::AppendData(wire_, data_.subspan(encoded_, piece));
    } else {
      wire_.assign(reinterpret_cast<const char*>(data_.data() + encoded_), piece);
    }
    encoded_ += piece;
  }

  // Puts Telnet answers next in line, ahead of the data not yet encoded.
  void AddAnswers(const std::string& bytes) {
    if (bytes.empty()) return;
    answers_.emplace_back(handed_ + Pending(), bytes.size());
    wire_ += bytes;
  }

  // The bytes encoded and not yet handed to the socket.
  const char* next() const { return wire_.data() + offset_; }
  size_t Pending() const { return wire_.size() - offset_; }
  // The socket took count bytes from next(); queued is what it now holds unacknowledged.
  void Handed(size_t count, size_t queued) {
    offset_ += count;
    handed_ += count;
    if (offset_ == wire_.size()) {
      wire_.clear();
      offset_ = 0;
    }
    queued_ = queued;
  }
  // The socket holds queued bytes unacknowledged.
  void NoteUnacknowledged(size_t queued) { queued_ = queued; }

  // How many data bytes the server has acknowledged, by the last look at the socket.
  size_t DataAcknowledged() const {
    const size_t ours_queued = queued_ - std::min(queued_, queued_before_);
    const size_t acknowledged = handed_ - std::min(handed_, ours_queued);
    const size_t data_wire = DataWithin(acknowledged);
    return rfc2217_ ? telnet::DataBytesWithin(data_, data_wire) : data_wire;
  }

 private:
  // How many of the first wire_bytes bytes handed over carried data.
  size_t DataWithin(size_t wire_bytes) const {
    size_t data = wire_bytes;
    for (const auto& [start, length] : answers_) {
      if (start < wire_bytes) data -= std::min(length, wire_bytes - start);
    }
    return data;
  }

  const std::span<const uint8_t> data_;
  const bool rfc2217_;
  const size_t queued_before_;
  size_t queued_;       // the last look at the socket's unacknowledged bytes
  size_t encoded_ = 0;  // data bytes put into wire_
  std::string wire_;    // encoded, not yet handed to the socket from offset_ on
  size_t offset_ = 0;
  size_t handed_ = 0;                               // wire bytes of this write handed over
  std::vector<std::pair<size_t, size_t>> answers_;  // where each answer starts, and its length
};

}  // namespace vantrel
