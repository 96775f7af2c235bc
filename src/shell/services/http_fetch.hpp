// The HTTP fetch bridge: the page's fetch, limited to the granted URL scope.
//
// Protocol (all under "plugin:http|…"; rid = a resource id of the calling page):
//   fetch {clientConfig:{method, url, headers:[[name,value]…], body: null|{length?}}} → rid
//   fetch_send {rid}            → {status, statusText, url, redirected, headers}
//                                 once the final response head is in (redirects
//                                 are followed here, each hop checked against the scope)
//   fetch_send <raw bytes>      → null; one piece of the request body, framed as
//                                 [rid: u32 LE][flags: u8, bit 0 = last piece][bytes];
//                                 answers when there is room for more
//   fetch_read_body {rid}       → raw bytes of the response body; empty at the end
//   fetch_cancel {rid}, fetch_cancel_body {rid} → null; end the request and release it
#pragma once

#include "platform/http_client.hpp"
#include "shell/plugin.hpp"

#include <chrono>
#include <memory>

namespace brevalon::shell {

class ResourceTable;

struct FetchLimits {
  std::size_t body_buffer = 1 << 20;    // response bytes held before the transfer pauses
  std::size_t read_chunk = 1 << 20;     // most bytes one fetch_read_body answers
  std::size_t upload_buffer = 2 << 20;  // request bytes queued before a piece waits
  std::size_t replay_limit = 1 << 20;   // request bodies up to this size are kept for 307/308
  int max_redirects = 20;
  // Nobody sets a timeout on a page request: these keep a dead peer from
  // holding a request open for ever.
  std::chrono::milliseconds connect_timeout{30000};
  long low_speed_bytes = 1;
  std::chrono::seconds low_speed_time{120};
};

class HttpFetchBridge : public Plugin {
 public:
  // client: the engine to use; the shared one when null (tests pass their own).
  explicit HttpFetchBridge(http::Client* client = nullptr, FetchLimits limits = {});
  std::string_view name() const override { return "http"; }
  Status initialize(const AppHandle& app, const nlohmann::json& settings) override;
  void handle(PluginCall& call) override;

 private:
  void create(PluginCall& call);
  void send(PluginCall& call);
  void push_body(PluginCall& call);
  void read_body(PluginCall& call);
  void cancel(PluginCall& call);

  http::Client* client_;
  FetchLimits limits_;
  std::shared_ptr<ResourceTable> resources_;
};

}  // namespace brevalon::shell
