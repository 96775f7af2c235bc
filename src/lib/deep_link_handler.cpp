#include "lib/deep_link_handler.hpp"

namespace brevalon {

void handle_deep_link(const std::string& payload_json, const shell::AppHandle& app) {
  (void)payload_json;
  (void)app;
}

}  // namespace brevalon
