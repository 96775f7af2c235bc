#include "shell/downloads.hpp"

#include "platform/utf8.hpp"

#include <cstdint>

namespace brevalon::shell {
namespace {

constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kMaxExtensionBytes = 32;

// Code points that must not reach a file name: C0 and C1 controls, DEL, and the
// bidirectional overrides and isolates that can disguise an extension.
bool unwanted(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// Decodes one code point of valid UTF-8 at `i`; returns its length.
std::size_t decode(std::string_view s, std::size_t i, char32_t& c) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    c = b;
    return 1;
  }
  const std::size_t len = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : 2;
  c = b & (len == 2 ? 0x1f : len == 3 ? 0x0f : 0x07);
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
  return len;
}

// The longest prefix of at most `max` bytes that ends on a code point boundary.
std::string_view cut(std::string_view s, std::size_t max) {
  if (s.size() <= max) return s;
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xc0) == 0x80) --end;
  return s.substr(0, end);
}

bool trimmable(char c) { return c == '.' || c == ' '; }

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  const std::string text = utf8::lossy(suggested);
  std::string name;
  name.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t len = decode(text, i, c);
    if (c == '/' || c == '\\')
      name += '_';
    else if (!unwanted(c))
      name.append(text, i, len);
    i += len;
  }
  std::size_t first = 0;
  while (first < name.size() && trimmable(name[first])) ++first;
  std::size_t last = name.size();
  while (last > first && trimmable(name[last - 1])) --last;
  name = name.substr(first, last - first);
  if (name.empty()) return "download";
  if (name.size() <= kMaxNameBytes) return name;

  const std::size_t dot = name.rfind('.');
  const std::string_view ext = dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxExtensionBytes
                                   ? std::string_view(name).substr(dot)
                                   : std::string_view();
  const std::string_view stem = std::string_view(name).substr(0, name.size() - ext.size());
  return std::string(cut(stem, kMaxNameBytes - ext.size())) + std::string(ext);
}

Result<std::filesystem::path> free_download_path(const std::filesystem::path& dir, const std::string& name,
                                                 const std::function<bool(const std::filesystem::path&)>& taken) {
  std::filesystem::path candidate = dir / name;
  if (!taken(candidate)) return candidate;
  const std::size_t dot = name.rfind('.');
  const bool has_ext = dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxExtensionBytes;
  const std::string stem = has_ext ? name.substr(0, dot) : name;
  const std::string ext = has_ext ? name.substr(dot) : std::string();
  for (int n = 1; n <= 9999; ++n) {
    const std::string suffix = " (" + std::to_string(n) + ")";
    // The numbered name must stay within the length a file name may have.
    const std::string_view room = cut(stem, kMaxNameBytes - ext.size() - suffix.size());
    candidate = dir / std::string(room).append(suffix).append(ext);
    if (!taken(candidate)) return candidate;
  }
  return make_error("no free file name for " + name + " in " + dir.string());
}

}  // namespace brevalon::shell
