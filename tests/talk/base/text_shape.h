#pragma once
// Matches a text against a shape: '#' stands for a digit, '@' for a letter,
// '?' for any character; every other character stands for itself.
#include <cctype>
#include <string>

inline bool MatchesShape(const std::string& text, const std::string& shape) {
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        switch (shape[i]) {
            case '#': if (!std::isdigit(ch)) return false; break;
            case '@': if (!std::isalpha(ch)) return false; break;
            case '?': break;
            default: if (text[i] != shape[i]) return false;
        }
    }
    return true;
}

// The shape of a log line's time-stamp prefix: "[Thu Dec 10 03:10:39 2026:417] ".
inline const char* TimeStampShape() { return "[@@@ @@@ ?# ##:##:## ####:###] "; }
