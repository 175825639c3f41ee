#include "text_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>

#include "support/temporary_folder.h"

namespace vantrel::cli {
namespace {

using namespace std::string_literals;

class ReadTextTest : public ::testing::Test {
 protected:
  // A descriptor that reads bytes from their start, as standard input would.
  int OpenWith(const std::string& name, const std::string& bytes) {
    const int fd = open(folder_.Write(name, bytes).c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_NE(fd, -1);
    descriptors_.push_back(fd);
    return fd;
  }
  void TearDown() override {
    for (const int fd : descriptors_) close(fd);
  }
  const test::TemporaryFolder folder_{"vantrel-text"};
  std::vector<int> descriptors_;
};

TEST_F(ReadTextTest, TakesWordsStandardInputOrAFile) {
  const std::string path = folder_.Write("text", "file\0bytes\r\n"s).string();
  struct Case {
    TextInput input;
    std::string expected;
  };
  const Case cases[] = {
      {{{"<CLS>Hi", "there", ""}, ""}, "<CLS>Hi there "},
      {{{""}, ""}, ""},
      {{{"-"}, ""}, "from\0stdin\n"s},
      {{{}, "-"}, "from\0stdin\n"s},
      {{{}, path}, "file\0bytes\r\n"s},
      // A "-" among other words is just a word.
      {{{"a", "-"}, ""}, "a -"},
  };
  for (const Case& c : cases) {
    const int standard_input = OpenWith("stdin", "from\0stdin\n"s);
    std::ostringstream err;
    const std::optional<TextBuffer> text = ReadText(c.input, standard_input, err);
    ASSERT_TRUE(text.has_value()) << err.str();
    EXPECT_EQ(text->view(), c.expected);
    EXPECT_EQ(err.str(), "");
  }
}

// Input whose length nobody knows beforehand: the buffer grows as it comes.
TEST_F(ReadTextTest, ReadsAPipeOfSeveralMegabytes) {
  int pipe_ends[2];
  ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
  std::string sent;
  for (int i = 0; sent.size() < 5 * 1024 * 1024; ++i)
    sent += "<CLS>line " + std::to_string(i) + "\n";
  std::thread writer([&] {
    for (size_t at = 0; at < sent.size();) {
      const ssize_t written =
          write(pipe_ends[1], sent.data() + at, std::min<size_t>(70000, sent.size() - at));
      if (written <= 0) break;
      at += static_cast<size_t>(written);
    }
    close(pipe_ends[1]);
  });
  std::ostringstream err;
  const std::optional<TextBuffer> text = ReadText({{"-"}, ""}, pipe_ends[0], err);
  writer.join();
  close(pipe_ends[0]);
  ASSERT_TRUE(text.has_value()) << err.str();
  EXPECT_TRUE(text->view() == sent) << text->size() << " bytes read of " << sent.size();
}

TEST_F(ReadTextTest, ReportsWhatCannotBeRead) {
  struct Case {
    TextInput input;
    int standard_input;
    std::string message;
  };
  const std::string folder = folder_.path().string();
  const int directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_NE(directory, -1);
  descriptors_.push_back(directory);
  const Case cases[] = {
      {{{}, "/nonexistent/text"},
       -1,
       "vantrel: /nonexistent/text: cannot read: No such file or directory\n"},
      {{{}, folder}, -1, "vantrel: " + folder + ": cannot read: Is a directory\n"},
      {{{"-"}, ""}, directory, "vantrel: standard input: cannot read: Is a directory\n"},
      {{{}, "-"}, -1, "vantrel: standard input: cannot read: Bad file descriptor\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    EXPECT_FALSE(ReadText(c.input, c.standard_input, err).has_value()) << c.message;
    EXPECT_EQ(err.str(), c.message);
  }
}

}  // namespace
}  // namespace vantrel::cli
