#include "mqtt_link.h"

#include <mosquitto.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace vantrel::cli::bridge {
namespace {

// libmosquitto's global set-up, once for the process.
void InitialiseOnce() {
  static const int once = mosquitto_lib_init();
  static_cast<void>(once);
}

constexpr int kQos = 1;
// How long a stop waits for the broker to take the last words.
constexpr auto kLastWordsWait = std::chrono::seconds(3);

}  // namespace

MqttLink::MqttLink() {
  InitialiseOnce();
}

MqttLink::~MqttLink() {
  if (client_ != nullptr) {
    if (started_) mosquitto_loop_stop(client_, true);
    mosquitto_destroy(client_);
  }
}

std::optional<std::string> MqttLink::Start(const Settings& settings) {
  will_topic_ = settings.will_topic;
  // Not a clean session: the broker keeps the subscriptions and what comes for them while the
  // bridge is away.
  client_ = mosquitto_new(settings.client_id.c_str(), false, this);
  if (client_ == nullptr) return "cannot set up the MQTT client";
  mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  mosquitto_connect_with_flags_callback_set(client_, OnConnect);
  mosquitto_disconnect_callback_set(client_, OnDisconnect);
  mosquitto_publish_callback_set(client_, OnPublish);
  mosquitto_message_callback_set(client_, OnMessage);
  static constexpr char kOffline[] = "offline";
  if (const int rc = mosquitto_will_set(client_, will_topic_.c_str(), sizeof kOffline - 1, kOffline,
                                        kQos, true);
      rc != MOSQ_ERR_SUCCESS) {
    return std::string("cannot set the last will: ") + mosquitto_strerror(rc);
  }
  if (settings.credentials) {
    const Credentials& credentials = *settings.credentials;
    if (const int rc = mosquitto_username_pw_set(client_, credentials.username.c_str(),
                                                 credentials.password.c_str());
        rc != MOSQ_ERR_SUCCESS) {
      return std::string("cannot use the credentials: ") + mosquitto_strerror(rc);
    }
  }
  if (settings.broker.tls) {
    if (const int rc = mosquitto_tls_set(
            client_, settings.ca_file.empty() ? nullptr : settings.ca_file.c_str(),
            settings.ca_file.empty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr, nullptr);
        rc != MOSQ_ERR_SUCCESS) {
      return "cannot use the CA file " + settings.ca_file + ": " + mosquitto_strerror(rc);
    }
  }
  // libmosquitto's backoff: the attempt's number squared in seconds (1, 4, 9, 16, 25), then every
  // half minute, so that a fleet of bridges does not storm a broker that has just come back.
  mosquitto_reconnect_delay_set(client_, 1, 30, true);
  const int rc = mosquitto_connect_async(client_, settings.broker.host.c_str(),
                                         settings.broker.port, settings.keepalive_seconds);
  if (rc != MOSQ_ERR_SUCCESS && on_connect_failed) {
    on_connect_failed(rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc));
  }
  // The thread reconnects whatever the first attempt gave.
  if (const int loop = mosquitto_loop_start(client_); loop != MOSQ_ERR_SUCCESS) {
    return std::string("cannot start the MQTT thread: ") + mosquitto_strerror(loop);
  }
  started_ = true;
  return std::nullopt;
}

bool MqttLink::Publish(const std::string& topic, std::string_view payload, bool retain) {
  // Before the broker has answered the connection a publish could reach the socket ahead of it;
  // what is retained is published again at each connection instead.
  std::lock_guard<std::mutex> guard(publish_lock_);
  if (!publishing_) return false;
  return mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                           payload.data(), kQos, retain) == MOSQ_ERR_SUCCESS;
}

void MqttLink::Subscribe(const std::string& topic) {
  mosquitto_subscribe(client_, nullptr, topic.c_str(), kQos);
}

void MqttLink::Stop(std::string_view last_words) {
  if (!started_) return;
  int mid = -1;
  bool connected = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    connected = connected_;
  }
  if (connected &&
      mosquitto_publish(client_, &mid, will_topic_.c_str(), static_cast<int>(last_words.size()),
                        last_words.data(), kQos, true) == MOSQ_ERR_SUCCESS) {
    std::unique_lock<std::mutex> guard(lock_);
    // Taken by the broker, or a connection lost meanwhile (whose will says the same).
    changed_.wait_for(guard, kLastWordsWait, [&] { return acknowledged_ == mid || !connected_; });
  }
  mosquitto_disconnect(client_);
  mosquitto_loop_stop(client_, false);
  started_ = false;
}

void MqttLink::OnConnect(mosquitto*, void* self, int rc, int flags) {
  auto& link = *static_cast<MqttLink*>(self);
  if (rc != 0) {
    if (link.on_connect_failed) link.on_connect_failed(mosquitto_connack_string(rc));
    return;
  }
  {
    std::lock_guard<std::mutex> guard(link.lock_);
    link.connected_ = true;
  }
  {
    std::lock_guard<std::mutex> guard(link.publish_lock_);
    link.publishing_ = true;
  }
  if (link.on_connect) link.on_connect((flags & 1) != 0);
}

void MqttLink::OnDisconnect(mosquitto*, void* self, int rc) {
  auto& link = *static_cast<MqttLink*>(self);
  {
    std::lock_guard<std::mutex> guard(link.publish_lock_);
    link.publishing_ = false;
  }
  {
    std::lock_guard<std::mutex> guard(link.lock_);
    link.connected_ = false;
  }
  link.changed_.notify_all();
  if (link.on_disconnect) link.on_disconnect(rc == 0);
}

void MqttLink::OnPublish(mosquitto*, void* self, int mid) {
  auto& link = *static_cast<MqttLink*>(self);
  {
    std::lock_guard<std::mutex> guard(link.lock_);
    link.acknowledged_ = mid;
  }
  link.changed_.notify_all();
}

void MqttLink::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
  auto& link = *static_cast<MqttLink*>(self);
  if (!link.on_message || message->topic == nullptr) return;
  const std::string_view payload(
      static_cast<const char*>(message->payload),
      message->payloadlen > 0 ? static_cast<size_t>(message->payloadlen) : 0);
  link.on_message(message->topic, payload, message->retain);
}

}  // namespace vantrel::cli::bridge
