#include "testbed/run/Account.h"

#include <io.h>

#include <algorithm>
#include <cstdio>

namespace k7::testbed {
namespace {

constexpr int kBarWidth = 24;

}  // namespace

Account::Account()
    : start_{std::chrono::steady_clock::now()}, isTerminal_{_isatty(_fileno(stdout)) != 0} {}

double Account::seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Account::step(const std::string& title, const std::function<std::string()>& action) {
    try {
        const std::string seen = action();
        finish();
        ++steps_;
        print(title, seen);
    } catch (...) {
        finish();
        print(title, "FAILED");
        throw;
    }
}

void Account::progress(const std::string& title, size_t done, size_t total) {
    using Count = unsigned long long;
    done = std::min(done, total);
    const size_t part = total == 0 ? 0 : done * kBarWidth / total;
    char line[160];
    std::snprintf(line, sizeof line, "%5.1f s  %-18s [%s%s] %3llu%%  %llu of %llu KiB", seconds(),
                  title.c_str(), std::string(part, '#').c_str(),
                  std::string(kBarWidth - part, '.').c_str(),
                  static_cast<Count>(total == 0 ? 0 : done * 100 / total),
                  static_cast<Count>(done >> 10), static_cast<Count>(total >> 10));
    if (pending_ == line) return;
    pending_ = line;
    // Elsewhere only the last state is printed, by finish.
    if (isTerminal_) {
        std::printf("\r%s", line);
        std::fflush(stdout);
    }
}

void Account::finish() {
    if (pending_.empty()) return;
    std::printf(isTerminal_ ? "\r%s\n" : "%s\n", pending_.c_str());
    std::fflush(stdout);
    pending_.clear();
}

void Account::print(const std::string& title, const std::string& text) {
    std::printf("%5.1f s  %-18s %s\n", seconds(), title.c_str(), text.c_str());
    std::fflush(stdout);
}

}  // namespace k7::testbed
