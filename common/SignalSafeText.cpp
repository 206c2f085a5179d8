/*
 * Builds text in a caller-supplied fixed buffer, cutting off what does not fit and keeping a
 * terminating zero. Every append ends in add(text, length), which copies only into the remaining
 * room; the number and date formats first build their digits in small local arrays and then append
 * them one character at a time. civilTime turns a Unix time plus a UTC offset into calendar fields
 * by integer arithmetic alone, and localUtcOffset supplies that offset beforehand.
 */
#include "common/SignalSafeText.h"

#include <cstring>

namespace qmkhelpers {

namespace {

const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct CivilTime {
    long long year;
    int month;  // 0-11
    int day;    // 1-31
    int weekday;  // 0 = Sunday
    int hour, minute, second;
};

// Days since 1970-01-01 to a proleptic Gregorian date (the well-known
// era-based conversion), then the time of day.
CivilTime civilTime(time_t seconds, long utcOffset) {
    long long local = static_cast<long long>(seconds) + utcOffset;
    long long days = local / 86400;
    long long rest = local % 86400;
    // Division truncates toward zero, so a local time before the epoch needs this floor step: -1
    // gives days 0 and rest -1, corrected to days -1 and rest 86399, which is 23:59:59 the day
    // before.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    CivilTime t;
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    // days % 7 lies in -6..6, so adding 11 keeps it positive: day 0 gives 4 (Thursday) and day -1
    // gives 3 (Wednesday).
    t.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday

    // Day 0 traces to era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306 and mp 10, which gives
    // 1 January 1970.
    const long long z = days + 719468;
    // Subtracting 146096 first makes the division round down for negative z.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long dayOfEra = z - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long mp = (5 * dayOfYear + 2) / 153;
    t.day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const long long month = mp < 10 ? mp + 3 : mp - 9;  // 1-12
    t.month = static_cast<int>(month - 1);
    t.year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return t;
}

}  // namespace

SignalSafeText::SignalSafeText(char* buffer, size_t capacity)
    : buffer_(buffer), capacity_(capacity), length_(0) {
    if (capacity_) buffer_[0] = '\0';
}

void SignalSafeText::clear() {
    length_ = 0;
    if (capacity_) buffer_[0] = '\0';
}

SignalSafeText& SignalSafeText::add(const char* text, size_t length) {
    if (!capacity_ || !text) return *this;
    // length_ never exceeds capacity_ - 1, so this cannot underflow: with capacity 8 and length 5,
    // room is 2, and adding "abcd" copies "ab".
    const size_t room = capacity_ - 1 - length_;
    const size_t count = length < room ? length : room;
    std::memcpy(buffer_ + length_, text, count);
    length_ += count;
    buffer_[length_] = '\0';
    return *this;
}

SignalSafeText& SignalSafeText::add(const char* text) { return text ? add(text, std::strlen(text)) : *this; }

SignalSafeText& SignalSafeText::addChar(char c) { return add(&c, 1); }

SignalSafeText& SignalSafeText::addPadded(long long value, int width, char pad) {
    char digits[24];
    int count = 0;
    const bool negative = value < 0;
    // Work in negative numbers so that the lowest value has a magnitude.
    long long rest = negative ? value : -value;
    do {
        // A remainder of a non-positive number lies in -9..0, so '0' minus it is the digit: -42
        // yields '2' and then '4'.
        digits[count++] = static_cast<char>('0' - rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (negative) addChar('-');
    // The width counts digits only, not the sign: addPadded(-5, 3, '0') gives "-005".
    for (int i = count; i < width; ++i) addChar(pad);
    while (count > 0) addChar(digits[--count]);
    return *this;
}

SignalSafeText& SignalSafeText::addDecimal(long long value) { return addPadded(value, 0, ' '); }

SignalSafeText& SignalSafeText::addHex(unsigned long long value) {
    char digits[16];
    int count = 0;
    do {
        digits[count++] = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    } while (value != 0);
    while (count > 0) addChar(digits[--count]);
    return *this;
}

SignalSafeText& SignalSafeText::addSyslogDate(time_t seconds, long utcOffset) {
    const CivilTime t = civilTime(seconds, utcOffset);
    add(kMonths[t.month]).addChar(' ').addPadded(t.day, 2, ' ').addChar(' ');
    return addPadded(t.hour, 2, '0').addChar(':').addPadded(t.minute, 2, '0').addChar(':').addPadded(t.second, 2, '0');
}

SignalSafeText& SignalSafeText::addCtimeDate(time_t seconds, long utcOffset) {
    const CivilTime t = civilTime(seconds, utcOffset);
    add(kDays[t.weekday]).addChar(' ').add(kMonths[t.month]).addChar(' ').addPadded(t.day, 2, ' ').addChar(' ');
    addPadded(t.hour, 2, '0').addChar(':').addPadded(t.minute, 2, '0').addChar(':').addPadded(t.second, 2, '0');
    return addChar(' ').addDecimal(t.year);
}

long localUtcOffset(time_t when) {
    struct tm parts;
    // When localtime_r fails, the offset is 0 and dates come out in UTC.
    if (!localtime_r(&when, &parts)) return 0;
    return parts.tm_gmtoff;
}

}  // namespace qmkhelpers
