/*
 * Decodes UTF-8 by one set of rules that all three public functions share. Each looks at a single
 * position through sequence(), which yields either a length to step over or 0. is_valid() stops at
 * the first 0, while lossy() uses the reported bad length to resume after the damage.
 */
#include "platform/utf8.hpp"

namespace brevalon::utf8 {
namespace {

// Length of the well-formed sequence at s[i], or 0 with `bad` set to the
// length of the maximal ill-formed subpart to replace.
std::size_t sequence(std::string_view s, std::size_t i, std::size_t& bad) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  bad = 1;
  if (c < 0x80) return 1;
  std::size_t len = 0;
  // These bounds narrow the second byte only; later bytes take 80 to BF. They shut out overlong
  // forms (E0 80), surrogates (ED A0) and values above U+10FFFF (F4 90).
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF)
    len = 2;
  else if (c == 0xE0)
    len = 3, lo = 0xA0;
  else if (c >= 0xE1 && c <= 0xEC)
    len = 3;  // NOLINT(bugprone-branch-clone): one branch per row of the table of well-formed sequences
  else if (c == 0xED)
    len = 3, hi = 0x9F;
  else if (c >= 0xEE && c <= 0xEF)
    len = 3;
  else if (c == 0xF0)
    len = 4, lo = 0x90;
  else if (c >= 0xF1 && c <= 0xF3)
    len = 4;
  else if (c == 0xF4)
    len = 4, hi = 0x8F;
  else
    return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if (i + k >= s.size()) {
      bad = k;
      return 0;
    }
    const unsigned char x = b(i + k);
    const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (x < l || x > h) {
      // The k bytes before the mismatch form one subpart, and the mismatching byte is read afresh.
      // E2 82 41 fails at k = 2, so lossy() writes one U+FFFD and keeps the "A".
      bad = k;
      return 0;
    }
  }
  return len;
}

}  // namespace

std::size_t sequence_length(std::string_view s, std::size_t i) {
  std::size_t bad = 0;
  return i < s.size() ? sequence(s, i, bad) : 0;
}

bool is_valid(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t bad = 0;
    const std::size_t n = sequence(s, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t bad = 0;
    const std::size_t n = sequence(s, i, bad);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      i += bad;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace brevalon::utf8
