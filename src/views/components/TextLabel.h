#pragma once

#include <QLabel>

namespace kavoro {

// Plain text in a font and colour of the theme, over whatever lies behind it: a service's text
// is never read as markup, and no background of a parent's style sheet is painted under it.
class TextLabel : public QLabel {
    Q_OBJECT

public:
    TextLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

    void setColor(const QColor& color);
};

} // namespace kavoro
