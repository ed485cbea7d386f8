/*
 * Turns bytes into a square grid of dark and light modules through libqrencode, stored row by row
 * with the margin already included.
 */
#include "utilities/QRCodeMatrix.h"

#include <qrencode.h>

#include <memory>

namespace kavoro {

std::optional<QRCodeMatrix> QRCodeMatrix::encode(const QByteArray& bytes, int margin) {
    if (bytes.isEmpty() || margin < 0)
        return std::nullopt;
    // 8-bit mode with the smallest version that holds the bytes.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return std::nullopt;
    QRCodeMatrix matrix;
    const int width = code->width;
    // The margin counts on both sides: a 21-module symbol with margin 2 gives 25 per side.
    matrix.m_size = width + 2 * margin;
    matrix.m_modules.fill(false, matrix.m_size * matrix.m_size);
    // Only the lowest bit of libqrencode's module byte means dark.
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x)
            matrix.m_modules[(y + margin) * matrix.m_size + x + margin] = code->data[y * width + x] & 1;
    return matrix;
}

} // namespace kavoro
