#pragma once

#include "models/SoftwareCatalogEntry.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>

#include <optional>

namespace kavoro {

class APIService;

// The catalog's sources other than the resource file: the built-in list and the account
// service. Static members only.
class SoftwareCatalog {
public:
    SoftwareCatalog() = delete;

    // The two built-in entries, built once.
    static const QList<SoftwareCatalogEntry>& defaultCatalog();

    // GET "/software/catalog". No list when the request or its decoding fails (one console
    // line "[Catalog] 服务端加载失败: …") or when the reply carries no entries; never throws.
    static QCoro::Task<std::optional<QList<SoftwareCatalogEntry>>> loadFromServer();
    static QCoro::Task<std::optional<QList<SoftwareCatalogEntry>>> loadFromServer(APIService& api);

    // A bare JSON array of entries, as in the catalog resource file. Throws json::DecodeError.
    static QList<SoftwareCatalogEntry> decodeList(const QByteArray& bytes);
};

} // namespace kavoro
