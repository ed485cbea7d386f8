#pragma once

#include <QByteArray>
#include <QVector>

#include <optional>

namespace kavoro {

// The modules of a QR code (ISO/IEC 18004) of some bytes at error-correction level M, with a
// quiet zone of `margin` light modules around the symbol.
class QRCodeMatrix {
public:
    static std::optional<QRCodeMatrix> encode(const QByteArray& bytes, int margin = 2);

    // Modules per side, quiet zone included.
    int size() const { return m_size; }
    bool isDark(int x, int y) const { return m_modules[y * m_size + x]; }

private:
    int m_size = 0;
    QVector<bool> m_modules;
};

} // namespace kavoro
