#pragma once

#include <QColor>
#include <QWidget>

namespace kavoro {

// One figure card of the dashboard: symbol, value and title on a tinted rounded panel.
class StatusCardView : public QWidget {
    Q_OBJECT

public:
    StatusCardView(const QString& title, const QString& value, const QString& icon, const QColor& color,
                   QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString value() const { return m_value; }
    QString icon() const { return m_icon; }
    QColor color() const { return m_color; }
    void setValue(const QString& value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_value;
    QString m_icon;
    QColor m_color;
};

} // namespace kavoro
