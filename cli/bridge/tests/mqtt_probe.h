// The test's own MQTT client: it publishes as a controller would and records every message under
// the topics it follows, so that a test waits for what the bridge published.
//
//   MqttProbe probe(broker.port(), {"t/#"});
//   probe.Publish("t/lcd/set", "Hello");
//   EXPECT_EQ(probe.Await("t/lcd/result"), R"({"status":0,...})");
#pragma once

#include <mosquitto.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel::test {

class MqttProbe {
 public:
  struct Message {
    std::string topic;
    std::string payload;
    bool retained;
  };

  MqttProbe(int port, std::vector<std::string> topics, std::string username = "",
            std::string password = "")
      : topics_(std::move(topics)) {
    mosquitto_lib_init();
    client_ = mosquitto_new(nullptr, true, this);
    if (!username.empty()) mosquitto_username_pw_set(client_, username.c_str(), password.c_str());
    mosquitto_connect_callback_set(client_, [](mosquitto* client, void* self, int rc) {
      if (rc != 0) return;
      for (const std::string& topic : static_cast<MqttProbe*>(self)->topics_) {
        mosquitto_subscribe(client, nullptr, topic.c_str(), 1);
      }
      auto& probe = *static_cast<MqttProbe*>(self);
      std::lock_guard<std::mutex> guard(probe.lock_);
      ++probe.connections_;
      probe.changed_.notify_all();
    });
    mosquitto_subscribe_callback_set(client_, [](mosquitto*, void* self, int, int, const int*) {
      auto& probe = *static_cast<MqttProbe*>(self);
      std::lock_guard<std::mutex> guard(probe.lock_);
      ++probe.subscriptions_;
      probe.changed_.notify_all();
    });
    mosquitto_message_callback_set(
        client_, [](mosquitto*, void* self, const mosquitto_message* message) {
          auto& probe = *static_cast<MqttProbe*>(self);
          std::lock_guard<std::mutex> guard(probe.lock_);
          probe.messages_.push_back({message->topic,
                                     std::string(static_cast<const char*>(message->payload),
                                                 static_cast<size_t>(message->payloadlen)),
                                     message->retain});
          probe.changed_.notify_all();
        });
    mosquitto_reconnect_delay_set(client_, 1, 1, false);
    if (mosquitto_connect(client_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS ||
        mosquitto_loop_start(client_) != MOSQ_ERR_SUCCESS) {
      throw std::runtime_error("the probe cannot connect to the broker");
    }
    // Every subscription of the first connection is in place before the test goes on.
    Wait([&] { return subscriptions_ >= topics_.size(); }, std::chrono::seconds(30));
  }
  ~MqttProbe() {
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, false);
    mosquitto_destroy(client_);
  }
  MqttProbe(const MqttProbe&) = delete;
  MqttProbe& operator=(const MqttProbe&) = delete;

  void Publish(const std::string& topic, const std::string& payload, bool retain = false) {
    mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                      payload.data(), 1, retain);
  }

  // The payload of the first message on topic after the first skip of them that match, once it
  // has come; nothing when none came within patience.
  std::optional<std::string> Await(const std::string& topic, size_t skip = 0,
                                   std::chrono::seconds patience = std::chrono::seconds(30)) {
    std::optional<std::string> found;
    Wait(
        [&] {
          size_t seen = 0;
          for (const Message& message : messages_) {
            if (message.topic == topic && seen++ == skip) {
              found = message.payload;
              return true;
            }
          }
          return false;
        },
        patience);
    return found;
  }

  // Waits until a message on topic has payload; whether one came within patience.
  bool AwaitPayload(const std::string& topic, const std::string& payload,
                    std::chrono::seconds patience = std::chrono::seconds(30)) {
    return Wait(
        [&] {
          for (const Message& message : messages_) {
            if (message.topic == topic && message.payload == payload) return true;
          }
          return false;
        },
        patience);
  }

  // How many messages have come on topic so far.
  size_t Count(const std::string& topic) {
    std::lock_guard<std::mutex> guard(lock_);
    size_t count = 0;
    for (const Message& message : messages_) count += message.topic == topic;
    return count;
  }

  // Waits until the probe has connected count times (after a broker's restart, again).
  bool AwaitConnections(size_t count) {
    return Wait([&] { return connections_ >= count; }, std::chrono::seconds(60));
  }

 private:
  bool Wait(const std::function<bool()>& done, std::chrono::seconds patience) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, patience, done);
  }

  const std::vector<std::string> topics_;
  mosquitto* client_ = nullptr;
  // Guards what the callbacks record, which the test reads.
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Message> messages_;
  size_t subscriptions_ = 0;
  size_t connections_ = 0;
};

}  // namespace vantrel::test
