#pragma once

#include "models/SoftwareCatalogEntry.h"

#include <QCoroTask>
#include <QList>

#include <optional>

namespace kavoro {

class APIService;
class ResourceLocator;

// Where the catalog comes from: the account service, else the resource file, else the built-in
// list. Static members only.
class SoftwareCatalogSource {
public:
    SoftwareCatalogSource() = delete;

    // The two built-in entries, built once.
    static const QList<SoftwareCatalogEntry>& defaultCatalog();

    // GET "/software/catalog". No list when the request or its decoding fails (one console
    // line "[Catalog] 服务端加载失败: …") or when the reply carries no entries; never throws.
    static QCoro::Task<std::optional<QList<SoftwareCatalogEntry>>> loadFromServer();
    static QCoro::Task<std::optional<QList<SoftwareCatalogEntry>>> loadFromServer(APIService& api);

    // The resource file "SoftwareCatalog.json" when there is one that reads and decodes, else
    // the built-in list.
    static QList<SoftwareCatalogEntry> resourceOrDefault(const ResourceLocator& resources);
};

} // namespace kavoro
