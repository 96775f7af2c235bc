// A value or an error text. The error text is what a caller shows or passes on,
// so it must never carry a secret.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace brevalon {

struct Error {
  std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

// A value or an error: by default an Error, whose message error() gives;
// with another error type E, error() gives the E.
template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  // Empty: an error. Exists for frameworks that need a default value.
  Result() requires std::is_same_v<E, Error> : v_(std::in_place_index<1>, Error{"no value"}) {}
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(E error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  decltype(auto) error() const {
    if constexpr (std::is_same_v<E, Error>)
      return (std::get<1>(v_).message);
    else
      return (std::get<1>(v_));
  }

 private:
  std::variant<T, E> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : failed_(true), error_(std::move(error.message)) {}  // NOLINT(google-explicit-constructor)
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }

 private:
  bool failed_ = false;
  std::string error_;
};

using Status = Result<void>;

}  // namespace brevalon
