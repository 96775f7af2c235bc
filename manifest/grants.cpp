#include "manifest/app_manifest.hpp"

namespace brevalon::manifest {

shell::GrantTables build_grant_tables(std::string_view backend_url) {
  (void)backend_url;
  return {};
}

}  // namespace brevalon::manifest
