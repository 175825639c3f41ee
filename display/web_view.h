// The display's web view: one page showing the glass as the PNG picture draws it, the screen's
// text and the status lines, kept up to date through server-sent events. Read-only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::display {

// Where the web view listens: "[ADDR:]PORT", the address 127.0.0.1 unless given (an IPv6 address
// in brackets: "[::1]:8080"); port 0 takes a free port.
struct WebAddress {
  std::string host = "127.0.0.1";
  int port = 0;
};

// Parses "[ADDR:]PORT". Returns nothing, with error saying why, for anything else.
std::optional<WebAddress> ParseWebAddress(std::string_view text, std::string& error);

// What the page shows at one moment.
struct WebState {
  std::string title;                // "vantrel display 20x4 on /dev/pts/3"
  std::string png;                  // The picture's PNG file (PngPicture).
  std::string text;                 // The screen as TextSnapshot frames it, UTF-8.
  std::vector<std::string> status;  // The status lines (StatusLines).
};

// The HTTP server of the web view, on threads of its own. It answers GET / with the page and
// GET /events with a stream of server-sent events, each the latest state as JSON; any other
// request gets 400. A client that stops reading is dropped after a short wait on its own thread:
// Publish never waits for clients, so the display never does either.
//
// Threads: Publish is called from the display's thread; the server's threads only read the
// latest state, under the view's lock. The caller blocks the display's signals before Start, so
// that the server's threads, which inherit the mask, never take them.
class WebView {
 public:
  // Listens at address. Returns null, with error saying why, when it cannot.
  static std::unique_ptr<WebView> Start(const WebAddress& address, std::string& error);
  // Stops listening, ends the event streams and waits for the server's threads.
  ~WebView();

  // "http://127.0.0.1:8080/", with the port taken when 0 was asked for.
  std::string Url() const;
  // Makes state the one the page shows; the event streams send it at once.
  void Publish(const WebState& state);

  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

 private:
  struct Server;
  explicit WebView(std::unique_ptr<Server> server);
  std::unique_ptr<Server> server_;
};

// The page with state filled in, as GET / answers it.
std::string WebPage(const WebState& state);

// The state as the event stream sends it: {"title": ..., "png": base64, "text": ...,
// "status": [...]}.
std::string WebStateJson(const WebState& state);

}  // namespace vantrel::display
