// Errors as values.
//
// Every failure caused by input travels up as an `Error` carrying one
// formatted message; each layer wraps the message of the layer below in its
// own "...: %v" text, so the user sees a single line naming every level.
// `Expected<T>` is the usual value-or-error pair (C++20 has no std::expected).
// Breaches of a caller's contract are not errors: they call `fatal`, which
// prints its fixed message and aborts, in release builds too.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <variant>

namespace parvel {

struct Error {
    std::string message;

    Error() = default;
    explicit Error(std::string msg) : message(std::move(msg)) {}
};

// Wraps `inner` in `prefix`: wrap("cannot parse clause", e) reads
// "cannot parse clause: <e>".
inline Error wrap(const std::string& prefix, const Error& inner) { return Error(prefix + ": " + inner.message); }

template <class T>
class Expected {
public:
    Expected(T value) : v_(std::move(value)) {}
    Expected(Error err) : v_(std::move(err)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    T& operator*() { return value(); }
    T* operator->() { return &value(); }
    const Error& error() const { return std::get<1>(v_); }

private:
    std::variant<T, Error> v_;
};

// Expected<void>: success or an error.
template <>
class Expected<void> {
public:
    Expected() = default;
    Expected(Error err) : err_(std::move(err)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return err_; }

private:
    Error err_;
    bool failed_ = false;
};

// Aborts the process with a fixed message: the contract of a caller was broken.
[[noreturn]] void fatal(const std::string& message);

}  // namespace parvel
