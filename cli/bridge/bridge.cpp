/*
 * Runs the bridge subcommand. It first checks every option, display and credential before the link
 * or any feed exists. It then builds one DisplayFeed per display, whose publications go through a
 * shared MqttLink under that display's own topic prefix. The link's callbacks subscribe each
 * display's set and raw/set topics, announce "online", republish retained screens and route each
 * incoming message to the feed named in its topic. The main thread only waits for SIGINT or
 * SIGTERM, then interrupts and stops the feeds, marks each port closed and stops the link with
 * "offline". AddBridgeCommand declares the CLI11 options and merges a --config file beneath them.
 */
#include "bridge.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bridge_log.h"
#include "display_feed.h"
#include "mqtt_link.h"
#include "send_steps.h"
#include "stop_signals.h"

namespace vantrel::cli::bridge {
namespace {

// The buffer is zeroed and gethostname gets one byte less than its size, so the name stays
// terminated even when cut; a failure or an empty name gives "localhost", which then shows in the
// default base, client id and discovery ids.
std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

// A name as Home Assistant takes it in a topic and an id: letters, digits, "_" and "-".
std::string DiscoveryId(std::string_view name) {
  // Each byte outside the set becomes one "_": "pi.local" gives "pi_local", and a two-byte UTF-8
  // letter gives "__".
  std::string id;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-';
    id += plain ? c : '_';
  }
  return id;
}

// Home Assistant's discovery config of one display: a text entity whose command goes to the
// display's set topic and whose state is what the display shows, available while the bridge is.
std::string DiscoveryConfig(const std::string& base, const std::string& host,
                            const std::string& name) {
  // For base "vantrel/pi/", host "pi.local" and display "lobby": unique_id
  // "vantrel_pi_local_lobby", command_topic "vantrel/pi/lobby/set", state_topic
  // "vantrel/pi/lobby/state", availability on "vantrel/pi/status". Topics keep the raw name while
  // ids pass through DiscoveryId, and every value goes through JsonString.
  const std::string node = DiscoveryId(host);
  return "{\"name\":" + JsonString(name) +
         ",\"unique_id\":" + JsonString("vantrel_" + node + "_" + DiscoveryId(name)) +
         ",\"command_topic\":" + JsonString(base + name + "/set") +
         ",\"state_topic\":" + JsonString(base + name + "/state") +
         ",\"availability_topic\":" + JsonString(base + "status") +
         ",\"payload_available\":\"online\",\"payload_not_available\":\"offline\""
         ",\"mode\":\"text\",\"max\":255,\"qos\":1,\"retain\":true"
         ",\"device\":{\"identifiers\":[" +
         JsonString("vantrel_" + node) + "],\"name\":" + JsonString("Vantrel bridge " + host) +
         "}}";
}

}  // namespace

ExitStatus RunBridge(const BridgeOptions& options, std::ostream& err) {
  std::string error;
  // Every check up to the credentials returns before the log, the link or any feed is made, so a
  // bad command line leaves nothing to stop.
  const std::optional<BrokerAddress> broker = ParseBroker(options.broker, error);
  if (!broker) {
    err << "vantrel: " << error << ", not " << options.broker << "\n";
    return ExitStatus::kUsage;
  }
  if (!options.ca_file.empty() && !broker->tls) {
    err << "vantrel: --ca-file is for an mqtts:// broker\n";
    return ExitStatus::kUsage;
  }
  if (options.displays.empty()) {
    err << "vantrel: no display to serve: give --display NAME=DEVICE[,BAUD]\n";
    return ExitStatus::kUsage;
  }
  const std::string host = HostName();
  const std::string base = BaseTopic(options.base, host);
  // base is never empty here, since BaseTopic always ends it with "/", so front() is defined; MQTT
  // forbids "+" and "#" in published topics, and every topic of the run starts with base.
  if (base.find_first_of("+#") != std::string::npos || base.front() == '/') {
    err << "vantrel: the base topic may not hold \"+\" or \"#\" nor start with \"/\"\n";
    return ExitStatus::kUsage;
  }
  // served_displays and labels grow in step, so index i of one belongs with index i of the other
  // when the feeds are built below.
  std::vector<ServedDisplay> served_displays;
  std::vector<PortLabel> labels;
  std::set<std::string> names;
  for (const std::string& text : options.displays) {
    std::optional<ServedDisplay> served = ParseDisplay(text, error);
    if (!served) {
      err << "vantrel: " << error << "\n";
      return ExitStatus::kUsage;
    }
    // insert's second is false on a repeated name; two displays with one name would share topics,
    // so the run stops.
    if (!names.insert(served->name).second) {
      err << "vantrel: display " << served->name << " is named twice\n";
      return ExitStatus::kUsage;
    }
    if (const ExitStatus checked = CheckTarget(served->target, err); checked != ExitStatus::kOk) {
      return checked;
    }
    PortLabel label;
    if (const std::optional<Failure> refused = ResolveTarget(served->target, label)) {
      return Report(*refused, err);
    }
    served_displays.push_back(std::move(*served));
    labels.push_back(std::move(label));
  }
  // An empty outer optional means the file could not be read or lacked a user name; an empty inner
  // one means no credentials were given, and it is passed to the link as it is.
  const std::optional<std::optional<Credentials>> credentials =
      ReadCredentials(options.credentials_file, error);
  if (!credentials) {
    err << "vantrel: " << error << "\n";
    return ExitStatus::kFailure;
  }

  BridgeLog log(err, options.verbose);
  const StopSignals stop_signals;
  // The link is declared before feeds, so it is destroyed after them; each feed's publish callback
  // holds a reference to it.
  MqttLink link;
  std::vector<std::unique_ptr<DisplayFeed>> feeds;
  for (size_t i = 0; i < served_displays.size(); ++i) {
    // With base "vantrel/pi/" and display "lobby" the prefix is "vantrel/pi/lobby/", so a feed
    // publishing "state" reaches "vantrel/pi/lobby/state"; the prefix is captured by value, the
    // link by reference.
    const std::string prefix = base + served_displays[i].name + "/";
    feeds.push_back(std::make_unique<DisplayFeed>(
        served_displays[i], labels[i], options.largest_payload,
        [&link, prefix](std::string_view topic, std::string_view payload, bool retain) {
          link.Publish(prefix + std::string(topic), payload, retain);
        },
        log));
  }

  // The subscriptions are made at the first connection of the run (whose retained screens give
  // the displays theirs back) and whenever the broker lost the session; a session it kept holds
  // them, and what came for them meanwhile.
  bool subscribed = false;  // the broker's thread alone
  link.on_connect = [&](bool session_present) {
    log.Line("connected to " + options.broker +
             (session_present ? " (session kept)" : " (new session)"));
    // The subscriptions go first: the broker takes a connection's packets in order, so that a
    // controller that sees "online" knows that what it publishes now reaches the displays.
    if (!subscribed || !session_present) {
      for (const auto& feed : feeds) {
        link.Subscribe(base + feed->name() + "/set");
        link.Subscribe(base + feed->name() + "/raw/set");
      }
      subscribed = true;
    }
    // Retained, so a controller that subscribes later still reads "online"; the will topic set
    // below is this same topic.
    link.Publish(base + "status", "online", true);
    for (const auto& feed : feeds) {
      feed->RepublishRetained();
      if (options.home_assistant) {
        // With the default prefix, display "lobby" on host "pi.local" is announced on
        // "homeassistant/text/pi_local/lobby/config", retained.
        link.Publish(options.discovery_prefix + "/text/" + DiscoveryId(host) + "/" +
                         DiscoveryId(feed->name()) + "/config",
                     DiscoveryConfig(base, host, feed->name()), true);
      }
    }
  };
  link.on_connect_failed = [&](const std::string& why) {
    log.Line("the broker " + options.broker + " refused or is away: " + why + "; trying again");
  };
  link.on_disconnect = [&](bool expected) {
    if (!expected) log.Line("lost the broker " + options.broker + "; reconnecting");
  };
  link.on_message = [&](std::string_view topic, std::string_view payload, bool retained) {
    // For "vantrel/pi/lobby/raw/set", rest is "lobby/raw/set"; "/raw/set" is tested first because
    // it also ends in "/set", and dropping its 8 bytes leaves "lobby" with raw true, while
    // "vantrel/pi/lobby/set" loses 4 bytes and is text.
    if (!topic.starts_with(base)) return;
    std::string_view rest = topic.substr(base.size());
    bool raw = false;
    if (rest.ends_with("/raw/set")) {
      rest.remove_suffix(8);
      raw = true;
    } else if (rest.ends_with("/set")) {
      rest.remove_suffix(4);
    } else {
      log.Verbose("ignored a message on " + std::string(topic));
      return;
    }
    // The first feed whose name equals rest takes the payload, copied into a std::string so the
    // feed owns it after this call returns.
    for (const auto& feed : feeds) {
      if (feed->name() != rest) continue;
      log.Verbose(feed->name() + ": " + (raw ? "raw " : "") + "screen of " +
                  std::to_string(payload.size()) + " bytes" + (retained ? " (retained)" : ""));
      feed->Offer({std::string(payload), raw, retained});
      return;
    }
    log.Verbose("ignored a message on " + std::string(topic) + ": no such display");
  };

  // The feeds start before the link, so each is running before a message can be routed to it.
  for (const auto& feed : feeds) feed->Start();
  MqttLink::Settings settings;
  settings.broker = *broker;
  settings.ca_file = options.ca_file;
  settings.credentials = *credentials;
  // Without --client-id the session is named after the host, so bridges on different hosts use
  // different sessions at one broker.
  settings.client_id = options.client_id.empty() ? "vantrel-bridge-" + host : options.client_id;
  settings.will_topic = base + "status";
  // Start returns a message when it fails; the feeds already started are stopped before returning
  // kFailure.
  if (const std::optional<std::string> failed = link.Start(settings)) {
    err << "vantrel: " << *failed << "\n";
    for (const auto& feed : feeds) feed->Stop();
    return ExitStatus::kFailure;
  }
  log.Line("serving " + std::to_string(feeds.size()) +
           (feeds.size() == 1 ? " display" : " displays") + " under " + base);

  // Each pass sleeps toward a deadline an hour away and then re-checks Caught(); the loop ends
  // once it returns a nonzero signal number.
  while (StopSignals::Caught() == 0) {
    SleepUnlessStopped(std::chrono::steady_clock::now() + std::chrono::hours(1));
  }
  // Any caught signal other than SIGTERM is logged as SIGINT.
  log.Line(std::string("stopping (") + (StopSignals::Caught() == SIGTERM ? "SIGTERM" : "SIGINT") +
           ")");
  // Every feed is interrupted before any is stopped. Each port's retained "closed" status goes out
  // after its feed stops and while the link still runs, and the link stops last with "offline".
  for (const auto& feed : feeds) feed->Interrupt();
  for (const auto& feed : feeds) {
    feed->Stop();
    link.Publish(base + feed->name() + "/status", "{\"port\":\"closed\"}", true);
  }
  link.Stop("offline");
  return ExitStatus::kOk;
}

void AddBridgeCommand(CLI::App& app) {
  // options and config are shared because the callback runs after this function has returned, and
  // CLI11 writes the parsed values into them.
  auto options = std::make_shared<BridgeOptions>();
  CLI::App* command = app.add_subcommand(
      "bridge", "Serve this host's displays to an MQTT broker, each on topics of its own");
  auto config = std::make_shared<std::string>();
  command
      ->add_option("--config", *config,
                   "Read the settings from FILE: one NAME = VALUE a line, NAME an option's\n"
                   "long name (display on as many lines as there are displays); the command\n"
                   "line's options win, and its displays add to the file's")
      ->type_name("FILE");
  command
      ->add_option("--broker", options->broker,
                   "The broker: mqtt://HOST[:PORT] (1883) or mqtts://HOST[:PORT] (8883)")
      ->type_name("URL");
  command
      ->add_option("--display", options->displays,
                   "A display to serve: its NAME in the topics (no + # / or control bytes)\n"
                   "and its DEVICE, a port number, a device file, rfc2217:// or tcp://, with\n"
                   "the rate after a comma (9600 by default); repeatable")
      ->type_name("NAME=DEVICE[,BAUD]")
      ->allow_extra_args(false);
  command
      ->add_option("--ca-file", options->ca_file,
                   "With mqtts://, the certificates that vouch for the broker (by default\n"
                   "the system's)")
      ->type_name("FILE");
  command
      ->add_option("--credentials", options->credentials_file,
                   "The broker's user name and password, on the first two lines of FILE\n"
                   "(by default VANTREL_MQTT_USERNAME and VANTREL_MQTT_PASSWORD)")
      ->type_name("FILE");
  command->add_option("--base", options->base, "The topics' base (by default vantrel/HOST/)")
      ->type_name("TOPIC");
  command
      ->add_option("--client-id", options->client_id,
                   "The session's name at the broker (by default vantrel-bridge-HOST)")
      ->type_name("ID");
  command->add_flag("--home-assistant", options->home_assistant,
                    "Publish Home Assistant's discovery config of each display, a text entity");
  command
      ->add_option("--discovery-prefix", options->discovery_prefix,
                   "Home Assistant's discovery prefix")
      ->type_name("TOPIC")
      ->capture_default_str();
  // The command line takes 1 byte to 16 MiB; the empty description keeps the range's own text out
  // of the help.
  command
      ->add_option("--max-payload", options->largest_payload,
                   "The largest payload a display takes, in bytes")
      ->type_name("BYTES")
      ->check(CLI::Range(size_t{1}, size_t{16} * 1024 * 1024).description(""))
      ->capture_default_str();
  command->add_flag("-v,--verbose", options->verbose, "Log each message, send and port change");
  command->footer(
      "Topics under the base: NAME/set (text with codes), NAME/raw/set (bytes), NAME/state "
      "(retained: what the display shows), NAME/result (JSON: status, bytes, message), "
      "NAME/status (retained: the port's state) and status (retained: online or offline, the "
      "last will). SIGINT or SIGTERM publishes offline, closes the ports and ends with 0.");
  command->callback([command, options, config] {
    // A copy, so the file's values merge without touching what CLI11 parsed, and options->displays
    // keeps the command line's list to append after the file's.
    BridgeOptions settings = *options;
    ExitStatus status = ExitStatus::kOk;
    std::string error;
    if (!config->empty()) {
      // given("max-payload") counts "--max-payload" on the command line; a setting given there is
      // skipped in the file, so the command line wins.
      const auto given = [command](std::string_view name) {
        return command->count("--" + std::string(name)) > 0;
      };
      // The file's displays come first, the command line's after them.
      settings.displays.clear();
      if (!ReadConfigFile(*config, given, settings, error)) {
        std::cerr << "vantrel: " << error << "\n";
        status = ExitStatus::kUsage;
      }
      settings.displays.insert(settings.displays.end(), options->displays.begin(),
                               options->displays.end());
    }
    // The broker is checked only after the merge, since it may come from the file alone.
    if (status == ExitStatus::kOk && settings.broker.empty()) {
      std::cerr << "vantrel: no broker: give --broker mqtt://HOST[:PORT] (or broker = in the "
                   "--config file)\n";
      status = ExitStatus::kUsage;
    }
    if (status == ExitStatus::kOk) status = RunBridge(settings, std::cerr);
    // A status other than 0 leaves the parse as CLI::RuntimeError, as the other verbs' do.
    if (status != ExitStatus::kOk) {
      throw CLI::RuntimeError(static_cast<int>(status));
    }
  });
}

}  // namespace vantrel::cli::bridge
