// mosquitto, the MQTT broker, on 127.0.0.1 for tests of the bridge (Linux). It runs in the
// foreground on a free port with a configuration of its own, keeps nothing on disk, and is
// stopped by its pid.
//
//   MosquittoBroker broker;                        // or MosquittoBroker({{"shop", "secret"}})
//   bridge: --broker broker.Address()              // mqtt://127.0.0.1:PORT
//   broker.Kill(); broker.Restart();               // a crash, and the broker back on its port
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "temporary_folder.h"

namespace vantrel::test {

class MosquittoBroker {
 public:
  // With users (name and password pairs) the broker takes only them; without, anyone.
  // Throws std::runtime_error, with the broker's output, when it does not listen in time.
  explicit MosquittoBroker(std::vector<std::pair<std::string, std::string>> users = {});
  // A broker that speaks TLS only, with a certificate for 127.0.0.1 that a CA of the test's own
  // signed (made by openssl); ca_file() is that CA's certificate.
  struct Tls {};
  explicit MosquittoBroker(Tls);
  // Stops the broker: SIGTERM, then SIGKILL if it has not ended within seconds.
  ~MosquittoBroker();
  MosquittoBroker(const MosquittoBroker&) = delete;
  MosquittoBroker& operator=(const MosquittoBroker&) = delete;

  // "mqtt://127.0.0.1:PORT", or "mqtts://127.0.0.1:PORT" with TLS.
  std::string Address() const;
  std::string ca_file() const { return (folder_.path() / "ca.crt").string(); }
  int port() const { return port_; }
  // Ends the broker at once with SIGKILL: every session and retained message is lost with it.
  void Kill();
  // Starts it again on the same port after Kill.
  void Restart();

 private:
  bool Start();
  void StartOnFreePort();

  TemporaryFolder folder_{"vantrel-mosquitto"};
  std::string config_;
  std::string listener_settings_;
  int port_ = 0;
  bool tls_ = false;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace vantrel::test
