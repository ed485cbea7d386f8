#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace kavoro {

class SymbolLabel;

// The outcome banner of the purchase tab: a symbol and the message on a tinted rounded box.
class TokenBanner : public QWidget {
    Q_OBJECT

public:
    enum class Kind { success, error };

    explicit TokenBanner(Kind kind, QWidget* parent = nullptr);

    // Shows the message, or hides the banner when there is none.
    void setMessage(const std::optional<QString>& message);
    QString message() const;

private:
    QLabel* m_text;
};

} // namespace kavoro
