/*
 * MosquittoBroker writes a mosquitto configuration, with a password file made by mosquitto_passwd
 * or with TLS files made by openssl in the test's folder. It then starts mosquitto on a free
 * loopback port, with its output going to files, and counts it as started once a TCP connect
 * succeeds. Another process may take the free port before mosquitto binds it, so StartOnFreePort
 * retries on new ports, while Restart keeps the same port after Kill. Each Start writes a fresh
 * config ending in the listener line, so config_ and listener_settings_ are set before the first
 * start.
 */
#include "mosquitto_broker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tcp_server.h"

namespace vantrel::test {
namespace {

using Clock = std::chrono::steady_clock;
// Generous: the machine may be busy with builds and other tests.
constexpr auto kStartTime = std::chrono::seconds(20);
constexpr auto kStopTime = std::chrono::seconds(10);
constexpr int kAttempts = 3;

// Only a completed connect counts, so a broker still starting or unable to bind reads as not
// listening.
bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd == -1) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

}  // namespace

MosquittoBroker::MosquittoBroker(std::vector<std::pair<std::string, std::string>> users) {
  std::ostringstream config;
  // Run as root, mosquitto would otherwise become the user mosquitto, who cannot read the
  // test's folder.
  if (const passwd* user = getpwuid(geteuid())) config << "user " << user->pw_name << "\n";
  config << "persistence false\n";
  // With no users anonymous clients are allowed; otherwise each name and password is added in turn
  // to one password file.
  if (users.empty()) {
    config << "allow_anonymous true\n";
  } else {
    std::string lines;
    const std::filesystem::path passwords = folder_.Write("passwords", "");
    for (const auto& [name, password] : users) {
      ChildProcess add(
          {.args = {VANTREL_MOSQUITTO_PASSWD, "-b", passwords.string(), name, password}});
      if (add.Wait() != 0) {
        throw std::runtime_error("mosquitto_passwd failed: " + add.ReadStderr());
      }
    }
    config << "allow_anonymous false\npassword_file " << passwords.string() << "\n";
  }
  config_ = config.str();
  StartOnFreePort();
}

MosquittoBroker::MosquittoBroker(Tls) : tls_(true) {
  const std::string dir = folder_.path().string() + "/";
  const std::vector<std::vector<std::string>> steps = {
      {VANTREL_OPENSSL, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
       "/CN=test CA", "-keyout", dir + "ca.key", "-out", dir + "ca.crt"},
      {VANTREL_OPENSSL, "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
       dir + "server.key", "-out", dir + "server.csr"},
      {VANTREL_OPENSSL, "x509", "-req", "-in", dir + "server.csr", "-CA", dir + "ca.crt", "-CAkey",
       dir + "ca.key", "-CAcreateserial", "-days", "2", "-extfile",
       folder_.Write("san.ext", "subjectAltName=IP:127.0.0.1\n").string(), "-out",
       dir + "server.crt"},
  };
  for (const auto& step : steps) {
    ChildProcess run({.args = step});
    // Standard error is read to its end before Wait, so a run that writes a lot of errors cannot
    // stall on a full pipe.
    const std::string err = run.ReadStderr();
    if (run.Wait() != 0) throw std::runtime_error("openssl failed: " + err);
  }
  std::ostringstream config;
  if (const passwd* user = getpwuid(geteuid())) config << "user " << user->pw_name << "\n";
  config << "persistence false\nallow_anonymous true\n";
  // The listener's own settings follow its line.
  listener_settings_ =
      "cafile " + dir + "ca.crt\ncertfile " + dir + "server.crt\nkeyfile " + dir + "server.key\n";
  config_ = config.str();
  StartOnFreePort();
}

void MosquittoBroker::StartOnFreePort() {
  // Each attempt takes a new port, and a failed Start is killed and reaped before the next one.
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    port_ = FreeTcpPort();
    if (Start()) return;
    Kill();
  }
  throw std::runtime_error("mosquitto (" VANTREL_MOSQUITTO ") did not listen:\n" +
                           process_->ReadStdout() + process_->ReadStderr());
}

MosquittoBroker::~MosquittoBroker() {
  // Stop sends SIGTERM and then SIGKILL after kStopTime; process_ is always set here, since
  // StartOnFreePort either started a broker or threw.
  process_->Stop(kStopTime);
}

bool MosquittoBroker::Start() {
  const std::filesystem::path config_file =
      folder_.Write("mosquitto.conf", config_ + "listener " + std::to_string(port_) +
                                          " 127.0.0.1\n" + listener_settings_);
  // Replacing process_ destroys the previous ChildProcess, which kills and waits for it if it
  // still runs.
  process_ = std::make_unique<ChildProcess>(
      ChildProcess::Options{.args = {VANTREL_MOSQUITTO, "-c", config_file.string()},
                            .stdout_file = (folder_.path() / "mosquitto.out").string(),
                            .stderr_file = (folder_.path() / "mosquitto.err").string()});
  const auto give_up = Clock::now() + kStartTime;
  // Running turns false when mosquitto exits, for example on a port it cannot bind, so a failed
  // start returns at once instead of after kStartTime.
  while (Clock::now() < give_up && process_->Running()) {
    if (Accepts(port_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string MosquittoBroker::Address() const {
  return (tls_ ? "mqtts://127.0.0.1:" : "mqtt://127.0.0.1:") + std::to_string(port_);
}

void MosquittoBroker::Kill() {
  // Signal and Wait leave the pid reaped, and the port free once the system lets it go, for
  // Restart.
  process_->Signal(SIGKILL);
  process_->Wait();
}

void MosquittoBroker::Restart() {
  const auto give_up = Clock::now() + kStartTime;
  // The port may linger a moment after the kill; a start that cannot bind ends at once.
  while (Clock::now() < give_up) {
    if (Start()) return;
    // The failed attempt is reaped before the next try 200 ms later; tries go on until kStartTime
    // has passed since Restart began.
    process_->Wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  throw std::runtime_error("mosquitto (" VANTREL_MOSQUITTO ") did not listen again");
}

}  // namespace vantrel::test
