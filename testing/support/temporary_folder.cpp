/*
 * Makes a uniquely named folder under the system's temporary folder and removes it with its
 * contents on destruction; Write and ReadFile move whole files in and out as binary bytes.
 */
#include "temporary_folder.h"

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

namespace vantrel::test {

TemporaryFolder::TemporaryFolder(std::string_view prefix) {
  const std::filesystem::path parent = std::filesystem::temp_directory_path();
  std::random_device random;
  // create_directory makes the folder only when it is new, so two tests never share one.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate =
        parent / (std::string(prefix) + "-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = std::move(candidate);
      return;
    }
  }
  throw std::filesystem::filesystem_error("no new temporary folder", parent,
                                          std::make_error_code(std::errc::file_exists));
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // The error_code form keeps a failed removal from throwing inside a destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TemporaryFolder::Write(const std::filesystem::path& relative,
                                             std::string_view text) const {
  const std::filesystem::path file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  // The stream is a temporary, so the file is closed and complete once Write returns.
  std::ofstream(file, std::ios::binary)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
  return file;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened yields an empty range, hence "".
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace vantrel::test
