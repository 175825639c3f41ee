// The vantrel-display program on a real pseudo-terminal: senders open its device and write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[1024];
  ssize_t count;
  while ((count = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, count);
  return text;
}

// A program run with its stdout and stderr on pipes.
class Program {
 public:
  Program(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      close(out[0]);
      close(err[0]);
      for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
      std::vector<char*> argv;
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    stdout_ = fdopen(out[0], "r");
    stderr_fd_ = err[0];
  }
  ~Program() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (stdout_) std::fclose(stdout_);
    if (stderr_fd_ >= 0) close(stderr_fd_);
  }

  bool Started() const { return pid_ > 0 && stdout_; }
  pid_t Pid() const { return pid_; }

  // The next line of output without its newline; empty at the end.
  std::string ReadLine() {
    char* line = nullptr;
    size_t capacity = 0;
    const ssize_t length = getline(&line, &capacity, stdout_);
    std::string text = length > 0 ? std::string(line, static_cast<size_t>(length)) : "";
    std::free(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  // Reads lines up to the one that maps COM1, and returns the device it names.
  std::string ReadDevice() {
    const std::string prefix = "VANTREL_COM1=";
    for (std::string line = ReadLine(); !line.empty(); line = ReadLine()) {
      if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    }
    return "";
  }

  // Waits for the exit; returns the exit code, or -1 when it did not exit normally.
  int Wait() {
    if (status_ < 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 256;
    }
    return status_ == 256 ? -1 : status_;
  }

  std::string RestOfStdout() {
    std::string text;
    for (int c; (c = std::fgetc(stdout_)) != EOF;) text += static_cast<char>(c);
    return text;
  }
  std::string Stderr() { return ReadAll(stderr_fd_); }

 private:
  pid_t pid_ = -1;
  std::FILE* stdout_ = nullptr;
  int stderr_fd_ = -1;
  int status_ = -1;
};

// Opens the device as a sender would, writes, and closes it.
void Send(const std::string& device, const std::string& bytes) {
  const int fd = open(device.c_str(), O_WRONLY | O_NOCTTY);
  ASSERT_GE(fd, 0) << device;
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantrel-display-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(EndToEndTest, SendersOpenTheDeviceRepeatedlyAndTheScreenIsSnapshot) {
  const std::string snapshot = dir_ + "/screen.txt";
  // The idle time only ends the run; it leaves a busy machine time to write the bytes.
  Program display({VANTREL_DISPLAY_PROGRAM, "--size", "20x2", "--snapshot", snapshot,
                   "--exit-after-idle", "3"});
  ASSERT_TRUE(display.Started());
  const std::string device = display.ReadDevice();
  ASSERT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;

  // A line feed arrives as it was sent (no carriage return added): "b" keeps its column.
  Send(device,
       "\x0c"
       "a\nb");
  Send(device,
       "\x10\x57"
       "c");  // Position row 2, column 4 of 20.
  Send(device,
       "\x10\x4f"
       "Z");  // Row 1, column 16.

  const std::string expected =
      "+--------------------+\n"
      "|a              Z    |\n"
      "| b c                |\n"
      "+--------------------+\n";
  EXPECT_EQ(display.Wait(), 0) << display.Stderr();
  EXPECT_EQ(display.RestOfStdout(), expected);
  EXPECT_EQ(ReadFile(snapshot), expected);
}

TEST_F(EndToEndTest, StopSignalWritesTheSnapshotAndRemovesTheLink) {
  const std::string snapshot = dir_ + "/screen.png";
  const std::string link = dir_ + "/port";
  Program display({VANTREL_DISPLAY_PROGRAM, "--link", link, "--snapshot", snapshot});
  ASSERT_TRUE(display.Started());
  const std::string device = display.ReadDevice();
  ASSERT_FALSE(device.empty());
  EXPECT_EQ(std::filesystem::read_symlink(link).string(), device);
  Send(link, "through the link");

  kill(display.Pid(), SIGTERM);
  EXPECT_EQ(display.Wait(), 0) << display.Stderr();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  const std::string png = ReadFile(snapshot);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

TEST_F(EndToEndTest, RefusesWhatItCannotDo) {
  const std::string taken = dir_ + "/taken";
  std::ofstream(taken) << "x";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--size", "30x2"}, "unsupported size 30x2; choose one of 16x2, 20x2, 20x4, 40x2, 40x4"},
      {{"--snapshot", dir_ + "/screen.bmp"}, "must end in .txt or .png"},
      {{"--exit-after-idle", "0"}, "--exit-after-idle"},
      {{"--link", taken, "--exit-after-idle", "5"}, "cannot link " + taken},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{VANTREL_DISPLAY_PROGRAM};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Program display(args);
    ASSERT_TRUE(display.Started());
    EXPECT_NE(display.Wait(), 0) << c.message;
    EXPECT_NE(display.Stderr().find(c.message), std::string::npos) << c.message;
  }
  EXPECT_EQ(ReadFile(taken), "x");
}

// The whole road: the codes are translated and written through the serial channel to the port
// that VANTREL_COM1 maps to the display, by the library (through send-text) and by the
// command-line sender, with the display run as the subcommand of vantrel.
TEST_F(EndToEndTest, SendersShowOnTheDisplay) {
  const std::vector<std::string> senders[] = {
      {VANTREL_SEND_TEXT_PROGRAM, "1", "9600"},
      {VANTREL_PROGRAM, "send", "-p", "1", "-b", "9600"},
  };
  for (const auto& sender_args : senders) {
    SCOPED_TRACE(sender_args[0]);
    const std::string snapshot = dir_ + "/screen.txt";
    Program display({VANTREL_PROGRAM, "display", "--snapshot", snapshot, "--exit-after-idle", "3"});
    ASSERT_TRUE(display.Started());
    const std::string device = display.ReadDevice();
    ASSERT_FALSE(device.empty());

    std::vector<std::string> args = sender_args;
    args.push_back("<CLS>Vantrel<QDA_LINE2>line 2<POSITION,_40>x<QDA_LINE4><UL_CURSOR>");
    Program sender(args, {"VANTREL_COM1=" + device});
    ASSERT_TRUE(sender.Started());
    EXPECT_EQ(sender.Wait(), 0) << sender.Stderr();

    const std::string expected =
        "+--------------------+\n"
        "|Vantrel             |\n"
        "|line 2              |\n"
        "|x                   |\n"
        "|                    |\n"
        "+--------------------+\n";
    EXPECT_EQ(display.Wait(), 0) << display.Stderr();
    EXPECT_EQ(ReadFile(snapshot), expected);
  }
}

}  // namespace
