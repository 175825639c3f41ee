// The waits of a followed send between attempts to open a port that is not there, with the wait
// itself replaced: no test sleeps through them.
#include "held_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <vector>

#include "support/pty_pair.h"
#include "support/temporary_folder.h"

namespace vantrel::cli {
namespace {

using std::chrono::milliseconds;

// The port's device is a link that the test makes (the port is there) and removes (it has gone);
// the port's waits are noted instead of slept, and the link is made after the number of waits
// given.
class HeldPortTest : public ::testing::Test {
 protected:
  HeldPortTest() {
    request_.target.device = (folder_.path() / "port").string();
    request_.follow.on = true;
    request_.follow.reconnect = true;
  }

  // Opens port, with the device made after the given number of waits. Returns the waits.
  std::vector<milliseconds> OpenAfter(HeldPort& port, size_t wait_count) {
    std::vector<milliseconds> waits;
    port.SetWait([&](std::chrono::steady_clock::duration wait) {
      waits.push_back(std::chrono::duration_cast<milliseconds>(wait));
      if (waits.size() == wait_count) std::filesystem::create_symlink(pty_.path(), Device());
    });
    EXPECT_EQ(port.Open(), std::nullopt) << err_.str();
    EXPECT_TRUE(port.channel().IsOpen());
    return waits;
  }

  std::filesystem::path Device() const { return request_.target.device; }

  test::TemporaryFolder folder_;
  test::PtyPair pty_;
  SendRequest request_;
  WriteOptions options_;
  std::ostringstream err_;
};

TEST_F(HeldPortTest, WaitsDoubleFromATenthOfASecondUpToFiveSecondsAndStartAgainAfterAnOpen) {
  HeldPort port(request_, {0, request_.target.device}, options_, err_);
  const std::vector<milliseconds> first = OpenAfter(port, 9);
  EXPECT_EQ(first, (std::vector<milliseconds>{
                       milliseconds(100), milliseconds(200), milliseconds(400), milliseconds(800),
                       milliseconds(1600), milliseconds(3200), milliseconds(5000),
                       milliseconds(5000), milliseconds(5000)}));
  EXPECT_NE(err_.str().find(": waiting for it to come back\n"), std::string::npos) << err_.str();

  // The port goes away and comes back: the waits start again from the first.
  port.channel().Close();
  std::filesystem::remove(Device());
  EXPECT_EQ(OpenAfter(port, 2), (std::vector<milliseconds>{milliseconds(100), milliseconds(200)}));
}

TEST_F(HeldPortTest, APortThereAtOnceIsOpenedWithoutAWait) {
  std::filesystem::create_symlink(pty_.path(), Device());
  HeldPort port(request_, {0, request_.target.device}, options_, err_);
  EXPECT_EQ(OpenAfter(port, 0), std::vector<milliseconds>{});
  EXPECT_EQ(err_.str(), "");
}

}  // namespace
}  // namespace vantrel::cli
