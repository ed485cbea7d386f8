/*
 * Shows one token package as a selectable card. The constructor lays out empty labels and hands
 * over to setPackage, which fills them and can be called again to reuse the card for another
 * package. Checked state and keyboard focus are not shown by the labels but by paintEvent, which
 * draws the background, outline and focus ring beneath them.
 */
#include "views/token/PackageCard.h"

#include "ui/Theme.h"
#include "utilities/DisplayText.h"
#include "viewmodels/PackageCardContent.h"
#include "views/components/Divider.h"
#include "views/components/TextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kavoro {

namespace {

QLabel* cardLabel(QWidget* parent, const QFont& font, const QColor& color, const char* name) {
    auto* l = new TextLabel(QString(), font, color, parent);
    l->setObjectName(QString::fromLatin1(name));
    // Clicks go to the card; the card speaks for its texts.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

} // namespace

PackageCard::PackageCard(const TokenPackage& package, QWidget* parent) : QAbstractButton(parent) {
    // Checkable, yet a click does not toggle it, because nextCheckState is overridden to do
    // nothing. The state changes through setChecked, as setSelected does.
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(12);

    auto* header = new QHBoxLayout;
    m_name = cardLabel(this, Theme::font(Theme::TextStyle::headline), Theme::primaryLabel(), "packageName");
    header->addWidget(m_name);
    header->addStretch(1);
    QFont badgeFont = Theme::font(Theme::TextStyle::caption2);
    badgeFont.setBold(true);
    m_badge = cardLabel(this, badgeFont, Qt::white, "popularBadge");
    m_badge->setText(QStringLiteral("热门"));
    m_badge->setStyleSheet(
        QStringLiteral("color: white; background: %1; border-radius: 8px; padding: 2px 8px;")
            .arg(Theme::css(Theme::orange())));
    header->addWidget(m_badge);
    stack->addLayout(header);

    m_tokens = cardLabel(this, Theme::systemFont(24, QFont::Bold), Theme::blue(), "tokenLine");
    stack->addWidget(m_tokens);

    m_description = cardLabel(this, Theme::font(Theme::TextStyle::caption), Theme::secondaryLabel(),
                              "packageDescription");
    m_description->setWordWrap(true);
    // Held to two lines from the top, so a longer text loses its end, not its start.
    m_description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    stack->addWidget(m_description);

    stack->addWidget(new Divider(Qt::Horizontal, this, 1));

    auto* priceRow = new QHBoxLayout;
    QFont priceFont = Theme::font(Theme::TextStyle::title2);
    priceFont.setBold(true);
    m_price = cardLabel(this, priceFont, Theme::primaryLabel(), "priceText");
    priceRow->addWidget(m_price);
    priceRow->addStretch(1);
    m_perThousand =
        cardLabel(this, Theme::font(Theme::TextStyle::caption), Theme::secondaryLabel(), "pricePerThousand");
    priceRow->addWidget(m_perThousand);
    stack->addLayout(priceRow);

    QFont discountFont = Theme::font(Theme::TextStyle::caption);
    discountFont.setBold(true);
    m_discount = cardLabel(this, discountFont, Theme::green(), "discountLine");
    stack->addWidget(m_discount);

    // Runs last because it writes to each label created above.
    setPackage(package);
}

void PackageCard::setPackage(const TokenPackage& package) {
    m_package = package;
    // The object name follows the package id, so it changes when the card is given another
    // package.
    setObjectName(QStringLiteral("packageCard_") + package.id);
    m_name->setText(DisplayText::line(package.name));
    m_badge->setVisible(package.isPopular);
    m_tokens->setText(PackageCardContent::tokenLine(package));
    // At most two lines: the rest is cut.
    const QFontMetrics metrics(m_description->font());
    // A line spacing of 15 gives a limit of 30 pixels. It is measured with the label's own font,
    // so it follows a change of that font.
    m_description->setMaximumHeight(metrics.lineSpacing() * 2);
    m_description->setText(DisplayText::paragraph(package.packageDescription));
    m_price->setText(PackageCardContent::priceText(package.price));
    m_perThousand->setText(PackageCardContent::pricePerThousandText(package));
    const auto discount = PackageCardContent::discountText(package);
    m_discount->setText(discount.value_or(QString()));
    // Without a discount the line is hidden, not just emptied, so the layout keeps no row for it.
    m_discount->setVisible(discount.has_value());
    // This text is never drawn, as paintEvent replaces the button's painting; the visible name is
    // the label's.
    setText(DisplayText::line(package.name));
    setAccessibleName(PackageCardContent::accessibleText(package));
    // New texts can change the size hint, so the surrounding layout is told to ask again.
    updateGeometry();
}

void PackageCard::setSelected(bool selected) {
    setChecked(selected);
    update();
}

// Both hints come from the layout the constructor installs, so the card takes its size from its
// labels and margins.
QSize PackageCard::sizeHint() const {
    return layout()->sizeHint();
}

QSize PackageCard::minimumSizeHint() const {
    return layout()->minimumSize();
}

void PackageCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline pen is 2 wide and centred on the path, so it reaches 1 pixel outwards. On a card
    // of 200 by 120 the box runs from (1, 1) to (199, 119) and the stroke just stays inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    QColor fill = Theme::controlBackground();
    if (isChecked()) {
        fill = Theme::blue();
        fill.setAlphaF(0.1);
    }
    // The fill goes first so that it does not cover the inner half of the outline.
    painter.fillPath(path, fill);
    if (isChecked()) {
        painter.setPen(QPen(Theme::blue(), 2));
        painter.drawPath(path);
    }
    if (hasFocus()) {
        // Keyboard focus shows as a dashed ring inside the outline.
        QPen ring(Theme::accent(), 1.5, Qt::DashLine);
        painter.setPen(ring);
        // Three more pixels inwards puts the ring 4 from the card's edge, clear of the outline,
        // which ends at 2. No brush is set, so the ring leaves the fill visible.
        painter.drawRoundedRect(box.adjusted(3, 3, -3, -3), 10, 10);
    }
}

} // namespace kavoro
