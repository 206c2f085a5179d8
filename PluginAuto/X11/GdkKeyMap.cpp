#include "PluginAuto/X11/GdkKeyMap.h"

#include <algorithm>
#include <iterator>

namespace FB {

namespace {

struct KeyEntry {
    uint32_t keyval;
    int32_t code;
};

// Sorted by key value, for the binary search below. 73 entries.
const KeyEntry kKeyMap[] = {
    {0x0020, 58},  // space
    {0xFF08, 68},  // BackSpace
    {0xFF09, 60},  // Tab
    {0xFF0B, 4},   // Clear
    {0xFF0D, 52},  // Return
    {0xFF13, 71},  // Pause
    {0xFF14, 53},  // Scroll_Lock
    {0xFF15, 57},  // Sys_Req
    {0xFF1B, 9},   // Escape
    {0xFF50, 70},  // Home
    {0xFF51, 63},  // Left
    {0xFF52, 61},  // Up
    {0xFF53, 64},  // Right
    {0xFF54, 62},  // Down
    {0xFF55, 50},  // Page_Up
    {0xFF56, 49},  // Page_Down
    {0xFF57, 69},  // End
    {0xFF60, 54},  // Select
    {0xFF61, 72},  // Print
    {0xFF62, 10},  // Execute
    {0xFF63, 34},  // Insert
    {0xFF67, 66},  // Menu
    {0xFF69, 2},   // Cancel
    {0xFF6A, 33},  // Help
    {0xFF7F, 38},  // Num_Lock
    {0xFFAA, 37},  // KP_Multiply
    {0xFFAB, 0},   // KP_Add
    {0xFFAC, 55},  // KP_Separator
    {0xFFAD, 59},  // KP_Subtract
    {0xFFAE, 6},   // KP_Decimal
    {0xFFAF, 8},   // KP_Divide
    {0xFFB0, 39}, {0xFFB1, 40}, {0xFFB2, 41}, {0xFFB3, 42}, {0xFFB4, 43},  // KP_0 .. KP_4
    {0xFFB5, 44}, {0xFFB6, 45}, {0xFFB7, 46}, {0xFFB8, 47}, {0xFFB9, 48},  // KP_5 .. KP_9
    {0xFFBE, 11},  // F1
    {0xFFBF, 22},  // F2
    {0xFFC0, 26}, {0xFFC1, 27}, {0xFFC2, 28}, {0xFFC3, 29}, {0xFFC4, 30},  // F3 .. F7
    {0xFFC5, 31}, {0xFFC6, 32},                                            // F8, F9
    {0xFFC7, 12}, {0xFFC8, 13}, {0xFFC9, 14}, {0xFFCA, 15}, {0xFFCB, 16},  // F10 .. F14
    {0xFFCC, 17}, {0xFFCD, 18}, {0xFFCE, 19}, {0xFFCF, 20}, {0xFFD0, 21},  // F15 .. F19
    {0xFFD1, 23}, {0xFFD2, 24}, {0xFFD3, 25},                              // F20 .. F22
    {0xFFE1, 56}, {0xFFE2, 56},  // Shift_L, Shift_R
    {0xFFE3, 5},  {0xFFE4, 5},   // Control_L, Control_R
    {0xFFE5, 3},   // Caps_Lock
    {0xFFE7, 65},  // Meta_L
    {0xFFE8, 67},  // Meta_R
    {0xFFE9, 1},  {0xFFEA, 1},   // Alt_L, Alt_R
    {0xFFFF, 7},   // Delete
};

static_assert(std::size(kKeyMap) == 73, "key map entries");

}  // namespace

int32_t mapGdkKeyval(uint32_t keyval) {
    const KeyEntry* end = std::end(kKeyMap);
    const KeyEntry* found = std::lower_bound(std::begin(kKeyMap), end, keyval,
                                             [](const KeyEntry& e, uint32_t v) { return e.keyval < v; });
    return found != end && found->keyval == keyval ? found->code : kUnknownKeyCode;
}

}  // namespace FB
