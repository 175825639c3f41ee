// One display of a bridge: its port held open by a thread of its own, fed the newest screen that
// came for it. What comes while a screen is being sent, or while the port is away, waits in one
// place, and a newer screen takes that place: a slow or absent display gets the newest text when
// it is ready, not the backlog.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "bridge_options.h"
#include "chunked_writer.h"
#include "held_port.h"

namespace vantrel::cli::bridge {

class BridgeLog;

// What a display's thread tells the broker: topic under the display's own, payload, retained.
using DisplayPublisher =
    std::function<void(std::string_view topic, std::string_view payload, bool retain)>;

// One screen as it came: a text with codes, or bytes sent as they are.
struct Screen {
  std::string payload;
  bool raw = false;
  bool retained = false;  // a screen the broker kept, given again at each subscription
};

class DisplayFeed {
 public:
  // The display has passed its checks and label is its resolved port; log outlives the feed.
  DisplayFeed(ServedDisplay served, PortLabel label, size_t largest_payload, DisplayPublisher publish,
              BridgeLog& log);
  ~DisplayFeed();
  DisplayFeed(const DisplayFeed&) = delete;
  DisplayFeed& operator=(const DisplayFeed&) = delete;

  // Starts the display's thread, which opens its port.
  void Start();
  // Takes a screen for the display, in place of any that still waits. From any thread.
  void Offer(Screen screen);
  // Publishes the display's port state and what it shows again, as at each connection to the
  // broker (which may have lost them, and nothing is published while it is away).
  void RepublishRetained();
  // Ends the thread's wait or write at once, and the thread with it. From any thread.
  void Interrupt();
  // Interrupts and waits for the thread, which closes the port.
  void Stop();

  const std::string& name() const { return served_.name; }

 private:
  void Run();
  void SetStatus(std::string json);
  // Sends one screen through port and publishes its result (and the state once it went whole).
  void Deliver(HeldPort& port, const Screen& screen);
  bool Stopping();
  void PublishResult(int status, size_t bytes, std::string_view message);

  const ServedDisplay served_;
  const PortLabel label_;
  const size_t largest_payload_;
  const DisplayPublisher publish_;
  BridgeLog& log_;
  WriteOptions options_;
  // Guards pending_, stale_, stopping_, status_, state_ and port_, between the broker's thread, the
  // feed's and the one that stops it.
  std::mutex lock_;
  std::condition_variable wake_;
  std::optional<Screen> pending_;
  size_t stale_ = 0;  // screens that a newer one replaced before they went
  bool stopping_ = false;
  std::string status_;                // the port's state, as published
  std::optional<std::string> state_;  // what the display shows, once a screen went whole
  HeldPort* port_ = nullptr;          // while the thread lives, for Interrupt
  std::string shown_;                 // what the display shows now (the feed's thread only)
  bool shown_known_ = false;
  std::thread thread_;
};

}  // namespace vantrel::cli::bridge
