// The built-in application manifest: identity, windows, tray, page security
// policy, access grants and service settings.
#pragma once

#include "platform/result.hpp"
#include "shell/config.hpp"

#include <string>
#include <string_view>

namespace brevalon::manifest {

inline constexpr const char* kProductName = "Brevalon";
inline constexpr const char* kIdentifier = "com.brevalon.desktop";
inline constexpr const char* kDeepLinkScheme = "brevlon";

// Parses "major.minor.patch[-pre][+build]"; an error for anything else.
Result<shell::SemVer> parse_semver(std::string_view text);

// Builds the whole configuration; fails on any inconsistency of the built-in data.
Result<shell::AppConfig> build_app_manifest(shell::EmbeddedAssetTable assets);

// The access grants (the capability "default") and their scope table.
shell::GrantTables build_grant_tables(std::string_view backend_url);

}  // namespace brevalon::manifest
