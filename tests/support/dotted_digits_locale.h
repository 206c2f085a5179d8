#pragma once
// For its lifetime, makes the process's global C++ locale one that writes
// 2,5 and groups thousands with dots (1.234.567), as a browser running in a
// German locale may set it. Built from a numpunct facet, so it needs no
// installed locale.
#include <locale>
#include <sstream>
#include <string>

namespace testsupport {

class DottedDigitsLocale {
public:
    DottedDigitsLocale() : saved(std::locale::global(std::locale(std::locale::classic(), new Punct))) {}
    ~DottedDigitsLocale() { std::locale::global(saved); }
    DottedDigitsLocale(const DottedDigitsLocale&) = delete;
    DottedDigitsLocale& operator=(const DottedDigitsLocale&) = delete;

    // How a stream of the global locale writes 2.5 and 1234567: "2,5 1.234.567"
    // while the guard is in force.
    static std::string probe() {
        std::ostringstream out;
        out << 2.5 << ' ' << 1234567;
        return out.str();
    }

private:
    struct Punct : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };

    std::locale saved;
};

}  // namespace testsupport
