#pragma once

#include <QLabel>

namespace kavoro {

// Plain text wrapped at the width it gets and cut after `maxLines` lines, the last shown line
// ending in "…" when text was left out. The label's text stays whole: its tooltip and what a
// screen reader reads. The lines stand at the top unless the vertical alignment says otherwise.
class ElidingLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidingLabel(int maxLines, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    // The lines as drawn at the current width.
    QStringList shownLines() const { return layoutLines(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList layoutLines(int width) const;

    int m_maxLines;
};

} // namespace kavoro
