#include "display_feed.h"

#include <utility>

#include "bridge_log.h"
#include "send_steps.h"
#include "translation_in_place.h"

namespace vantrel::cli::bridge {
namespace {

// A failure's message, its lines joined, for a JSON field.
std::string OneLine(std::string message) {
  while (!message.empty() && message.back() == '\n') message.pop_back();
  for (size_t at = message.find('\n'); at != std::string::npos; at = message.find('\n', at)) {
    message.replace(at, 1, "; ");
  }
  return message;
}

}  // namespace

DisplayFeed::DisplayFeed(ServedDisplay served, PortLabel label, size_t largest_payload,
                         DisplayPublisher publish, BridgeLog& log)
    : served_(std::move(served)),
      label_(std::move(label)),
      largest_payload_(largest_payload),
      publish_(std::move(publish)),
      log_(log) {}

DisplayFeed::~DisplayFeed() {
  Stop();
}

void DisplayFeed::Start() {
  thread_ = std::thread([this] { Run(); });
}

void DisplayFeed::Offer(Screen screen) {
  // A payload too large is refused here, so that it does not make a good screen that waits stale.
  if (screen.payload.size() > largest_payload_) {
    log_.Line(served_.name + ": a payload of " + std::to_string(screen.payload.size()) +
              " bytes is refused");
    PublishResult(static_cast<int>(ExitStatus::kFailure), 0,
                  "the payload of " + std::to_string(screen.payload.size()) +
                      " bytes is larger than the largest a display takes, " +
                      std::to_string(largest_payload_) + " bytes; not sent");
    return;
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (pending_) ++stale_;
    pending_ = std::move(screen);
  }
  wake_.notify_all();
}

void DisplayFeed::RepublishRetained() {
  std::string status;
  std::optional<std::string> state;
  {
    std::lock_guard<std::mutex> guard(lock_);
    status = status_;
    state = state_;
  }
  if (!status.empty()) publish_("status", status, true);
  if (state) publish_("state", *state, true);
}

void DisplayFeed::Interrupt() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
    if (port_ != nullptr) port_->channel().Interrupt();
  }
  wake_.notify_all();
}

void DisplayFeed::Stop() {
  Interrupt();
  if (thread_.joinable()) thread_.join();
}

bool DisplayFeed::Stopping() {
  std::lock_guard<std::mutex> guard(lock_);
  return stopping_;
}

void DisplayFeed::SetStatus(std::string json) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // What a stop's interrupt makes the port report is no state of the display.
    if (stopping_) return;
    status_ = json;
  }
  publish_("status", json, true);
}

void DisplayFeed::PublishResult(int status, size_t bytes, std::string_view message) {
  publish_("result",
           "{\"status\":" + std::to_string(status) + ",\"bytes\":" + std::to_string(bytes) +
               ",\"message\":" + JsonString(message) + "}",
           false);
}

void DisplayFeed::Run() {
  PrefixedLogStream err(log_, served_.name + ": ", [this] { return Stopping(); });
  SendRequest request;
  request.target = served_.target;
  request.follow.reconnect = true;
  // No stop signal in the options: a stop reaches the feed by the channel's interrupt and the
  // feed's own flag, which its lock guards.
  HeldPort port(request, label_, options_, err);
  port.SetStateListener([this](HeldPortState state, const std::string& message) {
    switch (state) {
      case HeldPortState::kOpen:
        log_.Verbose(served_.name + ": " + Describe(label_) + " open");
        SetStatus("{\"port\":\"open\"}");
        break;
      case HeldPortState::kWaiting:
        SetStatus("{\"port\":\"waiting\",\"message\":" + JsonString(OneLine(message)) + "}");
        break;
      case HeldPortState::kFailed:
        SetStatus("{\"port\":\"error\",\"message\":" + JsonString(OneLine(message)) + "}");
        break;
    }
  });
  // While the port is away the broker's thread goes on taking screens; the wait ends early only
  // for a stop.
  port.SetWait([this](HeldPort::Clock::duration wait) {
    std::unique_lock<std::mutex> guard(lock_);
    wake_.wait_for(guard, wait, [this] { return stopping_; });
  });
  {
    std::lock_guard<std::mutex> guard(lock_);
    port_ = &port;
    if (stopping_) port.channel().Interrupt();
  }
  port.Open();
  for (;;) {
    Screen screen;
    size_t stale = 0;
    {
      std::unique_lock<std::mutex> guard(lock_);
      wake_.wait(guard, [this] { return pending_ || stopping_; });
      if (stopping_) break;
      screen = std::move(*pending_);
      pending_.reset();
      stale = std::exchange(stale_, 0);
    }
    if (stale > 0) {
      log_.Verbose(served_.name + ": " + std::to_string(stale) +
                   (stale == 1 ? " stale screen" : " stale screens") + " dropped");
    }
    // The broker gives a retained screen again at each subscription; the display shows it.
    if (screen.retained && shown_known_ && screen.payload == shown_) continue;
    if (!port.channel().IsOpen()) {
      if (const std::optional<ExitStatus> failed = port.Open()) {
        if (Stopping()) break;
        PublishResult(static_cast<int>(*failed), 0,
                      port.last_failure() ? OneLine(port.last_failure()->message) : "not sent");
        continue;
      }
      if (Stopping()) break;
    }
    Deliver(port, screen);
  }
  port.channel().Close();
  {
    std::lock_guard<std::mutex> guard(lock_);
    port_ = nullptr;
  }
}

void DisplayFeed::Deliver(HeldPort& port, const Screen& screen) {
  std::string bytes = screen.payload;
  if (!screen.raw) bytes.resize(TranslateInPlace(bytes.data(), bytes.size()));
  log_.Verbose(served_.name + ": sending " + std::to_string(bytes.size()) + " bytes");
  const size_t before = port.written();
  const std::optional<ExitStatus> failed = port.Send(bytes);
  const size_t went = port.written() - before;
  if (Stopping()) {
    PublishResult(static_cast<int>(ExitStatus::kTerminated), went, "the bridge stopped");
    return;
  }
  const std::string why = port.last_failure() ? OneLine(port.last_failure()->message) : "";
  if (failed) {
    PublishResult(static_cast<int>(*failed), went, why);
    return;
  }
  if (went < bytes.size()) {
    // The port went away mid-screen and is back: the screen goes again, unless a newer one came.
    const int status =
        static_cast<int>(port.last_failure() ? port.last_failure()->status : ExitStatus::kFailure);
    PublishResult(status, went, why + "; sent again unless a newer screen comes");
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!pending_) pending_ = screen;
    }
    return;
  }
  shown_ = screen.payload;
  shown_known_ = true;
  {
    std::lock_guard<std::mutex> guard(lock_);
    state_ = screen.payload;
  }
  publish_("state", screen.payload, true);
  PublishResult(0, went, "delivered");
}

}  // namespace vantrel::cli::bridge
