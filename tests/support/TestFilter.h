#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace k7 {

// The test filter that runs what `given` selects, less the tests named in `leftOut`. A filter is
// its patterns to run, then "-" and its patterns to leave out. A second "-" would only join two
// patterns into one that matches nothing, so those given to leave out and these share one part.
// An empty filter, which alone would run nothing, runs all the file's tests, as no filter does: a
// variable set empty by mistake must not let a suite pass that ran nothing.
inline std::string filterLeavingOut(std::string_view given,
                                    const std::vector<std::string>& leftOut) {
    std::string filter{given};
    filter += given.find('-') == std::string_view::npos ? '-' : ':';
    for (const std::string& name : leftOut) filter.append(name).append(":");
    return filter;
}

}  // namespace k7
