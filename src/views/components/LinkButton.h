#pragma once

#include <QPushButton>

namespace kavoro {

// A link drawn as blue text that a keyboard reaches (Tab, then Space or Return) and shows its
// focus; what does not fit is elided, the whole text stays in its tooltip and accessible name.
class LinkButton : public QPushButton {
    Q_OBJECT

public:
    explicit LinkButton(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return m_fullText; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateElision();
    QString m_fullText;
};

} // namespace kavoro
