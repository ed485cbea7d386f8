#pragma once

#include <QWidget>

class QLabel;

namespace kavoro {

class SymbolLabel;

// Centred empty state: a symbol, a title and an optional description under it. Fills the
// space it is given.
class EmptyPlaceholder : public QWidget {
    Q_OBJECT

public:
    EmptyPlaceholder(const QString& title, const QString& systemImage, const QString& description,
                     QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString systemImage() const { return m_systemImage; }
    QString description() const { return m_description; }
    void setDescription(const QString& description);

private:
    const QString m_title;
    const QString m_systemImage;
    QString m_description;
    QLabel* m_descriptionLabel;
};

} // namespace kavoro
