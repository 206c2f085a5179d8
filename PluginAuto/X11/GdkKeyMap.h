#pragma once
// The framework's key code for a GDK key value (an X keysym). Only the keys
// that have a code of their own are mapped; every other value, letters,
// digits and punctuation included, gives kUnknownKeyCode.
#include <cstdint>

namespace FB {

constexpr int32_t kUnknownKeyCode = 84;

int32_t mapGdkKeyval(uint32_t keyval);

}  // namespace FB
