// Owning holders for libcurl handles: the handle goes when the holder does,
// on every path, error paths included.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace brevalon::http {

struct EasyCleanup {
  void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
struct SlistFree {
  void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};

using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
// A header list. The easy handle that was given it must go first.
using HeaderList = std::unique_ptr<curl_slist, SlistFree>;

// Appends a line. When curl cannot (out of memory), the list stays as it was
// and false comes back.
inline bool append(HeaderList& list, const char* line) {
  curl_slist* head = curl_slist_append(list.get(), line);
  if (!head) return false;
  // curl hands back the list it was given, or a new one when there was none.
  if (!list) list.reset(head);
  return true;
}

}  // namespace brevalon::http
