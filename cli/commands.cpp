#include "commands.h"

#include <unistd.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <string_view>

#include "exit_status.h"
#include "hex_dump.h"
#include "item_check.h"
#include "library_version.h"
#include "names.h"
#include "output.h"
#include "pacing.h"
#include "port_status.h"
#include "progress.h"
#include "send.h"
#include "serial_discovery.h"
#include "stop_signals.h"
#include "text_input.h"
#include "translation_in_place.h"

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

TextBuffer ReadTextOrExit(const TextInput& input) {
  if (input.words.empty() && input.file.empty()) {
    std::cerr << "vantrel: no text: give TEXT, -f FILE, or - to read standard input\n";
    Exit(ExitStatus::kUsage);
  }
  std::optional<TextBuffer> text = ReadText(input, STDIN_FILENO, std::cerr);
  if (!text) Exit(ExitStatus::kFailure);
  return *std::move(text);
}

// A check for CLI11 from a parser that says what is wrong: the parser's message, or "" when
// the text parses.
template <typename Parsed>
std::function<std::string(const std::string&)> Checked(
    std::optional<Parsed> (*parse)(std::string_view, std::string&)) {
  return [parse](const std::string& text) {
    std::string error;
    return parse(text, error) ? std::string() : error;
  };
}

void AddStrictFlag(CLI::App* command, bool& strict) {
  command->add_flag("--strict", strict,
                    "Refuse a text with an item that gives no bytes (an unknown code name, a\n"
                    "malformed form) as a usage error, instead of only warning about it");
}

// Warns about the items of the text that give no bytes; with strict they stop the command
// before anything is done (done: what would have been, such as "sent").
void CheckItemsOrExit(std::string_view text, bool strict, const char* done) {
  const size_t silent = WarnAboutSilentItems(text, std::cerr);
  if (strict && silent > 0) {
    std::cerr << "vantrel: --strict: " << silent << (silent == 1 ? " item gives" : " items give")
              << " no bytes, so nothing is " << done << "\n";
    Exit(ExitStatus::kUsage);
  }
}

// The bytes to write: the text translated where it lies, or as it is when raw.
std::string_view BytesOf(TextBuffer& text, bool raw) {
  if (!raw) text.Shorten(TranslateInPlace(text.data(), text.size()));
  return text.view();
}

// Writes the bytes to standard output, as they are or as a hex dump made a part at a time.
void WriteBytesOrExit(std::string_view bytes, bool hex) {
  constexpr size_t kDumpPart = 4096;  // bytes dumped at a time, a multiple of a line's sixteen
  int error = 0;
  if (!hex) {
    error = WriteAll(STDOUT_FILENO, bytes);
  } else {
    std::string dump;
    for (size_t at = 0; at < bytes.size() && error == 0; at += kDumpPart) {
      dump.clear();
      AppendHexDump(dump, bytes.substr(at, kDumpPart), at);
      error = WriteAll(STDOUT_FILENO, dump);
    }
  }
  if (error != 0) {
    ReportOutputFailure(error, std::cerr);
    Exit(ExitStatus::kFailure);
  }
}

}  // namespace

void ConfigureApp(CLI::App& app) {
  app.name("vantrel");
  app.description(
      "Sends text to a serial display module. Codes between angle brackets become the bytes they "
      "stand for: <CLS> clears the screen, <13,10> is carriage return and line feed.");
  app.require_subcommand(1);
  // CLI11 ends the version text with a line break of its own.
  app.set_version_flag(
      "-V,--version",
      [] {
        std::string report = VersionReport();
        if (report.ends_with('\n')) report.pop_back();
        return report;
      },
      "Show the program's and the library's version and exit");
  app.footer(ExitStatusTable());
}

void AddSendCommand(CLI::App& app) {
  struct Options {
    TextInput input;
    int port = 1;
    int baud_rate = 9600;
    std::string device;
    bool raw = false;
    bool strict = false;
    std::string byte_delay;
    std::vector<std::string> delays_after;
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
  AddStrictFlag(command, options->strict);
  command
      ->add_option("--byte-delay", options->byte_delay,
                   "Wait MS milliseconds (decimals allowed) after every byte")
      ->type_name("MS")
      ->check(Checked(ParseMilliseconds), "");
  command
      ->add_option("--delay-after", options->delays_after,
                   "Wait MS milliseconds after the bytes of each item NAME in the text, such\n"
                   "as CLS=2 for a module that needs time to clear; repeatable")
      ->type_name("NAME=MS")
      ->allow_extra_args(false)  // one NAME=MS each time, so that TEXT can follow
      ->check(Checked(ParseNamedDelay), "")
      ->excludes("--raw");
  command->footer(
      "Port n is the device in the environment variable VANTREL_COMn, else /dev/ttyS<n-1>.\n"
      "The line runs at 8 data bits, no parity, one stop bit. A write longer than about a\n"
      "second (pauses included) shows its progress on standard error when that is a\n"
      "terminal. Ctrl-C or SIGTERM stops a send between two writes and says how many bytes\n"
      "went. Over tcp:// the server's port keeps the rate of its own configuration.\n"
      "The exit statuses are listed in vantrel --help.");
  command->callback([options] {
    const SendTarget target{options->port, options->baud_rate, options->device};
    // Wrong numbers are reported before any input is read, so a script learns of them at once.
    if (const ExitStatus status = CheckTarget(target, std::cerr); status != ExitStatus::kOk) {
      Exit(status);
    }
    std::string unused;
    WriteOptions send;
    if (!options->byte_delay.empty()) {
      send.pacing.byte_delay = *ParseMilliseconds(options->byte_delay, unused);
    }
    std::vector<NamedDelay> delays;
    for (const std::string& delay : options->delays_after) {
      delays.push_back(*ParseNamedDelay(delay, unused));
    }

    TextBuffer text = ReadTextOrExit(options->input);
    if (!options->raw) {
      CheckItemsOrExit(text.view(), options->strict, "sent");
      AddPausesAfterNamedItems(text.view(), delays, send.pacing);
    }
    const std::string_view bytes = BytesOf(text, options->raw);
    const std::chrono::duration<double> pauses = send.pacing.Total(bytes.size());
    send.show_progress =
        isatty(STDERR_FILENO) == 1 &&
        WantsProgress(bytes.size(), static_cast<uint32_t>(target.baud_rate), pauses.count());
    const StopSignals stop_signals;
    send.stop_signal = &StopSignals::Caught();
    if (const ExitStatus status = SendBytes(target, bytes, send, std::cerr);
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
    bool strict = false;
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
  AddStrictFlag(command, options->strict);
  command->footer("The exit statuses are listed in vantrel --help.");
  command->callback([options] {
    TextBuffer text = ReadTextOrExit(options->input);
    if (!options->raw) CheckItemsOrExit(text.view(), options->strict, "written");
    const std::string_view bytes = BytesOf(text, options->raw);
    const bool hex =
        options->output == "hex" || (options->output.empty() && isatty(STDOUT_FILENO) == 1);
    WriteBytesOrExit(bytes, hex);
  });
}

void AddNamesCommand(CLI::App& app) {
  auto filter = std::make_shared<std::string>();
  CLI::App* command = app.add_subcommand(
      "names", "List the code names with their bytes (decimal), in the order they are tested");
  command->add_option("FILTER", *filter, "Keep the names that contain FILTER, in any case");
  command->footer("");  // the exit statuses are in the program's help alone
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
      "ACCESS is what access(2) says; HELD BY names the program with the port's lock, a sender\n"
      "using it (from /proc/locks), OPEN IN any other with the device open (from /proc/PID/fd).\n"
      "A port mapped to a network address (rfc2217:// or tcp://) is shown, not connected to.\n"
      "Below the ports come the USB serial devices that no port maps, from /dev and sysfs.");
  // The tree where /dev and /sys are looked for: "/", or in tests a tree made to stand for it.
  auto root = std::make_shared<std::string>("/");
  command->add_option("--root", *root)->group("");
  command->callback([root] { std::cout << PortsReport() << UnmappedDevicesReport(*root); });
}

void AddVersionCommand(CLI::App& app) {
  CLI::App* command = app.add_subcommand("version", "Show the program's and the library's version");
  command->footer("");
  command->callback([] { std::cout << VersionReport(); });
}

namespace {

int ParseAndRun(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::RuntimeError& status) {
    return status.get_exit_code();
  } catch (const CLI::Success& done) {
    return app.exit(done);
  } catch (const CLI::RequiredError& error) {
    // CLI11 takes an unknown subcommand or option for a missing subcommand; name it instead.
    // The program's own options end the parse before this, so a leading option is unknown.
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (app.get_subcommands().empty() && first.size() > 1 && first.starts_with('-') &&
        first != "--") {
      std::cerr << "vantrel: unknown option \"" << argv[1] << "\"\n"
                << "Run with --help for more information.\n";
      return static_cast<int>(ExitStatus::kUsage);
    }
    if (app.get_subcommands().empty() && argc > 1 && !first.starts_with('-')) {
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
  } catch (const std::bad_alloc&) {
    std::cerr << "vantrel: out of memory\n";
    return static_cast<int>(ExitStatus::kFailure);
  }
  return 0;
}

}  // namespace

int RunCommandLine(CLI::App& app, int argc, char** argv) {
  int status = ParseAndRun(app, argc, argv);
  // Output that did not reach its reader is a failure, also when all else went well.
  if (const int error = FlushStandardOutput()) {
    ReportOutputFailure(error, std::cerr);
    if (status == 0) status = static_cast<int>(ExitStatus::kFailure);
  }
  return status;
}

}  // namespace vantrel::cli
