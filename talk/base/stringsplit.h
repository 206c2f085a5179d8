#pragma once
// Splitting texts at a delimiter character.
#include <cstddef>
#include <string>
#include <vector>

namespace talk_base {

// Empties `pieces` and fills it with the non-empty pieces of `source` between
// delimiters; returns their count (0 for a null list).
size_t SplitOn(const std::string& source, char delimiter, std::vector<std::string>* pieces);
// As SplitOn, but empty pieces are kept: always at least one piece.
size_t SplitKeepEmpty(const std::string& source, char delimiter,
                      std::vector<std::string>* pieces);
// Appends SplitOn's pieces after the present entries; returns the new size.
size_t SplitAppend(const std::string& source, char delimiter, std::vector<std::string>* pieces);
// As SplitOn, but a text between `start` and `end` marks is one piece, even
// when it holds delimiters or is empty. The character just before a start
// mark (as a rule the delimiter) is dropped.
size_t SplitBracketed(const std::string& source, char delimiter, char start, char end,
                      std::vector<std::string>* pieces);

}  // namespace talk_base
