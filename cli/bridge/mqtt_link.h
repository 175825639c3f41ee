// The bridge's connection to its broker, over libmosquitto: one session, kept across broker
// restarts (a persistent session, reconnected with backoff by libmosquitto's own thread), with
// the bridge's availability as its last will.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bridge_options.h"

struct mosquitto;
struct mosquitto_message;

namespace vantrel::cli::bridge {

// The handlers run in libmosquitto's thread, one at a time; Publish and Subscribe may be called
// from any thread, the handlers included. Construction, Start and Stop belong to one thread.
class MqttLink {
 public:
  struct Settings {
    BrokerAddress broker;
    std::string ca_file;
    std::optional<Credentials> credentials;
    std::string client_id;
    std::string will_topic;  // gets "offline", retained, when the connection is lost
    int keepalive_seconds = 30;
  };
  // session_present: whether the broker still held this client's session (its subscriptions
  // and what came for them meanwhile).
  std::function<void(bool session_present)> on_connect;
  std::function<void(const std::string& why)> on_connect_failed;
  std::function<void(bool expected)> on_disconnect;
  std::function<void(std::string_view topic, std::string_view payload, bool retained)> on_message;

  MqttLink();
  ~MqttLink();
  MqttLink(const MqttLink&) = delete;
  MqttLink& operator=(const MqttLink&) = delete;

  // Sets up the session and starts connecting in the background; a broker that is not there
  // yet is tried again and again. Nothing when started; otherwise why not (a CA file that cannot
  // be read, for one).
  std::optional<std::string> Start(const Settings& settings);

  // Publishes at QoS 1 while connected; whether it was handed to the connection (nothing is
  // published while the broker is away: what must last is retained and published again at
  // each connection, by on_connect).
  bool Publish(const std::string& topic, std::string_view payload, bool retain);
  void Subscribe(const std::string& topic);

  // Publishes payload to the will's topic (retained), waits a few seconds at most for the
  // broker to take it, disconnects and ends the background thread.
  void Stop(std::string_view last_words);

 private:
  static void OnConnect(mosquitto*, void* self, int rc, int flags);
  static void OnDisconnect(mosquitto*, void* self, int rc);
  static void OnPublish(mosquitto*, void* self, int mid);
  static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);

  mosquitto* client_ = nullptr;
  bool started_ = false;
  std::string will_topic_;
  // Held while Publish hands a message over, so that none goes before the broker has answered
  // a connection; guards publishing_. Never held around another lock.
  std::mutex publish_lock_;
  bool publishing_ = false;
  // Guards connected_ and acknowledged_, which Stop waits on.
  std::mutex lock_;
  std::condition_variable changed_;
  bool connected_ = false;
  int acknowledged_ = -1;  // the message id the broker acknowledged last
};

}  // namespace vantrel::cli::bridge
