// Owning holders for GLib and GObject references: the reference goes when the
// holder does, on every path, error paths included.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>
#include <utility>

namespace brevalon::glib {

template <auto Release>
struct Releaser {
  template <class T>
  void operator()(T* p) const noexcept {
    Release(p);
  }
};

// One owned reference, released by Release.
template <class T, auto Release>
using Owned = std::unique_ptr<T, Releaser<Release>>;

// Any GObject-derived instance.
template <class T>
using Object = Owned<T, g_object_unref>;

using Bytes = Owned<GBytes, g_bytes_unref>;
using Variant = Owned<GVariant, g_variant_unref>;
using VariantIter = Owned<GVariantIter, g_variant_iter_free>;
using Text = Owned<gchar, g_free>;
using Error = Owned<GError, g_error_free>;
// A NULL-terminated array of strings (gchar**) with the strings in it.
using Strv = Owned<gchar*, g_strfreev>;

// Takes over a reference the caller was given ("transfer full").
template <class T>
Object<T> adopt(T* p) {
  return Object<T>(p);
}

// A new reference to an object the caller only borrows.
template <class T>
Object<T> ref(T* p) {
  return Object<T>(p ? static_cast<T*>(g_object_ref(p)) : nullptr);
}

// The text of a "transfer full" string, freed at once; empty for null.
inline std::string take_text(gchar* s) {
  Text held(s);
  return held ? std::string(held.get()) : std::string();
}

// A GError out-parameter: pass out() to the call, read the error afterwards.
class ErrorSlot {
 public:
  GError** out() {
    g_clear_error(&raw_);
    return &raw_;
  }
  explicit operator bool() const { return raw_ != nullptr; }
  const GError* get() const { return raw_; }
  bool matches(GQuark domain, int code) const { return raw_ && g_error_matches(raw_, domain, code); }
  std::string message(const char* fallback) const { return raw_ && raw_->message ? raw_->message : fallback; }

  ErrorSlot() = default;
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;
  ~ErrorSlot() { g_clear_error(&raw_); }

 private:
  GError* raw_ = nullptr;
};

}  // namespace brevalon::glib
