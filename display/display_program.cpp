#include "display_program.h"

#include <grp.h>
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "display_session.h"
#include "serial_line.h"
#include "trace_file.h"

namespace vantrel::display {
namespace {

// Longer than anyone waits for a display to go idle, and short enough to be a time on the clock.
constexpr double kLongestIdleSeconds = 1e6;

// The group named by text, a name or a number, when the system knows it.
std::optional<gid_t> FindGroup(const std::string& text) {
  if (const group* entry = getgrnam(text.c_str())) return entry->gr_gid;
  char* end = nullptr;
  const unsigned long number = std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || number > UINT32_MAX) return std::nullopt;
  if (const group* entry = getgrgid(static_cast<gid_t>(number))) return entry->gr_gid;
  return std::nullopt;
}

// The permission bits in text, octal. Write access for every user is refused: anyone on the
// machine could then draw on the display.
std::optional<mode_t> ParseDeviceMode(const std::string& text, std::string& error) {
  char* end = nullptr;
  const unsigned long mode = std::strtoul(text.c_str(), &end, 8);
  if (text.empty() || *end != '\0' || text.find_first_not_of("01234567") != std::string::npos ||
      mode > 0777) {
    error = "MODE is octal permission bits from 0 to 0777, not " + text;
    return std::nullopt;
  }
  if (mode & S_IWOTH) {
    error = "mode " + text + " lets every user write to the display; give the writers a group";
    return std::nullopt;
  }
  return static_cast<mode_t>(mode);
}

// "a00 Japanese: ..., a02 European: ...".
std::string Hd44780RomNames() {
  std::string text;
  for (const CharacterRomName& rom : Hd44780Roms()) {
    if (!text.empty()) text += "; ";
    text.append(rom.name).append(" ").append(rom.summary);
  }
  return text;
}

}  // namespace

void AddDisplayOptions(CLI::App& app) {
  auto options = std::make_shared<DisplayOptions>();
  auto size_text = std::make_shared<std::string>("20x4");
  app.add_option("--size", *size_text, "Module size: " + SupportedSizes() + " (default 20x4)")
      ->check(
          [](const std::string& text) {
            return ParseModuleSize(text)
                       ? std::string()
                       : "unsupported size " + text + "; choose one of " + SupportedSizes();
          },
          "")
      ->option_text("COLSxROWS");
  auto command_set_name = std::make_shared<std::string>(DefaultCommandSet().name);
  app.add_option("--protocol", *command_set_name,
                 "The module's command set: " + CommandSetNames() + " (default " +
                     std::string(DefaultCommandSet().name) + "); list describes them")
      ->check(
          [](const std::string& name) {
            return name == "list" || FindCommandSet(name)
                       ? std::string()
                       : "unknown protocol " + name + "; choose one of " + CommandSetNames();
          },
          "")
      ->option_text("NAME");
  auto rom_name = std::make_shared<std::string>();
  app.add_option("--rom", *rom_name,
                 "The character ROM of a module built on the HD44780 (protocols vantrel and "
                 "mtxorb): " +
                     Hd44780RomNames())
      ->check(
          [](const std::string& name) {
            return FindHd44780Rom(name) ? std::string()
                                        : "unknown ROM " + name + "; choose a00 or a02";
          },
          "")
      ->option_text("NAME");
  app.add_option("--rate", options->module_rate,
                 "The rate the module is set to: " + ModuleRatesText() +
                     "; a sender at another rate shows as garbage (default: any rate)")
      ->option_text("BAUD")
      ->check(
          [](const std::string& text) {
            char* end = nullptr;
            const unsigned long rate = std::strtoul(text.c_str(), &end, 10);
            if (!text.empty() && *end == '\0' && rate <= UINT32_MAX &&
                IsModuleRate(static_cast<uint32_t>(rate))) {
              return std::string();
            }
            return "unsupported rate " + text + "; choose one of " + ModuleRatesText();
          },
          "");
  app.add_flag(
      "--no-pace", [options](int64_t) { options->paced = false; },
      "Take bytes as fast as they come, not at the line's pace");
  app.add_option("--link", options->link, "Also make PATH a symlink to the device")
      ->option_text("PATH");
  app.add_option_function<std::string>(
         "--group", [options](const std::string& text) { options->device_group = FindGroup(text); },
         "Give the device to GROUP, a name or a number, so that its members can open it")
      ->option_text("GROUP")
      ->check(
          [](const std::string& text) {
            return FindGroup(text) ? std::string() : "unknown group " + text;
          },
          "");
  app.add_option_function<std::string>(
         "--mode",
         [options](const std::string& text) {
           std::string error;
           options->device_mode = ParseDeviceMode(text, error);
         },
         "Set the device's permission bits to MODE, octal: 0660 lets its group open it (default: "
         "the system's, 0620 or 0600, for the display's user alone)")
      ->option_text("MODE")
      ->check(
          [](const std::string& text) {
            std::string error;
            ParseDeviceMode(text, error);
            return error;
          },
          "");
  app.add_option("--snapshot", options->snapshot,
                 "Write the final screen to FILE at exit and on SIGUSR1: .txt as text, .png as a "
                 "picture")
      ->option_text("FILE")
      ->check(
          [](const std::string& path) {
            const auto dot = path.rfind('.');
            const std::string extension = dot == std::string::npos ? "" : path.substr(dot);
            return extension == ".txt" || extension == ".png"
                       ? std::string()
                       : "snapshot " + path + " must end in .txt or .png";
          },
          "FILE");
  app.add_option("--trace", options->trace,
                 "Append to FILE each piece of bytes the module takes, with its time and every "
                 "byte in hex and text, and what it did: the commands recognised, the text drawn")
      ->option_text("FILE")
      ->check(TracePathProblem, "");
  app.add_option_function<std::string>(
         "--web",
         [options](const std::string& text) {
           std::string error;
           options->web = ParseWebAddress(text, error);
         },
         "Serve a live web page of the display at [ADDR:]PORT (ADDR 127.0.0.1 unless given; "
         "PORT 0 takes a free one): its glass, text and status, read-only")
      ->option_text("[ADDR:]PORT")
      ->check(
          [](const std::string& text) {
            std::string error;
            ParseWebAddress(text, error);
            return error;
          },
          "");
  app.add_option("--exit-after-idle", options->exit_after_idle_seconds,
                 "Exit SECONDS after the last byte (or after the start while none came)")
      ->option_text("SECONDS")
      ->check(
          [](const std::string& text) {
            char* end = nullptr;
            const double seconds = std::strtod(text.c_str(), &end);
            if (!text.empty() && *end == '\0' && seconds > 0 && seconds <= kLongestIdleSeconds) {
              return std::string();
            }
            std::string error = "SECONDS is a number above 0 and at most ";
            return error.append(std::to_string(static_cast<long>(kLongestIdleSeconds)))
                .append(", not ")
                .append(text);
          },
          "SECONDS");
  app.footer(
      "Ctrl-C (SIGINT), SIGTERM or SIGHUP end the display; SIGUSR1 writes the snapshot\n"
      "and it runs on. It exits with 0 after a stop signal or the idle time, 1 after an\n"
      "error it names, 2 for a wrong command line.");
  app.callback([options, size_text, command_set_name, rom_name] {
    if (*command_set_name == "list") {
      for (const CommandSet& command_set : CommandSets()) {
        std::printf("%-8s %s\n", std::string(command_set.name).c_str(),
                    std::string(command_set.summary).c_str());
      }
      return;
    }
    options->size = *ParseModuleSize(*size_text);
    options->command_set = FindCommandSet(*command_set_name);
    if (!rom_name->empty()) {
      if (!IsHd44780Rom(options->command_set->characters.rom)) {
        throw CLI::ValidationError("--rom", "protocol " + *command_set_name +
                                                " is not built on the HD44780; its characters are "
                                                "its own");
      }
      options->rom = FindHd44780Rom(*rom_name);
    }
    const int status = RunDisplay(*options);
    if (status != 0) throw CLI::RuntimeError(status);
  });
}

void AddDisplayCommand(CLI::App& app) {
  CLI::App* subcommand = app.add_subcommand(
      "display", "Show a virtual display module on a pseudo-terminal, for senders to write to");
  AddDisplayOptions(*subcommand);
}

}  // namespace vantrel::display
