#include "web_view.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace vantrel::display {
namespace {

// Threads for requests: each open event stream holds one, so that many watchers fit, with a few
// left over for the page itself. Streams beyond kMostStreams are turned away with 503.
constexpr size_t kServerThreads = 40;
constexpr int kMostStreams = 32;
// A client whose socket takes nothing for this long has stopped reading and is dropped; it also
// bounds how long stopping waits for a thread in a write.
constexpr time_t kWriteTimeoutMicroseconds = 200'000;
// A request must come in whole within this time.
constexpr time_t kReadTimeoutSeconds = 2;
// An event stream with nothing new sends a comment this often, so that a client that has gone is
// noticed, and checks as often whether the server stops.
constexpr auto kStreamWakeInterval = std::chrono::milliseconds(200);
constexpr auto kKeepAliveInterval = std::chrono::seconds(15);

// The page: the glass is the PNG picture itself, drawn pixel for pixel at the top left; the text
// and the status lines follow as text. The page comes with the state of the moment filled in
// (escaped), so that it shows the screen before its first event and without scripts; the events
// then replace it, through textContent, which takes nothing as markup.
constexpr std::string_view kPage = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>vantrel display</title>
<style>
body { margin: 0; background: #181818; color: #ddd; font: 14px monospace; }
#glass { display: block; image-rendering: pixelated; }
main { padding: 8px 12px; }
pre { margin: 6px 0; }
</style>
</head>
<body>
<img id="glass" alt="The display's glass; its text follows." src="data:image/png;base64,@PNG@">
<main>
<h1 id="title" style="font-size: 14px">@TITLE@</h1>
<pre id="text" aria-live="polite" aria-label="The screen's text">@TEXT@</pre>
<pre id="status" aria-label="Status">@STATUS@</pre>
<p id="connection">connecting</p>
</main>
<script>
const events = new EventSource("events");
events.onmessage = (message) => {
  const state = JSON.parse(message.data);
  document.getElementById("glass").src = "data:image/png;base64," + state.png;
  document.getElementById("title").textContent = state.title;
  document.getElementById("text").textContent = state.text;
  document.getElementById("status").textContent = state.status.join("\n");
  document.getElementById("connection").textContent = "live";
};
events.onerror = () => {
  document.getElementById("connection").textContent = "the display is not answering";
};
</script>
</body>
</html>
)";

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 2]);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
  }
  return out;
}

// A JSON string; UTF-8 passes as it is, control characters and the two special ones escaped.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<uint8_t>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Text as HTML shows it, whatever it holds.
std::string HtmlEscaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void Replace(std::string& page, std::string_view placeholder, const std::string& value) {
  const size_t at = page.find(placeholder);
  if (at != std::string::npos) page.replace(at, placeholder.size(), value);
}

}  // namespace

std::string WebPage(const WebState& state) {
  std::string page(kPage);
  std::string status;
  for (const std::string& line : state.status) status += line + "\n";
  // The state's own text may hold a placeholder's name: the PNG, which cannot, goes last.
  Replace(page, "@TITLE@", HtmlEscaped(state.title));
  Replace(page, "@STATUS@", HtmlEscaped(status));
  Replace(page, "@TEXT@", HtmlEscaped(state.text));
  Replace(page, "@PNG@", Base64(state.png));
  return page;
}

std::optional<WebAddress> ParseWebAddress(std::string_view text, std::string& error) {
  WebAddress address;
  std::string_view port = text;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find("]:");
    if (close == std::string_view::npos) {
      error = "an IPv6 address is written [ADDR]:PORT, not " + std::string(text);
      return std::nullopt;
    }
    address.host = std::string(text.substr(1, close - 1));
    port = text.substr(close + 2);
  } else if (const size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    address.host = std::string(text.substr(0, colon));
    port = text.substr(colon + 1);
  }
  const auto [end, failure] = std::from_chars(port.data(), port.data() + port.size(), address.port);
  if (port.empty() || failure != std::errc() || end != port.data() + port.size() ||
      address.port < 0 || address.port > 65535 || address.host.empty()) {
    error =
        "the web view's address is [ADDR:]PORT, PORT 0 to 65535, not \"" + std::string(text) + "\"";
    return std::nullopt;
  }
  return address;
}

std::string WebStateJson(const WebState& state) {
  std::string json = "{\"title\":" + JsonString(state.title) + ",\"png\":\"" + Base64(state.png) +
                     "\",\"text\":" + JsonString(state.text) + ",\"status\":[";
  for (size_t i = 0; i < state.status.size(); ++i) {
    if (i > 0) json += ',';
    json += JsonString(state.status[i]);
  }
  return json + "]}";
}

struct WebView::Server {
  httplib::Server http;
  std::string url;
  std::thread thread;
  // Guards the latest event, its number and whether the server stops; the streams wait on
  // changed for a newer number.
  std::mutex lock;
  std::condition_variable changed;
  std::string event;  // "data: {...}\n\n", or empty before the first state.
  WebState state;     // The same, for the page.
  uint64_t event_number = 0;
  bool stopping = false;
  int streams = 0;

  // One client's stream: the number of the last event it was sent, and when it was written to.
  struct Watcher {
    uint64_t sent = 0;
    std::chrono::steady_clock::time_point last_write = std::chrono::steady_clock::now();
  };

  // Sends the client the next new event, or a comment when there has been none for a while.
  // Returns false, which ends the stream, when the client has gone or the server stops.
  bool Stream(httplib::DataSink& sink, Watcher& watcher) {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait_for(guard, kStreamWakeInterval,
                     [&] { return stopping || event_number != watcher.sent; });
    if (stopping) return false;
    const auto now = std::chrono::steady_clock::now();
    if (event_number == watcher.sent) {
      guard.unlock();
      if (now - watcher.last_write < kKeepAliveInterval) return sink.is_writable();
      watcher.last_write = now;
      return sink.write(": keep-alive\n\n", 14);
    }
    const std::string next = event;
    watcher.sent = event_number;
    guard.unlock();
    watcher.last_write = now;
    return sink.write(next.data(), next.size());
  }
};

std::unique_ptr<WebView> WebView::Start(const WebAddress& address, std::string& error) {
  auto server = std::make_unique<Server>();
  Server& s = *server;
  s.http.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  s.http.set_write_timeout(0, kWriteTimeoutMicroseconds);
  s.http.set_read_timeout(kReadTimeoutSeconds, 0);
  s.http.set_payload_max_length(0);
  // The page and its events, and nothing else.
  s.http.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
    const bool known = request.path == "/" || request.path == "/events";
    if ((request.method == "GET" || request.method == "HEAD") && known) {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    response.status = 400;
    response.set_content("vantrel display serves GET / and GET /events only\n", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  s.http.Get("/", [&s](const httplib::Request&, httplib::Response& response) {
    WebState state;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      state = s.state;
    }
    response.set_content(WebPage(state), "text/html; charset=utf-8");
    response.set_header("Cache-Control", "no-store");
  });
  s.http.Get("/events", [&s](const httplib::Request&, httplib::Response& response) {
    {
      std::lock_guard<std::mutex> guard(s.lock);
      if (s.streams >= kMostStreams) {
        response.status = 503;
        response.set_content("too many watchers\n", "text/plain");
        return;
      }
      ++s.streams;
    }
    response.set_header("Cache-Control", "no-store");
    auto watcher = std::make_shared<Server::Watcher>();
    response.set_chunked_content_provider(
        "text/event-stream",
        [&s, watcher](size_t, httplib::DataSink& sink) { return s.Stream(sink, *watcher); },
        [&s](bool) {
          std::lock_guard<std::mutex> guard(s.lock);
          --s.streams;
        });
  });
  int port = address.port;
  if (port == 0) port = s.http.bind_to_any_port(address.host);
  const bool bound = address.port == 0 ? port > 0 : s.http.bind_to_port(address.host, port);
  if (!bound) {
    error = "cannot listen at " + address.host + ":" + std::to_string(address.port) +
            " (in use, or no such address here)";
    return nullptr;
  }
  const std::string host =
      address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
  s.url = "http://" + host + ":" + std::to_string(port) + "/";
  s.thread = std::thread([&s] { s.http.listen_after_bind(); });
  return std::unique_ptr<WebView>(new WebView(std::move(server)));
}

WebView::WebView(std::unique_ptr<Server> server) : server_(std::move(server)) {}

WebView::~WebView() {
  {
    std::lock_guard<std::mutex> guard(server_->lock);
    server_->stopping = true;
  }
  server_->changed.notify_all();
  server_->http.stop();
  if (server_->thread.joinable()) server_->thread.join();
}

std::string WebView::Url() const {
  return server_->url;
}

void WebView::Publish(const WebState& state) {
  std::string event = "data: " + WebStateJson(state) + "\n\n";
  {
    std::lock_guard<std::mutex> guard(server_->lock);
    server_->event = std::move(event);
    server_->state = state;
    ++server_->event_number;
  }
  server_->changed.notify_all();
}

}  // namespace vantrel::display
