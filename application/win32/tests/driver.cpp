// Drives vantrelw.exe from outside, as a user would through its window: finds the window and its
// controls by caption and class, checks the layout, presses Send and reads what reached the port.
//
//   driver.exe VANTRELW_EXE CAPTURE_DIR
//
// Run inside ptyhost with COM1 mapped to a pseudo-terminal whose bytes land in
// CAPTURE_DIR/COM1.bin; every other port is unmapped.
//
// The tests: layout_and_keys_test.cpp, send_test.cpp and link_test.cpp; the program they share and
// the ways to reach it: main_window_fixture.h.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "main_window_fixture.h"

// Stands in for the shell's http handler: appends the address it was given to a file.
int RecordOpen(const char* record, const char* address) {
  HANDLE file = CreateFileA(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  const std::string line = std::string(address) + "\n";
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--record-open") return RecordOpen(argv[2], argv[3]);
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: driver VANTRELW_EXE CAPTURE_DIR\n");
    return 2;
  }
  // The build names Linux paths; under Wine they lie on the drive for the root.
  auto windows_path = [](const char* path) {
    return path[0] == '/' ? std::string("Z:") + path : std::string(path);
  };
  vantrel::win::test::g_program = windows_path(argv[1]);
  vantrel::win::test::g_capture_dir = windows_path(argv[2]);
  return RUN_ALL_TESTS();
}
