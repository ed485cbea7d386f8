#pragma once

#include "models/SoftwareCatalogEntry.h"

#include <QByteArray>
#include <QList>

namespace kavoro {

// Decoding of the catalog as a whole. Static members only.
class SoftwareCatalog {
public:
    SoftwareCatalog() = delete;

    // A bare JSON array of entries, as in the catalog resource file. Throws json::DecodeError.
    static QList<SoftwareCatalogEntry> decodeList(const QByteArray& bytes);
};

} // namespace kavoro
