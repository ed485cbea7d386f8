#pragma once

// Small measures the benchmark programs share: the median of rounds and this process's memory.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <vector>

namespace kavoro::bench {

inline double median(std::vector<double> values) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A "Name:   1234 kB" line of a /proc/self file ("status" for VmRSS, "smaps_rollup" for Pss),
// in megabytes; 0 where it cannot be read.
inline double memoryMegabytes(const char* file, const QByteArray& field) {
    QFile proc(QStringLiteral("/proc/self/") + QString::fromLatin1(file));
    if (!proc.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : proc.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

} // namespace kavoro::bench
