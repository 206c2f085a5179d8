#pragma once
// Text that a page chose (its address, an installer address, names derived
// from them) made fit for one log line. Free function, any thread.
//
// A page controls every byte of such text: a line break in it would start a
// log line of the page's own making, and its length is unbounded. So control
// characters are written escaped (a line break as the two characters "\n",
// the others as "\xNN"), and the text is cut after kPageTextLogLimit bytes of
// output, ending with kPageTextCutMark so a reader sees it was cut.
#include <cstddef>
#include <string>

namespace qmkhelpers {

constexpr std::size_t kPageTextLogLimit = 1024;
constexpr const char* kPageTextCutMark = "...[cut]";

std::string pageTextForLog(const std::string& text);

// Whether text holds a byte below 0x20 or the byte 0x7f.
bool hasControlCharacter(const std::string& text);

}  // namespace qmkhelpers
