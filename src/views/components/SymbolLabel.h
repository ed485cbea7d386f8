#pragma once

#include <QColor>
#include <QLabel>

namespace kavoro {

// A system symbol drawn as a glyph in the given size and colour.
class SymbolLabel : public QLabel {
    Q_OBJECT

public:
    SymbolLabel(const QString& symbolName, qreal points, const QColor& color, QWidget* parent = nullptr);

    QString symbolName() const { return m_symbolName; }
    void setSymbolName(const QString& symbolName);
    void setColor(const QColor& color);

private:
    QString m_symbolName;
};

} // namespace kavoro
