#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace kavoro {

// One labelled cell of the software information grid; a link value that parses as a URL
// opens with the system's default handler.
class InfoRow : public QWidget {
    Q_OBJECT

public:
    InfoRow(const QString& label, const QString& value, bool isLink = false, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    QString value() const { return m_value; }
    bool showsLink() const { return m_showsLink; }
    QLabel* valueLabel() const { return m_valueLabel; }

    static bool isOpenableURL(const QString& value);

private:
    QString m_label;
    QString m_value;
    bool m_showsLink = false;
    QLabel* m_valueLabel;
};

} // namespace kavoro
