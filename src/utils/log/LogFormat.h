// Log formats whose arguments are checked when they are compiled:
//   %s %ls          any text; a narrow one is taken as UTF-8
//   %S %hs          a narrow text, passed as it is
//   %d %i %u %x %c  a number, bool or enumeration of up to 32 bits
//   %lld %I64d      the same with 64 bits
//   %f %g           a floating-point number
//   %p              a pointer
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace k7 {

enum class LogLevel {
    Trace = 10,
    Debug = 20,
    Info = 30,
    Warn = 40,
    Error = 50,
    Fatal = 60,
    None = 70
};

namespace logging {

enum class Kind { WideText, NarrowText, Int32, Int64, Real, Pointer };

template <typename T>
consteval Kind kindOf() {
    if constexpr (std::is_convertible_v<T, std::wstring_view>) {
        return Kind::WideText;
    } else if constexpr (std::is_convertible_v<T, std::string_view>) {
        return Kind::NarrowText;
    } else if constexpr (std::is_floating_point_v<T>) {
        return Kind::Real;
    } else if constexpr (std::is_pointer_v<T>) {
        return Kind::Pointer;
    } else {
        static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "this type cannot be logged");
        return sizeof(T) == 8 ? Kind::Int64 : Kind::Int32;
    }
}

// Not constexpr, so that reaching it stops the compilation under this name.
void argumentsDoNotMatchTheFormat();

consteval bool isNarrow(std::wstring_view size, wchar_t conversion) {
    return conversion == L'S' || (conversion == L's' && size == L"h");
}

consteval bool accepts(std::wstring_view size, wchar_t conversion, Kind kind) {
    if (isNarrow(size, conversion)) return kind == Kind::NarrowText;
    switch (conversion) {
        case L's': return kind == Kind::WideText || kind == Kind::NarrowText;
        case L'f':
        case L'g': return kind == Kind::Real;
        case L'p': return kind == Kind::Pointer;
        case L'd':
        case L'i':
        case L'u':
        case L'x':
        case L'X':
        case L'c': return kind == (size == L"ll" || size == L"I64" ? Kind::Int64 : Kind::Int32);
        default: return false;
    }
}

template <typename... Args>
struct CheckedFormat {
    consteval CheckedFormat(const wchar_t* format) : text{format} {
        constexpr std::array<Kind, sizeof...(Args)> kinds{kindOf<Args>()...};
        const std::wstring_view view{format};
        size_t next = 0;
        for (size_t at = view.find(L'%'); at != view.npos; at = view.find(L'%', at + 1)) {
            const size_t sizeAt = view.find_first_not_of(L"-+ #.0123456789", at + 1);
            at = view.find_first_not_of(L"hlI64", sizeAt);
            if (view.at(at) == L'%') continue;
            const auto size = view.substr(sizeAt, at - sizeAt);
            if (next == kinds.size() || !accepts(size, view[at], kinds[next])) {
                argumentsDoNotMatchTheFormat();
            }
            narrow[next++] = isNarrow(size, view[at]);
        }
        if (next != kinds.size()) argumentsDoNotMatchTheFormat();
    }

    const wchar_t* text;
    std::array<bool, sizeof...(Args)> narrow{};
};

enum class Secrets { Keep, Mask };

// Keeps a text alive, in the width its conversion asks for, while a variadic call reads it.
class TextArgument {
public:
    TextArgument(const wchar_t* text, bool narrow, Secrets secrets);
    TextArgument(std::wstring_view text, bool narrow, Secrets secrets);
    TextArgument(const char* text, bool narrow, Secrets secrets);
    TextArgument(std::string_view text, bool narrow, Secrets secrets);
    TextArgument(const TextArgument&) = delete;
    TextArgument& operator=(const TextArgument&) = delete;
    ~TextArgument();

    const void* get() const { return pointer_; }

private:
    std::wstring wide_;
    std::string narrow_;
    const void* pointer_;
};

template <typename T>
struct ValueArgument {
    auto get() const {
        if constexpr (kindOf<T>() == Kind::Int32) {
            return static_cast<int32_t>(value);
        } else if constexpr (kindOf<T>() == Kind::Int64) {
            return static_cast<int64_t>(value);
        } else {
            return value;
        }
    }
    T value;
};

template <typename T>
auto argumentOf(const T& value, [[maybe_unused]] bool narrow, [[maybe_unused]] Secrets secrets) {
    if constexpr (kindOf<T>() != Kind::WideText && kindOf<T>() != Kind::NarrowText) {
        return ValueArgument<T>{value};
    } else if constexpr (std::is_same_v<T, std::wstring>) {
        return TextArgument{value.c_str(), narrow, secrets};
    } else {
        return TextArgument{value, narrow, secrets};
    }
}

// Calls `sink` with the format's text and the arguments as printf expects them.
template <typename Sink, typename... Args>
void expand(Sink sink, Secrets secrets, const CheckedFormat<Args...>& format, const Args&... args) {
    [&]<size_t... Index>(std::index_sequence<Index...>) {
        sink(format.text, argumentOf(args, format.narrow[Index], secrets).get()...);
    }
    (std::index_sequence_for<Args...>{});
}

}  // namespace logging

template <typename... Args>
using LogFormat = logging::CheckedFormat<std::type_identity_t<Args>...>;

}  // namespace k7
