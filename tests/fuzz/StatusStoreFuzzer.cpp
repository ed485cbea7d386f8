// The stored status records, as another version or a damaged file may have left them. Whatever
// reads back saves and reads back the same.
#include "FuzzSupport.h"

#include "services/SoftwareStore.h"
#include "services/StoredKeys.h"

#include <QSettings>
#include <QTemporaryDir>

using namespace kavoro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::application();
    static QTemporaryDir dir;
    static QSettings settings(dir.filePath(QStringLiteral("defaults.conf")), QSettings::IniFormat);
    settings.setValue(keys::Defaults::softwareStatus, fuzz::bytes(data, size));
    SoftwareStore store(&settings);
    const auto records = store.loadAll();
    for (auto it = records.begin(); it != records.end(); ++it) {
        const SoftwareStore::StatusRecord& record = it.value();
        const auto again = SoftwareStore::StatusRecord::fromJson(record.toJson());
        fuzz::require(again.status == record.status && again.version == record.version &&
                          again.tokenConsumedToday == record.tokenConsumedToday &&
                          again.installedAt.has_value() == record.installedAt.has_value() &&
                          again.lastUsedAt.has_value() == record.lastUsedAt.has_value(),
                      "a record reads back as itself");
    }
    return 0;
}
