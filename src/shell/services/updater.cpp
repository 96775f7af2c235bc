/*
 * Finds a newer release by asking the configured https endpoints in turn, and on a second command
 * downloads it, verifies its minisign signature, replaces the program file and restarts. A
 * successful check stores the release in the resource table under the calling webview and hands
 * the page its rid; the download command needs that rid from the same webview. Transfers end in
 * callbacks, so the state is shared by pointer and holds the core weakly, to be locked again at
 * each late step. Nothing is written to disk until the signature has been verified over the whole
 * body.
 */
#include "shell/services/updater.hpp"

#include "platform/atomic_file.hpp"
#include "platform/log.hpp"
#include "platform/os_error.hpp"
#include "shell/resources.hpp"
#include "shell/shell_core.hpp"
#include "shell/url_scope.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <fcntl.h>
#include <linux/close_range.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <utility>

namespace brevalon::shell {
namespace {

constexpr std::string_view kLogTarget = "brevalon_desktop_lib::updater";
// 1 MiB; a longer manifest fails the check at that endpoint.
constexpr std::size_t kManifestLimit = 1 << 20;

// ---------------------------------------------------------------------------
// Versions

bool numeric_identifier(std::string_view s) {
  // The empty test is needed because all_of is true for an empty range.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Checks a dot-separated list of letters, digits and hyphens. Empty pieces fail wherever they
// stand: "rc." leaves an empty rest after its dot, which the next round refuses. With
// no_leading_zero, "01" fails while "0" and "0a" pass, as the rule touches purely numeric pieces.
bool valid_identifiers(std::string_view s, bool no_leading_zero) {
  if (s.empty()) return false;
  while (true) {
    const auto dot = s.find('.');
    const std::string_view id = s.substr(0, dot);
    if (id.empty()) return false;
    for (char c : id)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    if (no_leading_zero && numeric_identifier(id) && id.size() > 1 && id[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    s = s.substr(dot + 1);
  }
}

// Orders two pre-release texts piece by piece until one differs or runs out. Numbers are compared
// as text: with no leading zeros, the longer one is the larger, so "9" ranks below "10" and no
// length can overflow. This relies on parse_release_version having refused leading zeros.
int compare_identifiers(std::string_view a, std::string_view b) {
  while (true) {
    const auto da = a.find('.'), db = b.find('.');
    const std::string_view ia = a.substr(0, da), ib = b.substr(0, db);
    const bool na = numeric_identifier(ia), nb = numeric_identifier(ib);
    int c;
    if (na && nb)
      c = ia.size() != ib.size() ? (ia.size() < ib.size() ? -1 : 1) : ia.compare(ib);
    else if (na != nb)
      c = na ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
    else
      c = ia.compare(ib);
    if (c != 0) return c < 0 ? -1 : 1;
    // All pieces so far are equal, so the text that ends first ranks lower: "alpha" comes before
    // "alpha.1".
    if (da == std::string_view::npos || db == std::string_view::npos)
      return da == db ? 0 : (da == std::string_view::npos ? -1 : 1);
    a = a.substr(da + 1);
    b = b.substr(db + 1);
  }
}

// ---------------------------------------------------------------------------
// Transfers

// Collects a whole response, refusing more than `limit` bytes.
struct Collector {
  // Guards the response and too_big, which the transfer's callbacks and the starting thread both
  // touch. The id is atomic and stays 0 until start() has returned.
  std::mutex m;
  http::Response response;
  bool too_big = false;
  std::atomic<http::TransferId> id{0};
};

// Starts the transfer and returns its id at once; the result arrives through done. The client is
// captured by reference and so must outlive the transfer. on_head and on_progress may be null and
// are called without the lock held.
http::TransferId collect(http::Client& client, http::Request req, std::size_t limit,
                         const std::function<void(const http::ResponseHead&)>& on_head,
                         const std::function<void(std::size_t)>& on_progress,
                         const std::function<void(Result<http::Response>)>& done) {
  auto c = std::make_shared<Collector>();
  http::Callbacks cb;
  cb.on_head = [c, on_head](const http::ResponseHead& h) {
    {
      std::lock_guard lock(c->m);
      c->response.head = h;
    }
    if (on_head) on_head(h);
  };
  cb.on_data = [c, limit, on_progress, &client](std::string_view chunk) {
    {
      std::lock_guard lock(c->m);
      // The size is tested before the append, so the body never exceeds the limit, though it may
      // equal it. With a limit of 1,048,576, a body of 1,000,000 bytes and a chunk of 50,000, the
      // whole chunk is refused.
      if (c->response.body.size() + chunk.size() > limit) {
        c->too_big = true;
        // The id is still 0 when data arrives before start() has returned; the check after start()
        // then does the cancelling.
        if (auto id = c->id.load()) client.cancel(id);
        return false;
      }
      c->response.body.append(chunk);
    }
    if (on_progress) on_progress(chunk.size());
    return true;
  };
  cb.on_done = [c, limit, done](const Status& s) {
    std::unique_lock lock(c->m);
    // Tested before the status, since a cancelled transfer may end as a plain failure and the
    // caller would lose the real reason.
    if (c->too_big) {
      lock.unlock();
      return done(make_error("the response is larger than " + std::to_string(limit) + " bytes"));
    }
    if (!s) {
      lock.unlock();
      return done(make_error(s.error()));
    }
    http::Response r = std::move(c->response);
    // The lock is released before done runs, because done may start further transfers or do other
    // work of unknown length.
    lock.unlock();
    done(std::move(r));
  };
  const http::TransferId id = client.start(std::move(req), std::move(cb));
  c->id = id;
  // Covers a chunk that went over the limit before the id was stored. Storing the id first and
  // then looking at too_big under the lock means that either this line or on_data sees both values
  // and cancels.
  std::lock_guard lock(c->m);
  if (c->too_big) client.cancel(id);
  return id;
}

// The release check and the download alike: redirects are followed, over
// https only and for a bounded number of hops (the engine's rules).
http::Request plain_get(const std::string& url, const char* accept) {
  http::Request req;
  req.url = url;
  req.follow_redirects = true;
  req.headers.push_back({"Accept", accept});
  // The limits cover connecting and stalling. No limit on the total time is set here, so a large
  // download on a slow line is not cut off for its length alone.
  req.connect_timeout = std::chrono::seconds(30);
  req.low_speed_bytes = 1;
  req.low_speed_time = std::chrono::seconds(120);
  return req;
}

// An address that does not parse counts as not https.
bool is_https(std::string_view url) {
  auto u = parse_web_url(url);
  return u && u->scheme == "https";
}

// ---------------------------------------------------------------------------
// Releases

struct Release {
  std::string version;
  nlohmann::json date;   // text or null
  nlohmann::json notes;  // text or null
  std::string url;
  std::string signature;
  nlohmann::json raw;
};

// Has three outcomes: an error for a manifest that can't be used, an empty optional when it offers
// nothing newer, and a release otherwise. The caller tries the next endpoint on the first and
// stops on the other two.
Result<std::optional<Release>> read_release(const std::string& body, const SemVer& current, const std::string& target) {
  // With exceptions turned off, bad JSON comes back as a discarded value, which is tested next.
  auto raw = nlohmann::json::parse(body, nullptr, false);
  if (raw.is_discarded() || !raw.is_object()) return make_error("the release manifest is not a JSON object");
  if (!raw.contains("version") || !raw["version"].is_string()) return make_error("the release manifest has no version");
  Release r;
  r.version = raw["version"].get<std::string>();
  auto version = parse_release_version(r.version);
  if (!version) return make_error(version.error());
  // Compared before the remaining fields are read, so a manifest for an equal or older version
  // needs no url or signature. With 1.4.0 running, "1.4.0-rc.1" and "1.4.0+7" both count as not
  // newer.
  if (compare_semver(*version, current) <= 0) return std::optional<Release>();

  auto optional_text = [&raw](const char* key) -> Result<nlohmann::json> {
    if (!raw.contains(key) || raw[key].is_null()) return nlohmann::json(nullptr);
    if (!raw[key].is_string()) return make_error(std::string("the release manifest's ") + key + " is not a text");
    return raw[key];
  };
  auto notes = optional_text("notes");
  if (!notes) return make_error(notes.error());
  auto date = optional_text("pub_date");
  if (!date) return make_error(date.error());
  r.notes = *notes;
  r.date = *date;

  // The url and signature come from the top level unless the manifest has "platforms"; then the
  // entry for this target must exist, and top-level ones are ignored.
  const nlohmann::json* entry = &raw;
  if (raw.contains("platforms")) {
    const auto& platforms = raw["platforms"];
    if (!platforms.is_object() || !platforms.contains(target) || !platforms[target].is_object())
      return make_error("the release manifest has no release for " + target);
    entry = &platforms[target];
  }
  if (!entry->contains("url") || !(*entry)["url"].is_string())
    return make_error("the release manifest has no download url");
  if (!entry->contains("signature") || !(*entry)["signature"].is_string())
    return make_error("the release manifest has no signature");
  r.url = (*entry)["url"].get<std::string>();
  r.signature = (*entry)["signature"].get<std::string>();
  // Comes last because entry points into raw, and moving raw earlier would leave it pointing at
  // emptied data.
  r.raw = std::move(raw);
  return std::optional<Release>(std::move(r));
}

class UpdateResource : public Resource {
 public:
  explicit UpdateResource(Release r) : release(std::move(r)) {}
  const Release release;
  // Claimed with exchange when an install starts and given back on failure. After a successful
  // install it stays true, so the same resource can't be installed twice.
  std::atomic<bool> busy{false};

  // The transfer has already started when its id arrives here, so close() may have run in between.
  // Whichever of the two comes second finds both the id and the closed flag and cancels.
  void set_transfer(http::Client* client, http::TransferId id) {
    std::lock_guard lock(m_);
    client_ = client;
    transfer_ = id;
    if (closed_ && id) client->cancel(id);
  }
  void close() override {
    std::lock_guard lock(m_);
    closed_ = true;
    if (client_ && transfer_) client_->cancel(transfer_);
  }

 private:
  std::mutex m_;
  bool closed_ = false;
  http::Client* client_ = nullptr;
  http::TransferId transfer_ = 0;
};

// Download progress for a page channel, in pieces of at least 256 KiB.
class Progress {
 public:
  Progress(AppHandle app, std::optional<std::uint64_t> channel) : app_(std::move(app)), channel_(channel) {}
  void started(const http::ResponseHead& h) {
    nlohmann::json length = nullptr;
    for (const auto& hd : h.headers)
      if (strcasecmp(hd.name.c_str(), "content-length") == 0) {
        std::uint64_t n = 0;
        auto [p, ec] = std::from_chars(hd.value.data(), hd.value.data() + hd.value.size(), n);
        // The length is used just when the whole value is digits that fit 64 bits; a missing or
        // malformed header leaves it null in the Started event.
        if (ec == std::errc() && p == hd.value.data() + hd.value.size()) length = n;
      }
    send({{"event", "Started"}, {"data", {{"contentLength", length}}}});
  }
  // Adds up small chunks so that the page isn't flooded with events. Three chunks of 100 KiB give
  // one event of 300 KiB at the third, as 200 KiB is still below the threshold.
  void chunk(std::size_t n) {
    std::lock_guard lock(m_);
    pending_ += n;
    if (pending_ >= 256 * 1024) flush_locked();
  }
  // Sends the remainder below the threshold first, so the chunk lengths add up to the full body by
  // the time Finished goes out. Finished means that the transfer is over, not that the update is
  // installed.
  void finished() {
    {
      std::lock_guard lock(m_);
      if (pending_) flush_locked();
    }
    send({{"event", "Finished"}});
  }

 private:
  void flush_locked() {
    send({{"event", "Progress"}, {"data", {{"chunkLength", pending_}}}});
    pending_ = 0;
  }
  void send(const nlohmann::json& message) {
    // Without a channel the events are dropped. A failed emit is ignored too, as progress must not
    // stop the download.
    if (channel_) (void)app_.emit(channel_event(*channel_), message.dump());
  }
  AppHandle app_;
  std::optional<std::uint64_t> channel_;
  std::mutex m_;
  std::size_t pending_ = 0;
};

}  // namespace

// ---------------------------------------------------------------------------

std::string updater_target() {
#ifdef __x86_64__
  // Used as the key into the manifest's "platforms" object, so these names must match the keys
  // published there.
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

Result<SemVer> parse_release_version(std::string_view text) {
  const auto invalid = [&] {
    return make_error("the release version is not a semantic version: " + std::string(text));
  };
  SemVer v;
  std::string_view rest = text;
  // The build part is cut off first because it may itself contain a hyphen: in "1.0.0+a-b",
  // looking for the dash first would take "b" for a pre-release.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    v.build = std::string(rest.substr(plus + 1));
    rest = rest.substr(0, plus);
    if (!valid_identifiers(v.build, false)) return invalid();
  }
  // The first dash splits, so any later ones belong to the pre-release text: "1.0.0-rc-1" has the
  // pre-release "rc-1".
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(rest.substr(dash + 1));
    rest = rest.substr(0, dash);
    if (!valid_identifiers(v.pre, true)) return invalid();
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    const auto dot = rest.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return invalid();
    const std::string_view piece = rest.substr(0, dot);
    if (!numeric_identifier(piece) || (piece.size() > 1 && piece[0] == '0')) return invalid();
    auto [p, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), *parts[i]);
    // The piece is known to be all digits, so what fails here is a number too large for 64 bits.
    if (ec != std::errc()) return invalid();
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  }
  return v;
}

// Returns -1, 0 or 1. The build part is left out, so versions that differ just in it compare as
// equal.
int compare_semver(const SemVer& a, const SemVer& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // A pre-release ranks below the release itself.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
  return compare_identifiers(a.pre, b.pre);
}

Status replace_program_file(const std::filesystem::path& target, std::span<const std::uint8_t> data) {
  struct stat st {};
  // stat gives the mode to carry over to the new file, so the installed program stays executable.
  // It also stops here if the target does not exist: this function replaces a program and does not
  // create one.
  if (::stat(target.c_str(), &st) != 0)
    return make_error("cannot install the update: " + target.string() + ": " + os_error_text(errno));
  if (!S_ISREG(st.st_mode))
    return make_error("cannot install the update: " + target.string() + " is not a regular file");
  // The running program keeps its old file open; the name then leads to the new one.
  files::AtomicWrite how;
  how.mode = st.st_mode & 07777;
  how.private_folder = false;
  how.temp_tag = ".update-";
  auto written =
      files::write_atomically(target, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), how);
  if (written) return {};
  // The step that failed picks the message. Folder and Create point to an unwritable folder,
  // because the temporary file could not be made; Write leaves the switch for the general text at
  // the end.
  const std::string reason = written.error().text();
  switch (written.error().step) {
    case files::WriteStep::Folder:
    case files::WriteStep::Create:
      return make_error("cannot install the update: the folder " + target.parent_path().string() +
                        " is not writable: " + reason);
    case files::WriteStep::Write: break;
    case files::WriteStep::Mode:
      return make_error("cannot install the update: setting the program file's mode failed: " + reason);
    case files::WriteStep::Replace:
      return make_error("cannot install the update: replacing " + target.string() + " failed: " + reason);
  }
  return make_error("cannot install the update: writing the new program file failed: " + reason);
}

// Replaces the process image and returns only when that fails, with the error logged. The new
// program gets its path as its sole argument, so the command line of this run is not passed on.
void exec_program(const std::filesystem::path& path) {
  // Sockets and files of this run (the local server's port among them) must
  // not live on in the new program.
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    std::error_code ec;
    std::vector<int> fds;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
      int fd = -1;
      const std::string name = e.path().filename().string();
      std::from_chars(name.data(), name.data() + name.size(), fd);
      if (fd > 2) fds.push_back(fd);
    }
    // Fallback for when close_range fails. The descriptors are marked rather than closed, so this
    // process keeps working if execv fails. The directory listing's own descriptor may be in the
    // list, but it is closed by now and the call on it merely fails.
    for (int fd : fds) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  std::string p = path.string();
  char* argv[] = {p.data(), nullptr};
  ::execv(p.c_str(), argv);
  log::error(kLogTarget, "restart after the update failed: " + os_error_text(errno));
}

std::string channel_event(std::uint64_t channel_id) { return "__channel__:" + std::to_string(channel_id); }

// ---------------------------------------------------------------------------

struct Updater::State {
  UpdaterOptions options;
  std::weak_ptr<ShellCore> core;  // weak: the core owns this service
  std::vector<std::string> endpoints;
  minisign::PublicKey pubkey;
  std::shared_ptr<ResourceTable> resources;
  SemVer current;
  std::string current_text;

  // Empty once the core is gone. Callers keep the returned handle just for the step at hand, so a
  // pending callback does not hold up the shutdown.
  std::optional<AppHandle> app() const {
    if (auto c = core.lock()) return AppHandle(std::move(c));
    return std::nullopt;
  }
};

namespace {

// Calls itself with the next index on each failure and passes the reason along, so the page is
// told about the last endpoint tried. With an empty list, the text given by the caller is the
// rejection. An endpoint that answers "nothing newer" ends the search, and later ones are not
// asked.
void check_next(const std::shared_ptr<Updater::State>& st, const std::shared_ptr<InvokeResponder>& responder,
                std::uint64_t owner, std::size_t index, std::string last_error) {
  // Each endpoint in turn until one answers with a release manifest.
  if (index >= st->endpoints.size()) return responder->reject(std::move(last_error));
  const std::string endpoint = st->endpoints[index];
  if (!is_https(endpoint))
    return check_next(st, responder, owner, index + 1, "the release endpoint is not an https address: " + endpoint);
  collect(*st->options.client, plain_get(endpoint, "application/json"), kManifestLimit, nullptr, nullptr,
          [st, responder, owner, index](Result<http::Response> r) {
            if (!r) return check_next(st, responder, owner, index + 1, "the release check failed: " + r.error());
            if (r->head.status < 200 || r->head.status > 299)
              return check_next(st, responder, owner, index + 1,
                                "the release endpoint answered with status " + std::to_string(r->head.status));
            // No content: the backend has no release to offer, which is no failure.
            if (r->head.status == 204) return responder->resolve("null");
            auto release = read_release(r->body, st->current, st->options.target);
            if (!release) return check_next(st, responder, owner, index + 1, release.error());
            if (!*release) return responder->resolve("null");
            const Release& rel = **release;
            nlohmann::json reply = {{"available", true},      {"currentVersion", st->current_text},
                                    {"version", rel.version}, {"date", rel.date},
                                    {"body", rel.notes},      {"rawJson", rel.raw}};
            // The owner is the webview that asked, and the download command looks the rid up under
            // its own webview id. A rid passed to another webview is not found there.
            reply["rid"] = st->resources->add(owner, std::make_shared<UpdateResource>(rel));
            // The manifest's texts may hold invalid UTF-8, on which a plain dump would throw
            // inside the callback; here such bytes are replaced.
            responder->resolve(reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
          });
}

}  // namespace

Updater::Updater(UpdaterOptions options) : state_(std::make_shared<State>()) { state_->options = std::move(options); }

// Options that were set stay as they are; the rest get their defaults. A missing or unreadable
// public key fails the start, whereas missing endpoints do not: each check then rejects. Endpoint
// entries that are not strings are skipped, and https is tested when an endpoint is used.
Status Updater::initialize(const AppHandle& app, const nlohmann::json& settings) {
  State& st = *state_;
  st.core = app.core();
  st.current = app.config().package.version;
  st.current_text = app.config().package.version_text;
  st.resources = app.service<ResourceTable>();
  if (!st.resources) return make_error("the resource table is missing");
  if (!st.options.client) st.options.client = &http::Client::shared();
  if (st.options.target.empty()) st.options.target = updater_target();
  if (!st.options.restart) st.options.restart = &exec_program;
  if (!settings.is_object() || !settings.contains("pubkey") || !settings["pubkey"].is_string())
    return make_error("the updater needs a public key");
  auto key = minisign::parse_public_key(settings["pubkey"].get<std::string>());
  if (!key) return make_error(key.error());
  st.pubkey = *key;
  if (settings.contains("endpoints") && settings["endpoints"].is_array())
    for (const auto& e : settings["endpoints"])
      if (e.is_string()) st.endpoints.push_back(e.get<std::string>());
  return {};
}

void Updater::handle(PluginCall& call) {
  auto& inv = call.invocation;
  if (call.command != "check" && call.command != "download_and_install") return Plugin::handle(call);
  if (inv.body.is_raw() || !inv.body.json().is_object())
    return inv.responder->reject("invalid args for command " + call.command);
  if (call.command == "check")
    return check_next(state_, inv.responder, inv.caller.webview_id, 0, "no release endpoint is configured");

  auto st = state_;
  auto responder = inv.responder;
  const auto& args = inv.body.json();
  auto rid = rid_argument(args);
  if (!rid) return responder->reject(rid.error());
  std::optional<std::uint64_t> channel;
  if (args.contains("onEvent") && !args["onEvent"].is_null()) {
    if (!args["onEvent"].is_number_integer() || args["onEvent"].get<std::int64_t>() < 0)
      return responder->reject("invalid channel for onEvent");
    channel = args["onEvent"].get<std::uint64_t>();
  }
  auto update = st->resources->get_as<UpdateResource>(inv.caller.webview_id, *rid);
  if (!update) return responder->reject(invalid_resource(*rid));
  // Test and claim are one atomic step, so of two calls at the same time just one goes on. From
  // here on each failure must go through fail, or the update would stay busy and could not be
  // tried again.
  if (update->busy.exchange(true)) return responder->reject("this update is already being installed");
  auto fail = [update, responder](std::string why) {
    update->busy = false;
    responder->reject(std::move(why));
  };

  const std::string& url = update->release.url;
  if (!is_https(url)) return fail("the update can only be downloaded over https: " + url);
  // Parsed before the transfer, so a malformed signature fails without a download.
  auto signature = minisign::parse_signature(update->release.signature);
  if (!signature) return fail(signature.error());

  http::Request req = plain_get(url, "application/octet-stream");
  auto progress = std::make_shared<Progress>(inv.app, channel);
  // The callbacks hold the update, so it outlives its removal from the resource table while the
  // transfer runs. Removing it still stops the download if it gets closed.
  const http::TransferId id = collect(
      *st->options.client, std::move(req), st->options.max_download,
      [progress](const http::ResponseHead& h) { progress->started(h); },
      [progress](std::size_t n) { progress->chunk(n); },
      [st, update, responder, fail, progress, sig = *signature](Result<http::Response> r) {
        if (!r) return fail("the update download failed: " + r.error());
        if (r->head.status < 200 || r->head.status > 299)
          return fail("the update download failed with status " + std::to_string(r->head.status));
        progress->finished();
        auto app = st->app();
        if (!app) return fail("the application is exiting");
        // Verification and the file work leave the network thread.
        auto body = std::make_shared<std::string>(std::move(r->body));
        boost::asio::post(app->runtime().executor(), [st, update, responder, fail, sig, body] {
          const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(body->data()), body->size());
          // Must stay ahead of the file work: this check against the configured key decides
          // whether the bytes may become the program.
          if (Status ok = minisign::verify(st->pubkey, sig, data); !ok) return fail(ok.error());
          std::filesystem::path target = st->options.install_path;
          // Without a configured path, the link gives the file this process was started from. It
          // is read before the replacement, since afterwards the link would no longer name the
          // installed file.
          if (target.empty()) {
            std::error_code ec;
            target = std::filesystem::read_symlink("/proc/self/exe", ec);
            if (ec) return fail("cannot install the update: the program's own file is unknown");
          }
          if (Status ok = replace_program_file(target, data); !ok) return fail(ok.error());
          log::info(kLogTarget, "installed version " + update->release.version);
          responder->resolve("null");
          // Behind the answer, which is already on its way to the page, and a moment
          // later, so that the page can say that the program restarts now.
          auto app = st->app();
          if (!app) return;
          auto timer =
              std::make_shared<boost::asio::steady_timer>(app->runtime().executor(), st->options.restart_delay);
          // The handler holds the timer itself, because destroying it would cancel the wait. The
          // core is locked anew when it fires, and the restart runs on the main thread; if the
          // application is gone by then, no restart follows, but the new file stays installed.
          timer->async_wait([timer, st, target](const boost::system::error_code& ec) {
            if (ec) return;
            if (auto app = st->app()) app->queue_on_main([restart = st->options.restart, target] { restart(target); });
          });
        });
      });
  // Makes the running transfer known to the resource, so that closing it can cancel the download.
  update->set_transfer(st->options.client, id);
}

}  // namespace brevalon::shell
