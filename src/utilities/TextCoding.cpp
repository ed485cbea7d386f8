/*
 * Decodes the whole array in one call: Stateless makes a sequence cut off at its end an error, and
 * ConvertInitialBom keeps a leading byte order mark as U+FEFF.
 */
#include "utilities/TextCoding.h"

#include <QStringDecoder>

namespace kavoro {

std::optional<QString> decodeUtf8Strict(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace kavoro
