/*
 * Keeps the raw text, label, colour and symbol of each program status in one table. The accessors
 * fetch the row of a status and return one column, while parsing and JSON decoding search the raw
 * column. A new status therefore needs one enum case and one row.
 */
#include "models/SoftwareStatus.h"

#include <iterator>

namespace kavoro {

namespace {

struct StatusRow {
    SoftwareStatus status;
    // Read as Latin-1, as is the symbol, so both must stay plain ASCII; the label is read as UTF-8
    // and may hold Chinese.
    const char* raw;
    const char* text;
    NamedColor color;
    const char* symbol;
};

// Installed and stopped share colour and symbol, as do the three states of work in progress, so
// only the label tells them apart.
const StatusRow rows[] = {
    {SoftwareStatus::notInstalled, "not_installed", "未安装", NamedColor::gray, "circle.dashed"},
    {SoftwareStatus::installed, "installed", "已安装", NamedColor::orange, "circle.circle"},
    {SoftwareStatus::running, "running", "运行中", NamedColor::green, "circle.fill"},
    {SoftwareStatus::stopped, "stopped", "已停止", NamedColor::orange, "circle.circle"},
    {SoftwareStatus::installing, "installing", "安装中", NamedColor::blue, "arrow.triangle.2.circlepath"},
    {SoftwareStatus::uninstalling, "uninstalling", "卸载中", NamedColor::blue, "arrow.triangle.2.circlepath"},
    {SoftwareStatus::upgrading, "upgrading", "升级中", NamedColor::blue, "arrow.triangle.2.circlepath"},
    {SoftwareStatus::error, "error", "异常", NamedColor::red, "exclamationmark.circle"},
};

const StatusRow& row(SoftwareStatus status) {
    for (const StatusRow& r : rows)
        if (r.status == status)
            return r;
    // A value without a row shows as the last one, so the error row must stay at the end.
    return rows[std::size(rows) - 1];
}

} // namespace

const QList<SoftwareStatus>& allSoftwareStatuses() {
    static const QList<SoftwareStatus> all = [] {
        QList<SoftwareStatus> list;
        for (const StatusRow& r : rows)
            list.append(r.status);
        return list;
    }();
    return all;
}

QString rawValue(SoftwareStatus status) {
    return QString::fromLatin1(row(status).raw);
}

std::optional<SoftwareStatus> softwareStatusFromRawValue(const QString& raw) {
    for (const StatusRow& r : rows)
        if (raw == QLatin1String(r.raw))
            return r.status;
    return std::nullopt;
}

QString displayName(SoftwareStatus status) {
    return QString::fromUtf8(row(status).text);
}
NamedColor color(SoftwareStatus status) {
    return row(status).color;
}
QString symbolName(SoftwareStatus status) {
    return QString::fromLatin1(row(status).symbol);
}

// Text that matches no row exactly, such as "Running" with a capital, throws and does not fall
// back to the error status.
SoftwareStatus json::Codec<SoftwareStatus>::decode(const QJsonValue& value) {
    const QString raw = json::decode<QString>(value);
    if (const auto status = softwareStatusFromRawValue(raw))
        return *status;
    throw DecodeError(QStringLiteral("\"%1\" is not a software status").arg(raw));
}

} // namespace kavoro
