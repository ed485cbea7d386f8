#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace kavoro {

class LinkButton;

// One labelled cell of the software information grid; a link value that parses as a URL
// opens with the system's default handler. A cell changes in place, so keyboard focus on its
// link survives a redraw of the page.
class InfoRow : public QWidget {
    Q_OBJECT

public:
    InfoRow(const QString& label, const QString& value, bool isLink = false, QWidget* parent = nullptr);

    void setCell(const QString& label, const QString& value, bool isLink);

    QString label() const { return m_label; }
    QString value() const { return m_value; }
    bool showsLink() const { return m_showsLink; }

    static bool isOpenableURL(const QString& value);

private:
    QString m_label;
    QString m_value;
    bool m_showsLink = false;
    QLabel* m_caption;
    QLabel* m_valueLabel;
    LinkButton* m_link;
};

} // namespace kavoro
