#include "display_command.h"

#include <CLI/CLI.hpp>
#include <memory>

#include "display_session.h"

namespace vantrel::display {

void AddDisplayOptions(CLI::App& command) {
  auto options = std::make_shared<DisplayOptions>();
  auto size_text = std::make_shared<std::string>("20x4");
  command.add_option("--size", *size_text, "Module size: " + SupportedSizes() + " (default 20x4)")
      ->check(
          [](const std::string& text) {
            return ParseModuleSize(text)
                       ? std::string()
                       : "unsupported size " + text + "; choose one of " + SupportedSizes();
          },
          "")
      ->option_text("COLSxROWS");
  command.add_option("--link", options->link, "Also make PATH a symlink to the device")
      ->option_text("PATH");
  command
      .add_option("--snapshot", options->snapshot,
                  "Write the final screen to FILE at exit: .txt as text, .png as a picture")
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
  command
      .add_option("--exit-after-idle", options->exit_after_idle_seconds,
                  "Exit SECONDS after the last byte (or after the start while none came)")
      ->option_text("SECONDS")
      ->check(CLI::PositiveNumber);
  command.callback([options, size_text] {
    options->size = *ParseModuleSize(*size_text);
    const int status = RunDisplay(*options);
    if (status != 0) throw CLI::RuntimeError(status);
  });
}

void AddDisplayCommand(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "display", "Show a virtual display module on a pseudo-terminal, for senders to write to");
  AddDisplayOptions(*command);
}

}  // namespace vantrel::display
