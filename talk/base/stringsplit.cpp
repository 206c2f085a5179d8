/*
 * Splits a text at a delimiter character into the caller's vector of strings. SplitOn,
 * SplitKeepEmpty and SplitAppend all hand the work to AddPieces and differ only in whether they
 * clear the vector first and keep empty pieces. SplitBracketed cuts bracketed pieces out whole and
 * lets SplitAppend split the text around them.
 */
#include "talk/base/stringsplit.h"

namespace talk_base {

namespace {

// Adds the pieces of `source` to `pieces`, keeping or skipping empty ones.
void AddPieces(const std::string& source, char delimiter, bool keepEmpty,
               std::vector<std::string>* pieces) {
    size_t begin = 0;
    for (;;) {
        const size_t at = source.find(delimiter, begin);
        // The last piece runs to the end of the source. For "a,,b" the pieces are "a", "", "b",
        // and the empty one is kept only with keepEmpty; an empty source gives a single empty
        // piece.
        const size_t stop = at == std::string::npos ? source.size() : at;
        if (keepEmpty || stop > begin) pieces->push_back(source.substr(begin, stop - begin));
        if (at == std::string::npos) return;
        begin = at + 1;
    }
}

}  // namespace

size_t SplitOn(const std::string& source, char delimiter, std::vector<std::string>* pieces) {
    if (!pieces) return 0;
    pieces->clear();
    AddPieces(source, delimiter, false, pieces);
    return pieces->size();
}

size_t SplitKeepEmpty(const std::string& source, char delimiter,
                      std::vector<std::string>* pieces) {
    if (!pieces) return 0;
    pieces->clear();
    AddPieces(source, delimiter, true, pieces);
    return pieces->size();
}

size_t SplitAppend(const std::string& source, char delimiter, std::vector<std::string>* pieces) {
    if (!pieces) return 0;
    AddPieces(source, delimiter, false, pieces);
    return pieces->size();
}

size_t SplitBracketed(const std::string& source, char delimiter, char start, char end,
                      std::vector<std::string>* pieces) {
    if (!pieces) return 0;
    pieces->clear();
    std::string remaining = source;
    while (!remaining.empty()) {
        const size_t open = remaining.find(start);
        if (open == std::string::npos) break;
        const size_t close = remaining.find(end, open + 1);
        if (close == std::string::npos) break;
        // For "a,[b,c],d" with ',' '[' ']', open is 2 and close is 6, so leading is "a" and the
        // pieces are "a", "b,c", then ",d" splits to "d".
        const std::string leading = open > 0 ? remaining.substr(0, open - 1) : std::string();
        SplitAppend(leading, delimiter, pieces);
        pieces->push_back(remaining.substr(open + 1, close - open - 1));
        remaining.erase(0, close + 1);
    }
    // Text after the last closed pair, including any unclosed start mark, is split normally.
    SplitAppend(remaining, delimiter, pieces);
    return pieces->size();
}

}  // namespace talk_base
