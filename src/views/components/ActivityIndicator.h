/*
 * Declares a fixed-size spinner widget that animates itself through its show, hide and timer
 * events, so its owner only has to show or hide it.
 */
#pragma once

#include <QColor>
#include <QWidget>

namespace kavoro {

// An indeterminate circular progress indicator; it turns while visible.
class ActivityIndicator : public QWidget {
    Q_OBJECT

public:
    ActivityIndicator(int diameter, const QColor& color, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int m_diameter;
    QColor m_color;
    // Stays within 0 to 11 and survives hiding, so the animation resumes where it stopped.
    int m_step = 0;
    // Id of the running timer; 0 means none.
    int m_timer = 0;
};

} // namespace kavoro
