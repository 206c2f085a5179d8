#pragma once
#include <cstdint>

namespace FB {

// A window rectangle in pixels. For a window's position the top is its y
// coordinate, the left its x coordinate, bottom = top + height and
// right = left + width. The field order is part of the interface.
struct WindowRect {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
};

}  // namespace FB
