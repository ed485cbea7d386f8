#pragma once

#include <QDialog>
#include <QImage>

#include <memory>

class QLabel;

namespace kavoro {

class QRCodeImageView;
class TokenViewModel;

// The WeChat Pay sheet: amount, package, the QR code of the payment link and a waiting row
// while the payment is being checked. It only shows the controller's payment fields; the
// purchase tab decides what closing it means.
class WeChatPayQRView : public QDialog {
    Q_OBJECT

public:
    explicit WeChatPayQRView(std::shared_ptr<TokenViewModel> viewModel, QWidget* parent = nullptr);

    // The QR code of the text's UTF-8 bytes at level M, ten pixels per module; a null image
    // when no code results.
    static QImage generateQRCode(const QString& text);

    QString amountText() const;
    QImage qrImage() const;
    bool isWaitingRowShown() const;

private:
    void refresh();

    std::shared_ptr<TokenViewModel> m_viewModel;
    QString m_encodedURL;
    QLabel* m_amount;
    QLabel* m_packageName;
    QWidget* m_codeMissing;
    QRCodeImageView* m_code;
    QWidget* m_waitingRow;
};

} // namespace kavoro
