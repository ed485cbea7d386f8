#pragma once

#include "viewmodels/TokenProxyContent.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace kavoro {

// The API access tab: the model gateway's base URL and the account's API key, each with a
// copy button, and a sample of the models served. The key is read from the keychain each
// time it is shown or copied; only its first 20 characters are ever on screen.
class TokenProxyView : public QWidget {
    Q_OBJECT

public:
    explicit TokenProxyView(QWidget* parent = nullptr);
    TokenProxyView(TokenProxyContent content, QString apiEndpoint, QWidget* parent = nullptr);

    bool isCopied() const { return m_copied; }
    QString displayedKey() const;
    QString apiEndpoint() const { return m_apiEndpoint; }

    void copyEndpoint();
    void copyKey();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshKey();
    void setCopied(bool copied);

    const TokenProxyContent m_content;
    const QString m_apiEndpoint;
    bool m_copied = false;
    QLabel* m_key;
    QToolButton* m_copyEndpoint;
    QToolButton* m_copyKey;
};

} // namespace kavoro
