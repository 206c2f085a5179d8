#pragma once
// Takes apart a log file line as the log writes it with time stamps and
// thread ids on:
//   [Thu Dec 10 03:10:39 2026:417] [3f2a] INFO(file.cpp:42): text
#include <time.h>

#include <string>
#include <vector>

namespace testsupport {

struct LogLine {
    std::string date;  // as ctime prints it, without the newline
    int millis = 0;
    std::string thread;  // lower-case hexadecimal
    std::string level;
    std::string file;
    int line = 0;
    std::string text;
};

namespace detail {

inline bool AllOf(const std::string& text, const char* allowed) {
    return !text.empty() && text.find_first_not_of(allowed) == std::string::npos;
}

// Cuts `rest` at the first `mark`: what came before goes to `piece`.
inline bool CutAt(std::string* rest, const std::string& mark, std::string* piece) {
    const size_t at = rest->find(mark);
    if (at == std::string::npos) return false;
    *piece = rest->substr(0, at);
    rest->erase(0, at + mark.size());
    return true;
}

// "Thu Dec 10 03:10:39 2026" as ctime prints it (the day padded with a blank).
inline bool IsCtimeDate(const std::string& date) {
    if (date.size() != 24) return false;
    tm parsed = {};
    const char* end = strptime(date.c_str(), "%a %b %d %H:%M:%S %Y", &parsed);
    return end == date.c_str() + date.size() && date[3] == ' ' && date[7] == ' ' &&
           date[10] == ' ' && date[13] == ':' && date[16] == ':' && date[19] == ' ';
}

}  // namespace detail

inline bool ParseLogLine(const std::string& line, LogLine* out) {
    static const char* kDigits = "0123456789";
    if (line.size() < 32 || line[0] != '[' || line[25] != ':' || line.compare(29, 3, "] [") != 0)
        return false;
    out->date = line.substr(1, 24);
    const std::string millis = line.substr(26, 3);
    if (!detail::IsCtimeDate(out->date) || !detail::AllOf(millis, kDigits)) return false;
    out->millis = std::stoi(millis);
    std::string rest = line.substr(32), number;
    if (!detail::CutAt(&rest, "] ", &out->thread) || !detail::AllOf(out->thread, "0123456789abcdef"))
        return false;
    if (!detail::CutAt(&rest, "(", &out->level) || !detail::CutAt(&rest, "): ", &number)) return false;
    if (out->level != "SENSITIVE" && out->level != "VERBOSE" && out->level != "INFO" &&
        out->level != "WARNING" && out->level != "ERROR")
        return false;
    const size_t colon = number.rfind(':');
    if (colon == std::string::npos) return false;
    out->file = number.substr(0, colon);
    number.erase(0, colon + 1);
    if (out->file.empty() || number.size() > 9 || !detail::AllOf(number, kDigits)) return false;
    out->line = std::stoi(number);
    out->text = rest;
    return true;
}

// The file's lines without their newlines; a last line without a newline is
// kept as it is (and will not parse).
inline std::vector<std::string> SplitLines(const std::string& contents) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < contents.size()) {
        const size_t end = contents.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(contents.substr(start));
            break;
        }
        lines.push_back(contents.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace testsupport
