#include "posix/port_descriptors.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace vantrel {
namespace {

class OpenDescriptors {
 public:
  static OpenDescriptors& Instance() {
    // Never destroyed: a fork during the process's exit still finds it.
    static OpenDescriptors& instance = *new OpenDescriptors;
    return instance;
  }

  void Add(int fd) {
    const std::lock_guard<std::mutex> hold(lock_);
    fds_.push_back(fd);
  }

  void Remove(int fd) {
    const std::lock_guard<std::mutex> hold(lock_);
    fds_.erase(std::remove(fds_.begin(), fds_.end(), fd), fds_.end());
  }

 private:
  OpenDescriptors() {
    // The list is locked across the fork, so that the child's copy is whole.
    pthread_atfork([] { Instance().lock_.lock(); }, [] { Instance().lock_.unlock(); },
                   [] { Instance().CloseInChild(); });
  }

  // In the child only, which has one thread and so runs nothing else meanwhile. The real close,
  // not a test's seam, and no lock but the list's: another lock may be held by a thread of the
  // parent that the child does not have.
  void CloseInChild() {
    for (const int fd : fds_) ::close(fd);
    fds_.clear();
    lock_.unlock();
  }

  std::mutex lock_;
  std::vector<int> fds_;  // guarded by lock_
};

}  // namespace

void ClosedInForkedChildren(int fd) {
  OpenDescriptors::Instance().Add(fd);
}

void NotClosedInForkedChildren(int fd) {
  OpenDescriptors::Instance().Remove(fd);
}

bool OpenedHere(pid_t opener) {
  return getpid() == opener;
}

}  // namespace vantrel
