#pragma once

#include <QByteArray>
#include <QString>

namespace kavoro::test {

// A weekly usage list of `days` days from 2024-06-01, day i with i × 100 tokens.
inline QByteArray weeklyUsageList(int days) {
    QByteArray list = "[";
    for (int i = 1; i <= days; ++i)
        list += QStringLiteral(R"(%1{"date":"2024-06-%2","tokens":%3})")
                    .arg(i > 1 ? "," : "")
                    .arg(i, 2, 10, QLatin1Char('0'))
                    .arg(i * 100)
                    .toUtf8();
    return list + "]";
}

} // namespace kavoro::test
