// The access-grant check for "plugin:" calls.
#pragma once

#include "shell/config.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevalon::shell {

// Glob over window labels: "*" any run, "?" one character.
bool glob_match(std::string_view pattern, std::string_view text);

struct AclDecision {
  bool allowed = false;
  std::vector<const ScopeEntry*> scopes;  // of the matched records that carry one
  std::vector<const GrantRecord*> records;
};

AclDecision check_grant(const GrantTables& tables, std::string_view key, std::string_view window_label,
                        bool app_origin);

std::string acl_refusal(std::string_view key);  // "Command <key> not allowed by ACL"

}  // namespace brevalon::shell
