#pragma once

#include <QString>

#include <type_traits>
#include <utility>
#include <variant>

// The outcome of an operation that can fail: a value, or an error value that callers inspect,
// log or show. Used wherever a failure is part of the contract, instead of exceptions, so that
// nothing can unwind through Qt's event loop.
template<typename T, typename E = QString> class [[nodiscard]] Result
{
public:
    Result(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    { }

    static Result failure(E error) { return Result(std::in_place_index<1>, std::move(error)); }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(m_state); }
    T& value() & { return std::get<0>(m_state); }
    // By value: `for (x : make().value())` would otherwise iterate a destroyed temporary.
    T value() && { return std::get<0>(std::move(m_state)); }
    const E& error() const { return std::get<1>(m_state); }

private:
    template<std::size_t I, typename V>
    Result(std::in_place_index_t<I> index, V&& v)
        : m_state(index, std::forward<V>(v))
    { }

    std::variant<T, E> m_state;
};

template<typename E> class [[nodiscard]] Result<void, E>
{
public:
    Result() = default;

    static Result success() { return Result(); }
    static Result failure(E error)
    {
        Result result;
        result.m_error = std::move(error);
        result.m_failed = true;
        return result;
    }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const E& error() const { return m_error; }

private:
    E m_error {};
    bool m_failed = false;
};
