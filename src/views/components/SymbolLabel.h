#pragma once

#include <QColor>
#include <QWidget>

namespace kavoro {

// A system symbol drawn as a glyph in the given size and colour. It is decoration: a screen
// reader gets nothing of it (no name, no text), as the words beside it say what it shows.
class SymbolLabel : public QWidget {
    Q_OBJECT

public:
    SymbolLabel(const QString& symbolName, qreal points, const QColor& color, QWidget* parent = nullptr);

    QString symbolName() const { return m_symbolName; }
    void setSymbolName(const QString& symbolName);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    // The glyph drawn.
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbolName;
    QColor m_color;
};

} // namespace kavoro
