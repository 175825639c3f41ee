// The display subcommand as the vantrel program adds it.
#include "display_program.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <filesystem>

#include "support/temporary_folder.h"

namespace vantrel::display {
namespace {

TEST(DisplayProgramTest, RefusesAnUnsupportedSize) {
  CLI::App app("vantrel");
  AddDisplayCommand(app);
  try {
    app.parse(std::vector<std::string>{"40x1", "--size", "display"});
    FAIL() << "parsed";
  } catch (const CLI::ValidationError& error) {
    EXPECT_NE(std::string(error.what()).find("unsupported size 40x1"), std::string::npos)
        << error.what();
  }
}

TEST(DisplayProgramTest, RunsAndWritesItsSnapshot) {
  const test::TemporaryFolder folder("vantrel-program");
  const std::string snapshot = (folder.path() / "screen.txt").string();
  CLI::App app("vantrel");
  AddDisplayCommand(app);
  // CLI11 takes the arguments in reverse order.
  app.parse(std::vector<std::string>{"0.1", "--exit-after-idle", snapshot, "--snapshot", "16x2",
                                     "--size", "display"});
  EXPECT_TRUE(app.got_subcommand("display"));
  EXPECT_EQ(std::filesystem::file_size(snapshot), 4u * 19u);
}

}  // namespace
}  // namespace vantrel::display
