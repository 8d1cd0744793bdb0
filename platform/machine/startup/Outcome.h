#pragma once

// What an operation of the startup set gives back: its value, or why it failed in words a user can
// act on (naming the file or entry, and what to do where there is something to do).

#include <string>
#include <utility>
#include <variant>

namespace machine::startup {

struct Failure {
    std::string message;
};

template <typename T>
class Result {
public:
    Result(T value)
        : m_value(std::move(value))
    {
    }
    Result(Failure failure)
        : m_value(std::move(failure))
    {
    }

    bool ok() const { return std::holds_alternative<T>(m_value); }
    explicit operator bool() const { return ok(); }
    const T& value() const { return std::get<T>(m_value); }
    T& value() { return std::get<T>(m_value); }
    const T& operator*() const { return value(); }
    T& operator*() { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }
    const std::string& error() const { return std::get<Failure>(m_value).message; }

private:
    std::variant<T, Failure> m_value;
};

// A result with nothing in it but success.
struct Nothing {};
using Status = Result<Nothing>;
inline Status success() { return Nothing{}; }

} // namespace machine::startup
