#include "commands.h"

#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "code_name_notes.h"
#include "exit_status.h"
#include "help_format.h"
#include "library_version.h"
#include "line_rules.h"
#include "names.h"
#include "output.h"
#include "pacing.h"
#include "platform.h"
#include "send.h"
#include "trace_file.h"
#include "translate.h"
#include "usage_message.h"

namespace vantrel::cli {
namespace {

// Ends a subcommand with its verb's status: CLI11 carries a status other than 0 out of the
// parse as CLI::RuntimeError.
void Finish(ExitStatus status) {
  if (status != ExitStatus::kOk) throw CLI::RuntimeError(static_cast<int>(status));
}

void AddTextOptions(CLI::App* command, CommandText& text) {
  command->add_option("TEXT", text.input.words,
                      "The text, its words joined by single spaces; - reads standard input");
  command
      ->add_option("-f,--file", text.input.file,
                   "Read the text from FILE (- for standard input), bytes unchanged")
      ->type_name("FILE");
  command->get_option("TEXT")->excludes("--file");
}

// The options' checks are functions that say what is wrong with a text, or "" when it is right,
// as CLI11 takes them: named checks (DeviceProblem, TracePathProblem) or a parser's (Checked).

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

// What is wrong with --device's text, or "": an empty name would leave the send to the default
// port.
std::string DeviceProblem(const std::string& device) {
  return device.empty() ? "PATH|URL names a device file or a network address, not \"\""
                        : std::string();
}

void AddStrictFlag(CLI::App* command, CommandText& text) {
  command->add_flag("--strict", text.strict,
                    "Refuse a text with an item that gives no bytes (an unknown code name, a\n"
                    "malformed form) as a usage error, instead of only warning about it; the\n"
                    "whole text is then read before anything of it is used");
}

}  // namespace

void ConfigureApp(CLI::App& app) {
  app.name("vantrel");
  app.formatter(std::make_shared<HelpFormatter>());
  app.description(
      "Sends text to a serial display module. Codes between angle brackets become the bytes they "
      "stand for: <CLS> clears the screen, <13,10> is carriage return and line feed.");
  app.require_subcommand(1);
  // -? as well, the help option that Windows programs take; the subcommands inherit it.
  app.set_help_flag("-h,-?,--help", "Print this help message and exit");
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

// --follow and the options that go with it.
void AddFollowOptions(CLI::App* command, SendRequest& request) {
  CLI::Option* follow =
      command
          ->add_flag("--follow", request.follow.on,
                     "Hold the port open and send the input as it comes, a line (or what\n"
                     "has waited 50 ms without one, at most 4 KiB) at a time: - until its\n"
                     "end, or what is added to -f FILE, followed by its name as tail -F\n"
                     "does (truncated, renamed, removed and made again)")
          ->excludes("--strict");
  command
      ->add_option("--watch", request.follow.watch,
                   "Hold the port open and send the whole of FILE as one screen each time\n"
                   "it changes, rewritten in place or renamed over; the newest content\n"
                   "wins (FILE is read every 100 ms)")
      ->type_name("FILE")
      ->excludes(follow)
      ->excludes("--strict")
      ->excludes("--file")
      ->excludes("TEXT");
  command->add_flag("--drop-newline", request.follow.drop_newline,
                    "With --follow or --watch, send each line without its newline");
  command->add_flag("--reconnect", request.follow.reconnect,
                    "With --follow or --watch, wait for a port that goes away (or is not\n"
                    "there yet) and open it again, backing off from 0.1 to 5 seconds; the\n"
                    "input is read meanwhile, and only its newest piece is sent when the\n"
                    "port is back; a FILE that is not there yet is waited for as well");
  command
      ->add_flag("--every-piece", request.follow.every_piece,
                 "With --reconnect, send every piece that came while the port was away,\n"
                 "oldest first, rather than only the newest (for a display that logs)")
      ->needs("--reconnect");
  command
      ->add_flag("--from-start", request.follow.from_start,
                 "With --follow -f FILE, send what FILE holds already, then what is added\n"
                 "to it (by default only what is added after the start)")
      ->needs(follow);
}

void AddSendCommand(CLI::App& app) {
  auto request = std::make_shared<SendRequest>();
  CLI::App* command = app.add_subcommand(
      "send", "Translate the codes in TEXT and write the bytes to a port (open, write, close)");
  AddTextOptions(command, request->text);
  command
      ->add_option("-p,--port", request->target.port,
                   "Port number, " + PortNumbersText() + " (" + kPortNamePrefix + "n)")
      ->type_name("N")
      ->capture_default_str();
  command
      ->add_option("-b,--baud", request->target.baud_rate,
                   "Baud rate: " + LineBaudRatesText(" or "))
      ->type_name("RATE")
      ->capture_default_str();
  command
      ->add_option("--device", request->target.device,
                   "Write to this device instead of a port: a device file, or a port served\n"
                   "over the network, rfc2217://HOST:PORT or tcp://HOST:PORT")
      ->type_name("PATH|URL")
      ->check(DeviceProblem, "")
      ->excludes("--port");
  command->add_flag("--raw", request->text.raw,
                    "Write the text unchanged, without translating codes");
  AddStrictFlag(command, request->text);
  command
      ->add_option("--byte-delay", request->byte_delay,
                   "Wait MS milliseconds (decimals allowed) after every byte")
      ->type_name("MS")
      ->check(Checked(ParseMilliseconds), "");
  command
      ->add_option("--delay-after", request->delays_after,
                   "Wait MS milliseconds after the bytes of each item NAME in the text, such\n"
                   "as CLS=2 for a module that needs time to clear; repeatable")
      ->type_name("NAME=MS")
      ->allow_extra_args(false)  // one NAME=MS each time, so that TEXT can follow
      ->check(Checked(ParseNamedDelay), "")
      ->excludes("--raw");
  command
      ->add_option("--trace", request->target.trace,
                   "Append a trace of the port to FILE: each open, setting, write (every\n"
                   "byte in hex and text) and close with its time and outcome, and a network\n"
                   "port's Telnet and RFC 2217 conversation; flushed at every event")
      ->type_name("FILE")
      ->check(TracePathProblem, "");
  AddFollowOptions(command, *request);
  // One line each, which the help breaks to its width.
  command->footer(PortMappingHelp() +
                  " The line runs at 8 data bits, no parity, one stop bit. A write longer than "
                  "about a second (pauses included) shows its progress on standard error when "
                  "that is a terminal. " +
                  StopHelp() +
                  " Over tcp:// the server's port keeps the rate of its own "
                  "configuration. The exit statuses are listed in vantrel --help.");
  command->callback([request] { Finish(RunSend(*request, std::cerr)); });
}

void AddTranslateCommand(CLI::App& app) {
  auto request = std::make_shared<TranslateRequest>();
  CLI::App* command = app.add_subcommand(
      "translate", "Show the bytes that send would write for TEXT; opens no port");
  AddTextOptions(command, request->text);
  command
      ->add_option("-o,--output", request->output,
                   "hex: a hex dump with the printable characters beside it (the default\n"
                   "on a terminal); raw: the bytes themselves (the default otherwise)")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"hex", "raw"}));
  command->add_flag("--raw", request->text.raw, "Show the text unchanged, as send --raw writes it");
  AddStrictFlag(command, request->text);
  command->footer("The exit statuses are listed in vantrel --help.");
  command->callback([request] { Finish(RunTranslate(*request, std::cerr)); });
}

void AddNamesCommand(CLI::App& app) {
  auto request = std::make_shared<NamesRequest>();
  CLI::App* command = app.add_subcommand(
      "names", "List the code names by module family, with their bytes and what they do");
  command->add_option("FILTER", request->filter,
                      "Keep the names that contain FILTER, or whose phrase does, in any case");
  command
      ->add_option("--family", request->family,
                   "Keep the names of one family: " + std::string(CodeFamilyNames()))
      ->option_text("NAME")
      ->check(
          [](const std::string& name) {
            return FindCodeFamily(name) ? std::string()
                                        : "unknown family " + name + "; choose one of " +
                                              std::string(CodeFamilyNames());
          },
          "");
  command
      ->add_flag("--plain", request->plain,
                 "One name a line with its bytes, in the order they are tested (for scripts)")
      ->excludes("--family");
  command->footer("");  // the exit statuses are in the program's help alone
  command->callback([request] { Finish(RunNames(*request, std::cout, std::cerr)); });
}

void AddPortsCommand(CLI::App& app) {
  CLI::App* command =
      app.add_subcommand("ports", "Show the serial ports and the device behind each; opens none");
  command->footer(PortsHelp());
  // The tree where /dev and /sys are looked for: "/", or in tests a tree made to stand for it.
  auto root = std::make_shared<std::string>("/");
  command->add_option("--root", *root)->group("");
  command->callback([root] { std::cout << PortsListing(*root); });
}

void AddVersionCommand(CLI::App& app) {
  CLI::App* command = app.add_subcommand("version", "Show the program's and the library's version");
  command->footer("");
  command->callback([] { std::cout << VersionReport(); });
}

void AddHelpCommand(CLI::App& app) {
  auto name = std::make_shared<std::string>();
  CLI::App* command =
      app.add_subcommand("help", "Show the help of the program, or of SUBCOMMAND, and exit");
  command->add_option("SUBCOMMAND", *name, "The subcommand to show the help of");
  command->footer("");
  command->callback([&app, name] {
    // app.help() would show the help of the subcommand "help", the one the parse chose.
    if (name->empty()) {
      std::cout << app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
      return;
    }
    CLI::App* named = nullptr;
    for (CLI::App* sub : app.get_subcommands({})) {
      if (sub->get_name() == *name) named = sub;
    }
    if (named == nullptr) {
      std::cerr << UsageLine("unknown subcommand " + *name, "vantrel");
      Finish(ExitStatus::kUsage);
    }
    std::cout << named->get_formatter()->make_help(named, app.get_name() + " " + *name,
                                                   CLI::AppFormatMode::Normal);
  });
}

namespace {

// The deepest subcommand the parse reached, as its usage names it: "vantrel send".
std::string CommandPath(CLI::App& app) {
  std::string path = app.get_name();
  for (CLI::App* command = &app; !command->get_subcommands().empty();) {
    command = command->get_subcommands().front();
    path += " " + command->get_name();
  }
  return path;
}

// The usage, without the details of --help: for a program run without a subcommand.
void PrintUsage(const CLI::App& app, std::ostream& err) {
  const HelpFormatter formatter;
  err << formatter.make_usage(&app, app.get_name())
      << formatter.make_subcommands(&app, CLI::AppFormatMode::Normal)
      << "See vantrel --help for the options and the exit statuses.\n";
}

#if defined(_WIN32)
// Windows programs take /? for their help: as the only argument of the program or of a
// subcommand it is -?. Anywhere else it stays what it is, a text or a file name. Linux keeps it
// as it is everywhere: there /? is a path (a shell even expands it to a one-letter folder).
void TakeSlashQuestionMarkForHelp(int argc, char** argv) {
  static char help[] = "-?";
  const auto is_slash_question_mark = [](const char* argument) {
    return std::string_view(argument) == "/?";
  };
  if (argc == 2 && is_slash_question_mark(argv[1])) argv[1] = help;
  if (argc == 3 && is_slash_question_mark(argv[2])) argv[2] = help;
}
#else
void TakeSlashQuestionMarkForHelp(int, char**) {}
#endif

int ParseAndRun(CLI::App& app, int argc, char** argv) {
  TakeSlashQuestionMarkForHelp(argc, argv);
  try {
    app.parse(argc, argv);
  } catch (const CLI::RuntimeError& status) {
    return status.get_exit_code();
  } catch (const CLI::Success& done) {
    // The help or the version, through std::cout like all other output: CLI11 would flush it at
    // once, and the error of a failed write would then be lost by the time it is reported.
    std::ostringstream text;
    const int status = app.exit(done, text);
    std::cout << text.str();
    return status;
  } catch (const CLI::RequiredError& error) {
    // CLI11 takes an unknown subcommand or option for a missing subcommand; name it instead.
    // The program's own options end the parse before this, so a leading option is unknown.
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (app.get_subcommands().empty() && argc == 1) {
      PrintUsage(app, std::cerr);
    } else if (app.get_subcommands().empty() && first.size() > 1 && first.starts_with('-') &&
               first != "--") {
      std::cerr << UsageLine("unknown option " + std::string(first), "vantrel");
    } else if (app.get_subcommands().empty() && !first.starts_with('-')) {
      std::cerr << "vantrel: unknown subcommand " << first << "; the subcommands are:";
      for (const CLI::App* command : app.get_subcommands({}))
        std::cerr << " " << command->get_name();
      std::cerr << "\n";
    } else {
      std::cerr << UsageLine(UsageMessage(error), CommandPath(app));
    }
    return static_cast<int>(ExitStatus::kUsage);
  } catch (const CLI::ParseError& error) {
    std::cerr << UsageLine(UsageMessage(error), CommandPath(app));
    return static_cast<int>(ExitStatus::kUsage);
  } catch (const std::bad_alloc&) {
    std::cerr << "vantrel: out of memory\n";
    return static_cast<int>(ExitStatus::kFailure);
  }
  return 0;
}

}  // namespace

int RunCommandLine(CLI::App& app, int argc, char** argv) {
  GuardStandardStreams();
  UseBinaryStandardStreams();
  int status = ParseAndRun(app, argc, argv);
  // Output that did not reach its reader is a failure, also when all else went well.
  if (const int error = FlushStandardOutput()) {
    ReportOutputFailure(error, std::cerr);
    if (status == 0) status = static_cast<int>(ExitStatus::kFailure);
  }
  return status;
}

}  // namespace vantrel::cli
