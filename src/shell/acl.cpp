/*
 * Decides whether a window may use a command key: the key's grant records are filtered by origin
 * and window label, and every match adds to the decision.
 */
#include "shell/acl.hpp"

namespace brevalon::shell {

bool glob_match(std::string_view p, std::string_view t) {
  size_t pi = 0, ti = 0, star = std::string_view::npos, mark = 0;
  while (ti < t.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == t[ti])) {
      ++pi;
      ++ti;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ti;
    } else if (star != std::string_view::npos) {
      // Mismatch after a star: it takes one more character and matching resumes behind it. For
      // "a*c" on "abcc" the star grows from nothing to "b", then "bc".
      pi = star + 1;
      ti = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

AclDecision check_grant(const GrantTables& tables, std::string_view key, std::string_view window_label,
                        bool app_origin) {
  AclDecision d;
  auto it = tables.grants.find(key);
  if (it == tables.grants.end()) return d;
  for (const GrantRecord& r : it->second) {
    if (r.local_origin && !app_origin) continue;
    bool window_ok = false;
    for (const auto& pattern : r.windows) window_ok = window_ok || glob_match(pattern, window_label);
    if (!window_ok) continue;
    d.allowed = true;
    // Points into tables, as the scopes do, so tables must outlive the decision unchanged.
    d.records.push_back(&r);
    if (r.scope) {
      if (auto s = tables.scopes.find(*r.scope); s != tables.scopes.end()) d.scopes.push_back(&s->second);
    }
  }
  return d;
}

std::string acl_refusal(std::string_view key) { return "Command " + std::string(key) + " not allowed by ACL"; }

}  // namespace brevalon::shell
