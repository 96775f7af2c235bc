/*
 * Turns absolute URL text into its parts, and writes such parts back out as text. parse() trims
 * and cleans the input, then walks it one byte at a time through a state machine whose helpers
 * share the url being built, a scratch buffer and the read position. When an authority ends, its
 * host text goes to parse_host, which picks between IPv6, opaque text and a lower-cased ASCII
 * domain that may turn out to be IPv4. Components are percent-encoded as they are stored, so
 * path() and href() only join strings. Malformed input gives nullopt rather than a partial result.
 */
#include "platform/url.hpp"

#include "platform/form_urlencoded.hpp"
#include "platform/utf8.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace brevalon::url {
namespace {

// Lies outside 0..255, so a NUL byte in the input is never mistaken for the end.
constexpr int kEof = -1;

// The character tests take an int so that kEof can be passed without a cast; it fails them all.
bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Percent-encode sets, as predicates over a byte.
bool c0_control_set(unsigned char c) { return c < 0x20 || c > 0x7E; }
// Builds, as the other sets do, on c0_control_set, which takes in 0x7F and everything above, so
// each byte of a multi-byte UTF-8 character is escaped. '%' is in none of the sets, which keeps
// escapes already in the input from being escaped twice.
bool fragment_set(unsigned char c) {
  return c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
bool query_set(unsigned char c) {
  return c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}
// The apostrophe is escaped in the query of special schemes only; see State::Query.
bool special_query_set(unsigned char c) { return query_set(c) || c == '\''; }
bool path_set(unsigned char c) { return query_set(c) || c == '?' || c == '`' || c == '{' || c == '}'; }
bool userinfo_set(unsigned char c) {
  return path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') || c == '|';
}

// Appends c as it is, or as '%' and two upper-case hex digits when the set holds it: a space
// becomes "%20".
template <class Set>
void encode_into(std::string& out, unsigned char c, Set in_set) {
  static const char* hex = "0123456789ABCDEF";
  if (in_set(c)) {
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 15];
  } else {
    out += static_cast<char>(c);
  }
}

template <class Set>
std::string encode(std::string_view s, Set in_set) {
  std::string out;
  for (unsigned char c : s) encode_into(out, c, in_set);
  return out;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// What even an opaque host may not contain. '%' is missing here because opaque hosts keep their
// escapes; forbidden_domain adds it, since a domain has been decoded by then.
bool forbidden_host(unsigned char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == '/' || c == ':' || c == '<' ||
         c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|';
}
bool forbidden_domain(unsigned char c) { return forbidden_host(c) || c < 0x20 || c == '%' || c == 0x7F; }

// --- IPv4 ----------------------------------------------------------------------------

// A number part: decimal, "0x" hex or "0" octal. Saturates far above 2^32.
std::optional<std::uint64_t> ipv4_number(std::string_view s) {
  // An empty part is no number, so parse_ipv4 refuses "1..2".
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    radix = 8;
    s.remove_prefix(1);
  }
  // Starting from zero means that a bare "0x", with no digits left after the prefix, counts as 0.
  std::uint64_t v = 0;
  for (char c : s) {
    int d = -1;
    if (is_digit(c))
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    // Also catches digits too large for the radix: "08" is octal by its leading zero and fails on
    // the 8.
    if (d < 0 || d >= radix) return std::nullopt;
    v = v * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
    // Capping at each step keeps v * 16 + 15 within 64 bits however long the part is. The cap is
    // still above every limit in parse_ipv4, so an oversized number is refused there and never
    // wraps into a valid one.
    v = std::min<std::uint64_t>(v, std::uint64_t{1} << 40);
  }
  return v;
}

// Yields at least one part, so back() is valid for callers even on empty input. A trailing dot
// gives an empty last part.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

bool ends_in_number(std::string_view s) {
  auto parts = split_dots(s);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view s) {
  auto parts = split_dots(s);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  // Must precede the shift by 8 * (5 - n) below, which needs n to be at most 4.
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto p : parts) {
    auto n = ipv4_number(p);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  const std::size_t n = numbers.size();
  // The last part may span 5 - n bytes: below 256 with four parts, below 2^32 with one.
  if (numbers.back() >= (1ull << (8 * (5 - n)))) return std::nullopt;
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t i = 0; i + 1 < n; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return std::to_string((ipv4 >> 24) & 255) + "." + std::to_string((ipv4 >> 16) & 255) + "." +
         std::to_string((ipv4 >> 8) & 255) + "." + std::to_string(ipv4 & 255);
}

// --- IPv6 ----------------------------------------------------------------------------

std::optional<std::string> parse_ipv6(std::string_view s) {
  // Starts zeroed, so pieces that "::" stands for need no writing.
  std::array<std::uint16_t, 8> a{};
  int piece = 0;
  // Index of the first piece after "::", or -1 while none has been seen. The "::" itself uses up
  // one piece, which stays zero.
  int compress = -1;
  std::size_t p = 0;
  auto at = [&](std::size_t k) -> int { return k < s.size() ? static_cast<unsigned char>(s[k]) : kEof; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != kEof) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      // A second "::" would make the length of both gaps ambiguous.
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0, length = 0;
    // Stops after four digits; a fifth is neither '.' nor ':' and is refused further down.
    while (length < 4 && is_hex(at(p))) {
      const int c = at(p);
      value = value * 16 + static_cast<unsigned>(is_digit(c) ? c - '0' : (lower(static_cast<char>(c)) - 'a' + 10));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read as hex were the first decimal part of an embedded IPv4 address, so go
      // back and read them again.
      p -= length;
      // The IPv4 tail fills two pieces, so it can start at piece 6 at the latest.
      if (piece > 6) return std::nullopt;
      int seen = 0;
      while (at(p) != kEof) {
        int ipv4_piece = -1;
        if (seen > 0) {
          if (at(p) == '.' && seen < 4)
            ++p;
          else
            return std::nullopt;
        }
        if (!is_digit(at(p))) return std::nullopt;
        while (is_digit(at(p))) {
          const int number = at(p) - '0';
          // A part that is already 0 takes no further digit, which refuses leading zeros such as
          // "01".
          if (ipv4_piece == -1)
            ipv4_piece = number;
          else if (ipv4_piece == 0)
            return std::nullopt;
          else
            ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        a[static_cast<std::size_t>(piece)] =
            static_cast<std::uint16_t>(a[static_cast<std::size_t>(piece)] * 0x100 + ipv4_piece);
        ++seen;
        if (seen == 2 || seen == 4) ++piece;
      }
      if (seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon at the end is refused; in "1::" another colon follows, which the top of the
      // loop takes as the compression.
      if (at(p) == kEof) return std::nullopt;
    } else if (at(p) != kEof) {
      return std::nullopt;
    }
    a[static_cast<std::size_t>(piece++)] = static_cast<std::uint16_t>(value);
  }
  // Moves the pieces read after "::" to the end, last one first, leaving zeros in the gap. For
  // "1::2" compress is 2 and piece 3, so one swap takes the 2 from index 2 to index 7.
  if (compress != -1) {
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(a[static_cast<std::size_t>(piece)], a[static_cast<std::size_t>(compress + swaps - 1)]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  // Serialise: the first longest run of two or more zero pieces becomes "::".
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && a[static_cast<std::size_t>(j)] == 0) ++j;
    // Strictly greater keeps the first of equally long runs, and best_len starting at 1 leaves a
    // lone zero piece written as "0".
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && a[static_cast<std::size_t>(i)] == 0) continue;
    ignore0 = false;
    if (i == best) {
      // Past index 0 the piece before has already written its own colon, so one more completes the
      // "::".
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "%x", a[static_cast<std::size_t>(i)]);
    out += buf;
    if (i != 7) out += ':';
  }
  return out + "]";
}

// --- hosts ---------------------------------------------------------------------------

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::nullopt;
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  // An opaque host keeps its case and its escapes, and may be empty.
  if (is_opaque) {
    for (unsigned char c : input)
      if (forbidden_host(c)) return std::nullopt;
    return encode(input, c0_control_set);
  }
  // The checks below work on the decoded text, so an escaped delimiter such as "%2F" is refused
  // like a plain one, and a '%' left after decoding is refused too.
  const std::string domain = form::percent_decode(input);
  if (!utf8::is_valid(domain)) return std::nullopt;
  std::string ascii;
  for (unsigned char c : domain) {
    if (c >= 0x80) return std::nullopt;  // would need IDNA
    ascii += lower(static_cast<char>(c));
  }
  if (ascii.empty()) return std::nullopt;
  for (unsigned char c : ascii)
    if (forbidden_domain(c)) return std::nullopt;
  if (ends_in_number(ascii)) return parse_ipv4(ascii);
  return ascii;
}

// --- paths ---------------------------------------------------------------------------

bool ieq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}
bool single_dot(std::string_view s) { return s == "." || ieq(s, "%2e"); }
// The escaped spellings count because path_set leaves "%2e" untouched in the buffer; otherwise
// "/%2e%2e/" would survive as an ordinary segment.
bool double_dot(std::string_view s) { return s == ".." || ieq(s, ".%2e") || ieq(s, "%2e.") || ieq(s, "%2e%2e"); }
bool windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool normalized_drive_letter(std::string_view s) { return windows_drive_letter(s) && s[1] == ':'; }

// Position in the state machine in parse(). A state that finds a character belonging to its
// successor steps i back, so that the loop's ++i delivers it again.
enum class State {
  SchemeStart,
  Scheme,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  PathOrAuthority,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

}  // namespace

bool is_special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

bool Url::special() const { return is_special_scheme(scheme); }

// Each segment brings its own leading slash: no segments give an empty path, and an empty last
// segment gives the trailing slash of "/a/".
std::string Url::path() const {
  if (opaque_path) return opaque;
  std::string out;
  for (const auto& s : segments) out += "/" + s;
  return out;
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  } else if (!opaque_path && segments.size() > 1 && segments[0].empty()) {
    // Without a host, a path starting with "//" would be read back as an authority. Segments ""
    // and "b" under scheme "x" are written "x:/.//b", and parsing drops the "." again.
    out += "/.";
  }
  out += path();
  // Tests presence, not content, so an empty query keeps its "?"; the fragment does likewise.
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::optional<Url> parse(std::string_view raw) {
  // Leading and trailing C0 controls and spaces go; tabs and newlines anywhere.
  std::size_t b = 0, e = raw.size();
  while (b < e && static_cast<unsigned char>(raw[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(raw[e - 1]) <= 0x20) --e;
  std::string input;
  for (char c : utf8::lossy(raw.substr(b, e - b)))
    if (c != '\t' && c != '\n' && c != '\r') input += c;

  Url url;
  State state = State::SchemeStart;
  // Text of the component being read. A state empties it before moving on, except for the drive
  // letter that FileHost leaves to Path.
  std::string buffer;
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  const auto n = static_cast<std::ptrdiff_t>(input.size());
  auto at = [&](std::ptrdiff_t k) -> int {
    return k >= 0 && k < n ? static_cast<unsigned char>(input[static_cast<std::size_t>(k)]) : kEof;
  };
  auto remaining_starts = [&](std::ptrdiff_t k, char ch) { return at(k + 1) == ch; };

  // Where an authority, host, port or path segment ends.
  auto part_end = [&](int ch) {
    // Looks at url.scheme at the time of the call, so it is meaningful only once the Scheme state
    // has stored it.
    return ch == kEof || ch == '/' || ch == '?' || ch == '#' || (url.special() && ch == '\\');
  };
  auto enter_query = [&] {
    url.query = "";
    state = State::Query;
  };
  auto enter_fragment = [&] {
    url.fragment = "";
    state = State::Fragment;
  };

  auto shorten = [&] {
    if (url.scheme == "file" && url.segments.size() == 1 && normalized_drive_letter(url.segments[0])) return;
    if (!url.segments.empty()) url.segments.pop_back();
  };

  // Runs one step past the last byte, with c == kEof, so that the current state can finish its
  // component. A state stepping back there gives its successor the same kEof, because the exit
  // test at the bottom then sees i below n.
  for (std::ptrdiff_t i = 0;; ++i) {
    const int c = at(i);
    switch (state) {
      case State::SchemeStart:
        if (is_alpha(c)) {
          buffer += lower(static_cast<char>(c));
          state = State::Scheme;
        } else {
          return std::nullopt;  // no scheme, and no base to resolve against
        }
        break;
      case State::Scheme:
        if (c != kEof && (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) {
          buffer += lower(static_cast<char>(c));
        } else if (c == ':') {
          url.scheme = buffer;
          buffer.clear();
          if (url.scheme == "file") {
            state = State::File;
          } else if (url.special()) {
            state = State::SpecialAuthoritySlashes;
          } else if (remaining_starts(i, '/')) {
            state = State::PathOrAuthority;
            ++i;
          } else {
            url.opaque_path = true;
            state = State::OpaquePath;
          }
        } else {
          return std::nullopt;
        }
        break;
      case State::SpecialAuthoritySlashes:
        // The slashes after a special scheme are optional: "http:host" and "http:/host" also reach
        // the authority, since the next state skips any number of them.
        if (c == '/' && remaining_starts(i, '/')) {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++i;
        } else {
          state = State::SpecialAuthorityIgnoreSlashes;
          --i;
        }
        break;
      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --i;
        }
        break;
      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --i;
        }
        break;
      case State::Authority:
        if (c == '@') {
          // An earlier '@' turned out to be part of the credentials, so it is put back escaped:
          // "a@b@host" gives the username "a%40b". Only the first ':' separates the password.
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (unsigned char ch : buffer) {
            if (ch == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            encode_into(password_token_seen ? url.password : url.username, ch, userinfo_set);
          }
          buffer.clear();
        } else if (part_end(c)) {
          if (at_sign_seen && buffer.empty()) return std::nullopt;
          i -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::Host;
        } else {
          buffer += static_cast<char>(c);
        }
        break;
      case State::Host:
        // Colons inside brackets belong to an IPv6 address and do not start a port.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return std::nullopt;
          auto host = parse_host(buffer, !url.special());
          if (!host) return std::nullopt;
          url.host = std::move(*host);
          buffer.clear();
          state = State::Port;
        } else if (part_end(c)) {
          --i;
          if (url.special() && buffer.empty()) return std::nullopt;
          auto host = parse_host(buffer, !url.special());
          if (!host) return std::nullopt;
          url.host = std::move(*host);
          buffer.clear();
          state = State::PathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += static_cast<char>(c);
        }
        break;
      case State::Port:
        if (is_digit(c)) {
          buffer += static_cast<char>(c);
          // Counts digits after the leading zeros: "000080" is fine, but a sixth significant digit
          // is refused, which also keeps std::stoul below from overflowing.
          if (buffer.size() > 5 && buffer.find_first_not_of('0') != std::string::npos &&
              buffer.size() - buffer.find_first_not_of('0') > 5)
            return std::nullopt;
        } else if (part_end(c)) {
          // A colon with no digits after it leaves the port unset.
          if (!buffer.empty()) {
            const unsigned long port = std::stoul(buffer);
            if (port > 65535) return std::nullopt;
            if (default_port(url.scheme) == port)
              url.port.reset();
            else
              url.port = static_cast<std::uint16_t>(port);
            buffer.clear();
          }
          state = State::PathStart;
          --i;
        } else {
          return std::nullopt;
        }
        break;
      case State::File:
        url.host = "";
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else {
          state = State::Path;
          --i;
        }
        break;
      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          state = State::Path;
          --i;
        }
        break;
      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --i;
          if (windows_drive_letter(buffer)) {
            state = State::Path;  // the drive letter stays in the buffer for the path
          } else if (buffer.empty()) {
            url.host = "";
            state = State::PathStart;
          } else {
            // File URLs have no Port or Authority state; a ':' or '@' in this text makes
            // parse_host fail.
            auto host = parse_host(buffer, false);
            if (!host) return std::nullopt;
            url.host = *host == "localhost" ? std::string() : std::move(*host);
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;
      case State::PathStart:
        if (url.special()) {
          state = State::Path;
          if (c != '/' && c != '\\') --i;
        } else if (c == '?') {
          enter_query();
        } else if (c == '#') {
          enter_fragment();
        } else if (c != kEof) {
          state = State::Path;
          if (c != '/') --i;
        }
        break;
      case State::Path:
        if (part_end(c)) {
          const bool slash = c == '/' || (url.special() && c == '\\');
          if (double_dot(buffer)) {
            shorten();
            // A dot segment at the very end still leaves a trailing slash: "/a/.." becomes "/" and
            // "/a/." becomes "/a/".
            if (!slash) url.segments.emplace_back();
          } else if (single_dot(buffer) && !slash) {
            url.segments.emplace_back();
          } else if (!single_dot(buffer)) {
            // "C|" is rewritten to "C:" only as the first segment, the form shorten() recognises.
            if (url.scheme == "file" && url.segments.empty() && windows_drive_letter(buffer)) buffer[1] = ':';
            url.segments.push_back(buffer);
          }
          buffer.clear();
          if (c == '?')
            enter_query();
          else if (c == '#')
            enter_fragment();
        } else {
          encode_into(buffer, static_cast<unsigned char>(c), path_set);
        }
        break;
      case State::OpaquePath:
        if (c == '?') {
          enter_query();
        } else if (c == '#') {
          enter_fragment();
        } else if (c != kEof) {
          encode_into(url.opaque, static_cast<unsigned char>(c), c0_control_set);
        }
        break;
      case State::Query:
        if (c == '#' || c == kEof) {
          *url.query += url.special() ? encode(buffer, special_query_set) : encode(buffer, query_set);
          buffer.clear();
          if (c == '#') enter_fragment();
        } else {
          buffer += static_cast<char>(c);
        }
        break;
      case State::Fragment:
        // A further '#' is kept as it is, since nothing but the end of input closes a fragment.
        if (c != kEof) encode_into(*url.fragment, static_cast<unsigned char>(c), fragment_set);
        break;
    }
    if (i >= n) break;
  }
  return url;
}

}  // namespace brevalon::url
