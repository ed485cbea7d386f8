/*
 * Shows three token figures as white labels over a painted tile. The constructor creates the
 * labels and setBalance fills them, both at the start and on each later update. The text getters
 * return what the labels show, so they give formatted text and not the numbers behind it.
 */
#include "views/token/TokenBalanceCard.h"

#include "models/TokenCountFormat.h"
#include "ui/Theme.h"
#include "views/components/TextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kavoro {

namespace {

// The opacity runs from 0, invisible, to 1, solid.
QColor white(qreal opacity) {
    QColor c(Qt::white);
    c.setAlphaF(opacity);
    return c;
}

} // namespace

TokenBalanceCard::TokenBalanceCard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("balanceCard"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(24);

    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    QFont subheadline = Theme::font(Theme::TextStyle::callout);
    left->addWidget(new TextLabel(QStringLiteral("Token 余额"), subheadline, white(0.8), this));
    QFont big = Theme::systemFont(36, QFont::Bold);
    m_balance = new TextLabel(QStringLiteral("0"), big, Qt::white, this);
    m_balance->setObjectName(QStringLiteral("balanceFigure"));
    left->addWidget(m_balance);
    row->addLayout(left);
    row->addStretch(1);

    auto* right = new QVBoxLayout;
    right->setSpacing(12);
    QFont figure = Theme::font(Theme::TextStyle::title3);
    figure.setBold(true);
    // Adds a caption with its figure below. The value parameter is a reference to a pointer, so
    // the call stores the new label straight into the member passed to it. The lambda captures
    // locals by reference and must not outlive the constructor.
    const auto block = [&](const QString& caption, QLabel*& value, const char* name) {
        auto* b = new QVBoxLayout;
        b->setSpacing(2);
        auto* c = new TextLabel(caption, Theme::font(Theme::TextStyle::caption), white(0.7), this);
        c->setAlignment(Qt::AlignRight);
        b->addWidget(c);
        value = new TextLabel(QStringLiteral("0"), figure, Qt::white, this);
        value->setObjectName(QString::fromLatin1(name));
        value->setAlignment(Qt::AlignRight);
        b->addWidget(value);
        right->addLayout(b);
    };
    block(QStringLiteral("今日消耗"), m_usedToday, "usedTodayFigure");
    block(QStringLiteral("本月累计"), m_usedThisMonth, "usedThisMonthFigure");
    row->addLayout(right);
    // Replaces the placeholder zeros with formatted ones and sets the accessible names from the
    // start.
    setBalance(nullptr);
}

// A null balance is allowed and counts as zero for each figure.
void TokenBalanceCard::setBalance(const TokenBalancePtr& balance) {
    m_balance->setText(formatTokenCount(balance ? balance->totalBalance : 0));
    m_usedToday->setText(formatTokenCount(balance ? balance->usedToday : 0));
    m_usedThisMonth->setText(formatTokenCount(balance ? balance->usedThisMonth : 0));
    // Each figure is read with its caption.
    m_balance->setAccessibleName(QStringLiteral("Token 余额 ") + m_balance->text());
    // The names read the labels back, so they have to be set after the texts or they would
    // announce the previous figures.
    m_usedToday->setAccessibleName(QStringLiteral("今日消耗 ") + m_usedToday->text());
    m_usedThisMonth->setAccessibleName(QStringLiteral("本月累计 ") + m_usedThisMonth->text());
}

QString TokenBalanceCard::balanceText() const {
    return m_balance->text();
}
QString TokenBalanceCard::usedTodayText() const {
    return m_usedToday->text();
}
QString TokenBalanceCard::usedThisMonthText() const {
    return m_usedThisMonth->text();
}

void TokenBalanceCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Child widgets paint after their parent, so the tile ends up behind the labels.
    Theme::paintBrandTile(painter, QRectF(rect()), 16);
}

} // namespace kavoro
