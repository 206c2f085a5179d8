#include "ScriptingCore/VariantConversions.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <type_traits>

#include "ScriptingCore/Utf8Tools.h"

namespace FB {
namespace variant_detail {

namespace {

[[noreturn]] void refuse(const variant& value, const std::type_info& target) {
    throw bad_variant_cast(value.heldType(), target);
}

// Integers in decimal, floating values as an output stream writes them by
// default (printf's %g with six significant digits). std::to_chars follows the
// "C" locale by definition.
template <typename N>
std::string writeNumber(N number) {
    char buffer[64];
    std::to_chars_result written;
    if constexpr (std::is_floating_point<N>::value) {
        written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(number),
                                std::chars_format::general, 6);
    } else {
        written = std::to_chars(buffer, buffer + sizeof buffer, number);
    }
    return std::string(buffer, written.ptr);
}

// Reads a number the way an input stream does (leading white space, an
// optional sign, as much of a number as there is; the rest ignored), through
// a stream imbued with the classic locale so the host's locale has no say.
template <typename N>
bool readNumber(const std::string& text, N& number) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> number;
    return !in.fail();
}

template <typename N>
N readNumberOrRefuse(const variant& value, const std::string& text) {
    N number;
    if (!readNumber(text, number)) refuse(value, typeid(N));
    return number;
}

// Whether an integer of any type lies in I's range, without mixed-sign
// comparisons.
template <typename I, typename S>
bool fitsIn(S number) {
    if constexpr (std::is_signed<S>::value) {
        return static_cast<long long>(number) >= std::numeric_limits<I>::min() &&
               static_cast<long long>(number) <= std::numeric_limits<I>::max();
    } else {
        return static_cast<unsigned long long>(number) <=
               static_cast<unsigned long long>(std::numeric_limits<I>::max());
    }
}

// Floating values outside (floor, ceiling) are refused. The int target lets a
// double reach down to -2147483648.9 (it truncates to the minimum) but stops a
// float at -2147483648.0 itself.
template <typename I>
struct FloatingBounds;
template <>
struct FloatingBounds<int> {
    static constexpr double floatFloor = -2147483648.0;
    static constexpr double doubleFloor = -2147483649.0;
    static constexpr double ceiling = 2147483648.0;
};
template <>
struct FloatingBounds<long> {
    static constexpr double floatFloor = -9223372036854775808.0;
    static constexpr double doubleFloor = -9223372036854775808.0;
    static constexpr double ceiling = 9223372036854775808.0;
};

// A NaN has no integer value: it is refused rather than cast.
template <typename I>
bool floatingToInteger(double number, double floor, I& result) {
    if (std::isnan(number) || number <= floor || number >= FloatingBounds<I>::ceiling) return false;
    result = static_cast<I>(std::trunc(number));
    return true;
}

// Tries one held integer type; true when the value held one.
template <typename I, typename S>
bool integerFrom(const variant& value, I& result) {
    const S* held = heldAs<S>(value);
    if (!held) return false;
    if (!fitsIn<I>(*held)) refuse(value, typeid(I));
    result = static_cast<I>(*held);
    return true;
}

template <typename I, typename... S>
bool integerFromAny(const variant& value, I& result) {
    return (integerFrom<I, S>(value, result) || ...);
}

template <typename I>
I toInteger(const variant& value) {
    I result;
    if (integerFromAny<I, I, char, unsigned char, short, unsigned short, int, unsigned int, long,
                       long long, unsigned long, unsigned long long>(value, result)) {
        return result;
    }
    if (const float* held = heldAs<float>(value)) {
        if (!floatingToInteger(*held, FloatingBounds<I>::floatFloor, result)) refuse(value, typeid(I));
        return result;
    }
    if (const double* held = heldAs<double>(value)) {
        if (!floatingToInteger(*held, FloatingBounds<I>::doubleFloor, result)) refuse(value, typeid(I));
        return result;
    }
    if (const bool* held = heldAs<bool>(value)) return *held ? 1 : 0;
    if (const std::string* held = heldAs<std::string>(value)) return readNumberOrRefuse<I>(value, *held);
    if (const std::wstring* held = heldAs<std::wstring>(value)) {
        return readNumberOrRefuse<I>(value, utf8FromWide(*held));
    }
    refuse(value, typeid(I));
}

template <typename S>
bool textFrom(const variant& value, std::string& text) {
    const S* held = heldAs<S>(value);
    if (held) text = writeNumber(*held);
    return held != nullptr;
}

template <typename S>
bool floatingFrom(const variant& value, double& number) {
    const S* held = heldAs<S>(value);
    if (held) number = static_cast<double>(*held);
    return held != nullptr;
}

// The truth words, compared after an ASCII-only lower-casing so that no
// locale's case rules (a Turkish dotless i, say) change the answer.
template <typename Char>
bool isTruthWord(const std::basic_string<Char>& text) {
    static const char* const words[] = {"y", "1", "yes", "true", "t"};
    for (const char* word : words) {
        std::size_t i = 0;
        for (; i < text.size() && word[i] != '\0'; ++i) {
            Char c = text[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<Char>(c - 'A' + 'a');
            if (c != static_cast<Char>(word[i])) break;
        }
        if (i == text.size() && word[i] == '\0') return true;
    }
    return false;
}

}  // namespace

std::string converter<std::string>::convert(const variant& value) {
    if (const std::string* held = heldAs<std::string>(value)) return *held;
    std::string text;
    if (textFrom<double>(value, text) || textFrom<float>(value, text) || textFrom<int>(value, text) ||
        textFrom<unsigned int>(value, text)) {
        return text;
    }
    if (const bool* held = heldAs<bool>(value)) return *held ? "true" : "false";
    if (const std::wstring* held = heldAs<std::wstring>(value)) return utf8FromWide(*held);
    if (textFrom<long>(value, text) || textFrom<unsigned long>(value, text) ||
        textFrom<short>(value, text) || textFrom<unsigned short>(value, text)) {
        return text;
    }
    if (const char* held = heldAs<char>(value)) return std::string(1, *held);
    if (const unsigned char* held = heldAs<unsigned char>(value)) {
        return std::string(1, static_cast<char>(*held));
    }
    refuse(value, typeid(std::string));
}

int converter<int>::convert(const variant& value) { return toInteger<int>(value); }

long converter<long>::convert(const variant& value) { return toInteger<long>(value); }

double converter<double>::convert(const variant& value) {
    double number;
    if (floatingFrom<double>(value, number) || floatingFrom<char>(value, number) ||
        floatingFrom<unsigned char>(value, number) || floatingFrom<short>(value, number) ||
        floatingFrom<unsigned short>(value, number) || floatingFrom<int>(value, number) ||
        floatingFrom<unsigned int>(value, number) || floatingFrom<long>(value, number) ||
        floatingFrom<unsigned long>(value, number) || floatingFrom<long long>(value, number) ||
        floatingFrom<unsigned long long>(value, number) || floatingFrom<float>(value, number)) {
        return number;
    }
    if (const bool* held = heldAs<bool>(value)) return *held ? 1.0 : 0.0;
    if (const std::string* held = heldAs<std::string>(value)) {
        return readNumberOrRefuse<double>(value, *held);
    }
    if (const std::wstring* held = heldAs<std::wstring>(value)) {
        return readNumberOrRefuse<double>(value, utf8FromWide(*held));
    }
    refuse(value, typeid(double));
}

bool converter<bool>::convert(const variant& value) {
    if (const bool* held = heldAs<bool>(value)) return *held;
    if (const std::string* held = heldAs<std::string>(value)) return isTruthWord(*held);
    if (const std::wstring* held = heldAs<std::wstring>(value)) return isTruthWord(*held);
    return converter<long>::convert(value) != 0;
}

boost::logic::tribool converter<boost::logic::tribool>::convert(const variant& value) {
    const std::type_info& held = value.heldType();
    if (held == typeid(void) || held == typeid(empty) || held == typeid(null)) {
        return boost::logic::indeterminate;
    }
    return converter<bool>::convert(value);
}

}  // namespace variant_detail
}  // namespace FB
