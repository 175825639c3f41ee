/*
 * Runs ser2net as a child process on a configuration written to a temporary folder, with one
 * accepter per served pseudo-terminal on a TCP port of 127.0.0.1. Start writes the configuration,
 * launches the program and polls until Listening finds every port open through a socket that the
 * child owns. The constructor tries Start up to three times on fresh ports and kills each failed
 * child. Restart reuses the ports kept in tcp_ports_, and Kill and the destructor end the child
 * through ChildProcess.
 */
#include "ser2net_server.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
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

// The inodes of the sockets that listen on 127.0.0.1:port, from the kernel's table.
std::set<std::string> ListeningSockets(int port) {
  char local[32];
  // The table shows the local address in hex and the port as four upper-case hex digits: port 8080
  // gives 0100007F:1F90.
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  std::set<std::string> inodes;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, address, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> address >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout >> inode;
    // Only the local address and the state are compared, so sockets on the port that are not
    // listening are skipped.
    if (address == local && state == "0A") inodes.insert(inode);
  }
  return inodes;
}

}  // namespace

Ser2netServer::Ser2netServer(std::vector<Port> ports) : ports_(std::move(ports)) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (Start()) return;
    // The failed child is ended and waited for before the next attempt starts another.
    Kill();
  }
  throw std::runtime_error("ser2net (" VANTREL_SER2NET ") did not listen on its ports:\n" +
                           process_->ReadStdout() + process_->ReadStderr());
}

Ser2netServer::~Ser2netServer() {
  process_->Stop(kStopTime);
}

bool Ser2netServer::Start(bool same_ports) {
  // With same_ports the ports of the previous start are kept, so addresses handed out before a
  // Kill stay valid.
  if (!same_ports) tcp_ports_.clear();
  std::ostringstream config;
  for (size_t i = 0; i < ports_.size(); ++i) {
    // Someone may take the port before ser2net does: Listening then fails, and Start is tried
    // again on others.
    if (!same_ports) tcp_ports_.push_back(FreeTcpPort());
    config << "connection: &port" << i << "\n"
           << "  accepter: "
           << (ports_[i].protocol == Protocol::kRfc2217 ? "telnet(rfc2217),tcp" : "tcp")
           << ",127.0.0.1," << tcp_ports_[i] << "\n"
           << "  connector: serialdev," << ports_[i].device << ",9600n81,local\n";
  }
  const std::filesystem::path config_file = folder_.Write("ser2net.yaml", config.str());
  const std::filesystem::path pid_file = folder_.path() / "ser2net.pid";
  // Removed first, so no pid file of an earlier start is left in the folder.
  std::filesystem::remove(pid_file);
  process_ = std::make_unique<ChildProcess>(
      ChildProcess::Options{.args = {VANTREL_SER2NET, "-n", "-c", config_file, "-P", pid_file}});

  const auto give_up = Clock::now() + kStartTime;
  // Polls every 20 ms until 20 s pass or the child exits, which ends the attempt at once.
  while (Clock::now() < give_up && process_->Running()) {
    if (Listening()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Every port listens, and through a socket of ser2net's own.
bool Ser2netServer::Listening() const {
  const std::string fds = "/proc/" + std::to_string(process_->pid()) + "/fd";
  std::set<std::string> owned;
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    // A link reads like socket:[4711]; dropping the 8-character prefix and the closing bracket
    // leaves the inode 4711.
    if (target.starts_with("socket:[")) owned.insert(target.substr(8, target.size() - 9));
  }
  for (const int port : tcp_ports_) {
    bool found = false;
    // A port counts only when the child owns the listening inode, so another process listening on
    // it does not count.
    for (const std::string& inode : ListeningSockets(port)) found = found || owned.contains(inode);
    if (!found) return false;
  }
  return true;
}

std::string Ser2netServer::Address(size_t index) const {
  const char* scheme = ports_.at(index).protocol == Protocol::kRfc2217 ? "rfc2217" : "tcp";
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(tcp_ports_.at(index));
}

void Ser2netServer::Restart() {
  if (!Start(true)) {
    throw std::runtime_error("ser2net (" VANTREL_SER2NET ") did not listen again on its ports:\n" +
                             process_->ReadStdout() + process_->ReadStderr());
  }
}

void Ser2netServer::Kill() {
  process_->Signal(SIGKILL);
  process_->Wait();
}

}  // namespace vantrel::test
