// The account service's envelope with each payload type the client reads.
#include "FuzzSupport.h"

#include "models/SoftwareCatalogEntry.h"
#include "services/APIResponse.h"
#include "utilities/Json.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace kavoro;

namespace {

// The result is dropped and a DecodeError counts as a normal outcome, so only a crash or another
// exception stops the run.
template <typename T> void decodeAs(const QJsonValue& value) {
    (void)fuzz::decoded<APIResponse<T>>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<QJsonValue> document = fuzz::document(data, size);
    if (!document)
        return 0;
    const QJsonValue& value = *document;
    // The same document goes through each type: a payload of 3000000000, for example, is beyond
    // int but fits qint64 and double.
    decodeAs<QJsonValue>(value);
    decodeAs<QJsonObject>(value);
    decodeAs<QJsonArray>(value);
    decodeAs<QString>(value);
    decodeAs<bool>(value);
    decodeAs<int>(value);
    decodeAs<qint64>(value);
    decodeAs<double>(value);
    decodeAs<QList<QString>>(value);
    decodeAs<QList<SoftwareCatalogEntry>>(value);
    return 0;
}
