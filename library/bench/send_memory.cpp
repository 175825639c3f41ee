// How much memory SER_SEND_BV takes besides its caller's text: the growth of the process's peak
// resident set across one translating send of a large text, to a pseudo-terminal drained by a
// thread. Prints the text's size, the growth, and the growth in copies of the text.
//   send_memory [MEBIBYTES]
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "line_rules.h"
#include "vntrlk05.h"

namespace {

// The peak resident set of this program's memory, VmHWM. Not getrusage's maximum, which also
// holds the peak of the program that started this one, as the kernel carries it over exec.
long PeakKibibytes() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  char line[256];
  long peak = 0;
  while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld kB", &peak) == 1) break;
  }
  if (status != nullptr) std::fclose(status);
  return peak;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t size = (argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64) << 20;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    std::perror("openpty");
    return 1;
  }
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  setenv(vantrel::PortVariable(1).c_str(), ttyname(slave), 1);
  std::thread drain([master] {
    static char buffer[1 << 16];
    while (read(master, buffer, sizeof buffer) > 0) {
    }
  });
  if (SER_OPEN(1, 9600) == 0) {
    std::fprintf(stderr, "send_memory: cannot open the pseudo-terminal as COM1\n");
    return 1;
  }

  // Display text with a code every few words, every page of it written.
  constexpr std::string_view kLine = "<CLS>Temperature 21.5 C<QDA_LINE2>Humidity 40 %<13,10>";
  char* text = SysAllocStringByteLen(nullptr, static_cast<uint32_t>(size));
  for (size_t at = 0; at < size; at += kLine.size()) {
    std::memcpy(text + at, kLine.data(), std::min(kLine.size(), size - at));
  }
  const long before = PeakKibibytes();
  SER_SEND_BV(text);
  const long after = PeakKibibytes();
  SER_CLOSE();
  SysFreeString(text);
  close(slave);  // the drain's reads now end
  drain.join();
  close(master);

  const double growth = static_cast<double>(after - before) * 1024;
  std::printf("text %zu MiB, peak grew by %.1f MiB: %.2f copies of the text\n", size >> 20,
              growth / (1 << 20), growth / static_cast<double>(size));
  return 0;
}
