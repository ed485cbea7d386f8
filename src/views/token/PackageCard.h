#pragma once

#include "models/TokenPackage.h"

#include <QAbstractButton>

class QLabel;

namespace kavoro {

// One package of the purchase grid: a card-shaped button that is checked while selected.
// A screen reader reads the whole package as the button's name.
class PackageCard : public QAbstractButton {
    Q_OBJECT

public:
    explicit PackageCard(const TokenPackage& package, QWidget* parent = nullptr);

    TokenPackage package() const { return m_package; }
    // Updates the texts in place.
    void setPackage(const TokenPackage& package);
    void setSelected(bool selected);
    bool isSelected() const { return isChecked(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The click's effect belongs to the tab; the card only shows the selection it is given.
    void nextCheckState() override {}

private:
    TokenPackage m_package;
    QLabel* m_name;
    QLabel* m_badge;
    QLabel* m_tokens;
    QLabel* m_description;
    QLabel* m_price;
    QLabel* m_perThousand;
    QLabel* m_discount;
};

} // namespace kavoro
