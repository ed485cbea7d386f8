#pragma once

// Figures the benchmarks report over their repeated runs.
#include <algorithm>
#include <vector>

namespace kavoro::bench {

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace kavoro::bench
