/*
 * Builds a column of symbol, title and description that stands in the middle of whatever space the
 * widget gets. The constructor creates the three parts once; afterwards only the description can
 * change, through setDescription(), which also decides whether its label shows. The title and the
 * symbol's name are kept only to be read back.
 */
#include "views/components/EmptyPlaceholder.h"

#include "ui/Theme.h"
#include "views/components/SymbolLabel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kavoro {

EmptyPlaceholder::EmptyPlaceholder(const QString& title, const QString& systemImage,
                                   const QString& description, QWidget* parent)
    : QWidget(parent), m_title(title), m_systemImage(systemImage) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* symbol = new SymbolLabel(systemImage, 48, Theme::secondaryLabel(), this);
    symbol->setObjectName(QStringLiteral("emptyPlaceholderSymbol"));

    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("emptyPlaceholderTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    QFont titleFont = Theme::font(Theme::TextStyle::title3);
    titleFont.setBold(true);
    titleLabel->setFont(titleFont);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(Theme::secondaryLabel())));

    m_descriptionLabel = new QLabel(this);
    m_descriptionLabel->setObjectName(QStringLiteral("emptyPlaceholderDescription"));
    m_descriptionLabel->setTextFormat(Qt::PlainText);
    m_descriptionLabel->setFont(Theme::font(Theme::TextStyle::body));
    m_descriptionLabel->setAlignment(Qt::AlignCenter);
    m_descriptionLabel->setWordWrap(true);
    m_descriptionLabel->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(Theme::tertiaryLabel())));

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    // This stretch and the one at the end share the spare height equally, which holds the group in
    // the middle.
    layout->addStretch();
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    layout->addWidget(titleLabel, 0, Qt::AlignHCenter);
    // Added without an alignment, unlike the two above, so the label gets the full width to wrap
    // in and centres its own text.
    layout->addWidget(m_descriptionLabel);
    layout->addStretch();

    // Called last because it needs the label; it also hides the label from the start when there is
    // no description.
    setDescription(description);
}

void EmptyPlaceholder::setDescription(const QString& description) {
    m_description = description;
    m_descriptionLabel->setText(description);
    // A hidden label takes neither height nor spacing in the column, so symbol and title stay
    // centred by themselves.
    m_descriptionLabel->setVisible(!description.isEmpty());
}

} // namespace kavoro
