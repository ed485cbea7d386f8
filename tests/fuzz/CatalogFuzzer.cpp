// The catalog as the resource file and the account service give it: a bare list, and the
// envelope around it. A decoded entry encodes and decodes back to itself.
#include "FuzzSupport.h"

#include "models/SoftwareCatalog.h"
#include "models/SoftwareCatalogEntry.h"
#include "services/APIResponse.h"
#include "utilities/Json.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace kavoro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    QList<SoftwareCatalogEntry> entries;
    try {
        entries = SoftwareCatalog::decodeList(input);
    } catch (const json::DecodeError&) {
    }
    try {
        const auto envelope = json::decode<APIResponse<QList<SoftwareCatalogEntry>>>(json::parse(input));
        if (envelope.data)
            entries += *envelope.data;
    } catch (const json::DecodeError&) {
    }
    QJsonArray encoded;
    for (const SoftwareCatalogEntry& entry : entries) {
        const QJsonObject json = entry.toJson();
        fuzz::require(SoftwareCatalogEntry::fromJson(json) == entry, "an entry reads back as itself");
        encoded.append(json);
    }
    if (!entries.isEmpty())
        fuzz::require(SoftwareCatalog::decodeList(QJsonDocument(encoded).toJson()) == entries,
                      "a list reads back as itself");
    return 0;
}
