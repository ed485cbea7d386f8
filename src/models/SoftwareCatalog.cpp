/*
 * Parses the bytes and decodes them as a list of entries, letting decoding errors reach the
 * caller.
 */
#include "models/SoftwareCatalog.h"

#include "utilities/Json.h"

namespace kavoro {

QList<SoftwareCatalogEntry> SoftwareCatalog::decodeList(const QByteArray& bytes) {
    return json::decode<QList<SoftwareCatalogEntry>>(json::parse(bytes));
}

} // namespace kavoro
