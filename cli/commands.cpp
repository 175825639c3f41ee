#include "commands.h"

#include <unistd.h>

#include <iostream>
#include <memory>

#include "exit_status.h"
#include "hex_dump.h"
#include "library_version.h"
#include "names.h"
#include "port_status.h"
#include "progress.h"
#include "send.h"
#include "text_input.h"
#include "translation.h"

namespace vantrel::cli {
namespace {

[[noreturn]] void Exit(ExitStatus status) {
  throw CLI::RuntimeError(static_cast<int>(status));
}

void AddTextInputOptions(CLI::App* command, TextInput& input) {
  command->add_option("TEXT", input.words,
                      "The text, its words joined by single spaces; - reads standard input");
  command
      ->add_option("-f,--file", input.file,
                   "Read the text from FILE (- for standard input), bytes unchanged")
      ->type_name("FILE");
  command->get_option("TEXT")->excludes("--file");
}

std::string ReadTextOrExit(const TextInput& input) {
  if (input.words.empty() && input.file.empty()) {
    std::cerr << "vantrel: no text: give TEXT, -f FILE, or - to read standard input\n";
    Exit(ExitStatus::kUsage);
  }
  std::optional<std::string> text = ReadText(input, std::cin, std::cerr);
  if (!text) Exit(ExitStatus::kFailure);
  return *std::move(text);
}

std::string Translated(std::string text) {
  return TranslateText(text);
}

}  // namespace

void ConfigureApp(CLI::App& app) {
  app.name("vantrel");
  app.description(
      "Sends text to a serial display module. Codes between angle brackets become the bytes they "
      "stand for: <CLS> clears the screen, <13,10> is carriage return and line feed.");
  app.require_subcommand(1);
  app.footer(ExitStatusTable());
}

void AddSendCommand(CLI::App& app) {
  struct Options {
    TextInput input;
    int port = 1;
    int baud_rate = 9600;
    std::string device;
    bool raw = false;
  };
  auto options = std::make_shared<Options>();
  CLI::App* command = app.add_subcommand(
      "send", "Translate the codes in TEXT and write the bytes to a port (open, write, close)");
  AddTextInputOptions(command, options->input);
  command->add_option("-p,--port", options->port, "Port number, 1 to 8 (COMn)")
      ->type_name("N")
      ->capture_default_str();
  command->add_option("-b,--baud", options->baud_rate, "Baud rate: 1200, 2400, 4800 or 9600")
      ->type_name("RATE")
      ->capture_default_str();
  command
      ->add_option("--device", options->device,
                   "Write to this device instead of a port: a device file, or a port served\n"
                   "over the network, rfc2217://HOST:PORT or tcp://HOST:PORT")
      ->type_name("PATH|URL")
      ->excludes("--port");
  command->add_flag("--raw", options->raw, "Write the text unchanged, without translating codes");
  command->footer(
      "Port n is the device in the environment variable VANTREL_COMn, else /dev/ttyS<n-1>.\n"
      "The line runs at 8 data bits, no parity, one stop bit. A write longer than about a\n"
      "second shows its progress on standard error when that is a terminal. Over tcp:// the\n"
      "server's port keeps the rate of its own configuration.\n\n" +
      ExitStatusTable());
  command->callback([options] {
    const SendTarget target{options->port, options->baud_rate, options->device};
    // Wrong numbers are reported before any input is read, so a script learns of them at once.
    if (const ExitStatus status = CheckTarget(target, std::cerr); status != ExitStatus::kOk) {
      Exit(status);
    }
    std::string text = ReadTextOrExit(options->input);
    const std::string bytes = options->raw ? text : Translated(std::move(text));
    const bool progress = isatty(STDERR_FILENO) == 1 &&
                          WantsProgress(bytes.size(), static_cast<uint32_t>(target.baud_rate));
    if (const ExitStatus status = SendBytes(target, bytes, std::cerr, progress);
        status != ExitStatus::kOk) {
      Exit(status);
    }
  });
}

void AddTranslateCommand(CLI::App& app) {
  struct Options {
    TextInput input;
    std::string output;
    bool raw = false;
  };
  auto options = std::make_shared<Options>();
  CLI::App* command = app.add_subcommand(
      "translate", "Show the bytes that send would write for TEXT; opens no port");
  AddTextInputOptions(command, options->input);
  command
      ->add_option("-o,--output", options->output,
                   "hex: a hex dump with the printable characters beside it (the default\n"
                   "on a terminal); raw: the bytes themselves (the default otherwise)")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"hex", "raw"}));
  command->add_flag("--raw", options->raw, "Show the text unchanged, as send --raw writes it");
  command->callback([options] {
    std::string text = ReadTextOrExit(options->input);
    const std::string bytes = options->raw ? text : Translated(std::move(text));
    const bool hex =
        options->output == "hex" || (options->output.empty() && isatty(STDOUT_FILENO) == 1);
    if (hex) {
      std::cout << HexDump(bytes);
    } else {
      std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::cout.flush();
  });
}

void AddNamesCommand(CLI::App& app) {
  auto filter = std::make_shared<std::string>();
  CLI::App* command = app.add_subcommand(
      "names", "List the code names with their bytes (decimal), in the order they are tested");
  command->add_option("FILTER", *filter, "Keep the names that contain FILTER, in any case");
  command->callback([filter] {
    const std::string list = ListCodeNames(*filter);
    if (list.empty()) {
      std::cerr << "vantrel: no code name contains \"" << *filter << "\"\n";
      Exit(ExitStatus::kFailure);
    }
    std::cout << list;
    if (filter->empty()) std::cout << "\n" << SpecialFormsHelp();
  });
}

void AddPortsCommand(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "ports", "Show the device behind each port and whether it can be used; opens none");
  command->footer(
      "Port n is the device in the environment variable VANTREL_COMn, else /dev/ttyS<n-1>.\n"
      "Nothing is opened (opening a serial port raises DTR, which resets some boards):\n"
      "ACCESS is what access(2) says, HELD BY comes from the descriptors in /proc. A port\n"
      "mapped to a network address (rfc2217:// or tcp://) is shown, not connected to.");
  command->callback([] { std::cout << PortsReport(); });
}

void AddVersionCommand(CLI::App& app) {
  CLI::App* command = app.add_subcommand("version", "Show the program's and the library's version");
  command->callback([] { std::cout << VersionReport(); });
}

int RunCommandLine(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::RuntimeError& status) {
    return status.get_exit_code();
  } catch (const CLI::Success& done) {
    return app.exit(done);
  } catch (const CLI::RequiredError& error) {
    // CLI11 takes an unknown subcommand for a missing one; name it instead.
    if (app.get_subcommands().empty() && argc > 1 && argv[1][0] != '-') {
      std::cerr << "vantrel: unknown subcommand \"" << argv[1] << "\"; the subcommands are:";
      for (const CLI::App* command : app.get_subcommands({}))
        std::cerr << " " << command->get_name();
      std::cerr << "\n";
      return static_cast<int>(ExitStatus::kUsage);
    }
    std::cerr << "vantrel: " << error.what() << "\n"
              << "Run with --help for more information.\n";
    return static_cast<int>(ExitStatus::kUsage);
  } catch (const CLI::ParseError& error) {
    std::cerr << "vantrel: " << error.what() << "\n"
              << "Run with --help for more information.\n";
    return static_cast<int>(ExitStatus::kUsage);
  }
  return 0;
}

}  // namespace vantrel::cli
