// A German numeric locale for the length of a test, which writes decimals
// with a comma; made for the test when the system has none. The "C" locale
// comes back when it goes.
#pragma once

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vistamo::testing {

class CommaLocale {
public:
    explicit CommaLocale(const std::string& folder) {
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
            const std::string make = "mkdir -p '" + folder + "' && localedef -i de_DE -f UTF-8 '" + folder +
                                     "/de_DE.UTF-8' 2>/dev/null";
            [[maybe_unused]] const int made = std::system(make.c_str());
            setenv("LOCPATH", folder.c_str(), 1);
            if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
                problem_ = "no German locale could be made";
                return;
            }
        }
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        if (std::string(probe) != "1,5")
            problem_ = "the locale writes a decimal point: nothing is tested";
    }
    ~CommaLocale() { std::setlocale(LC_NUMERIC, "C"); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // Empty when decimals are written with a comma; else why not.
    const std::string& problem() const { return problem_; }

private:
    std::string problem_;
};

}  // namespace vistamo::testing
