#include "shell/services/argv_deep_link.hpp"

#include "platform/paths.hpp"
#include "platform/url.hpp"
#include "platform/utf8.hpp"

#include <algorithm>

namespace brevalon::shell {

std::string url_scheme(std::string_view text) {
  // A URL is text: bytes that are not UTF-8 (a launcher may pass any) make
  // no URL, like any other malformed link.
  if (!utf8::is_valid(text)) return {};
  auto parsed = url::parse(text);
  return parsed ? parsed->scheme : std::string();
}

namespace {

// The scheme an argument names before its first ':' as the URL parser reads
// it (blanks and controls before it skipped, tabs and line breaks dropped,
// lower case), also for text that is no URL as a whole (not UTF-8, say).
std::string link_scheme(std::string_view arg) {
  std::size_t start = 0;
  while (start < arg.size() && static_cast<unsigned char>(arg[start]) <= 0x20) ++start;
  std::string scheme;
  for (const char c : arg.substr(start)) {
    if (c == ':') return scheme;
    if (c == '\t' || c == '\n' || c == '\r') continue;
    scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return std::string();
}

}  // namespace

Status ArgvDeepLinkService::initialize(const AppHandle& app, const nlohmann::json& settings) {
  app_ = app;
  if (settings.is_object() && settings.contains("desktop") && settings["desktop"].contains("schemes")) {
    for (const auto& s : settings["desktop"]["schemes"])
      if (s.is_string()) schemes_.push_back(s.get<std::string>());
  }
  // Only a process started with exactly one argument, a URL of our scheme.
  const auto& args = process::args();
  const auto ours = [this](std::string_view scheme) {
    return !scheme.empty() && std::find(schemes_.begin(), schemes_.end(), scheme) != schemes_.end();
  };
  if (args.size() == 1 && ours(url_scheme(args[0]))) {
    std::lock_guard lock(m_);
    current_ = std::vector<std::string>{args[0]};
  }
  // A login link carries its token in the query, which would otherwise stay
  // in the process list for the whole run: hidden there, taken up or not.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!ours(link_scheme(args[i]))) continue;
    const std::size_t tail = args[i].find_first_of("?#");
    if (tail != std::string::npos) process::mask_arg(i, tail + 1);
  }
  if (auto urls = current()) (void)app.emit(kDeepLinkEvent, nlohmann::json(*urls).dump());
  return {};
}

void ArgvDeepLinkService::on_open_url(std::function<void(const std::string& payload_json)> handler) {
  app_.listen(kDeepLinkEvent, handler);
  // The start-up URL was published before anyone could listen: hand it over
  // now, from the main loop once setup is through, so the login link is not lost.
  if (auto urls = current()) {
    app_.queue_on_main([handler, payload = nlohmann::json(*urls).dump()] { handler(payload); });
  }
}

std::optional<std::vector<std::string>> ArgvDeepLinkService::current() const {
  std::lock_guard lock(m_);
  return current_;
}

void ArgvDeepLinkService::handle(PluginCall& call) {
  if (call.command == "get_current") {
    auto urls = current();
    call.invocation.responder->resolve(urls ? nlohmann::json(*urls).dump() : "null");
    return;
  }
  Plugin::handle(call);
}

}  // namespace brevalon::shell
