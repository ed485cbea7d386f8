#pragma once

#include "models/TokenPackage.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QGridLayout;
class QMessageBox;
class QPushButton;

namespace kavoro {

class ActivityIndicator;
class PackageCard;
class TokenBanner;
class TokenViewModel;
class WeChatPayQRView;

// The purchase tab: the package grid, the confirm button for the selected package, the
// confirmation alert, the payment sheet while the controller asks for it, and the outcome
// banners. Closing the sheet, for whatever reason, stops the payment check once; a confirmed
// payment clears the selection, so a second purchase takes a new choice.
class TokenPurchaseView : public QWidget {
    Q_OBJECT

public:
    explicit TokenPurchaseView(std::shared_ptr<TokenViewModel> viewModel, QWidget* parent = nullptr);
    ~TokenPurchaseView() override;

    std::optional<TokenPackage> selectedPackage() const { return m_selectedPackage; }
    QList<PackageCard*> cards() const { return m_cards; }
    QMessageBox* confirmAlert() const;
    WeChatPayQRView* paymentSheet() const;

private:
    void select(const TokenPackage& package);
    void clearSelection();
    void refreshCards();
    void refreshConfirmRow();
    void refreshBanners();
    void showConfirmAlert();
    void syncPaymentSheet();
    void giveFocusBackToConfirm();

    std::shared_ptr<TokenViewModel> m_viewModel;
    std::optional<TokenPackage> m_selectedPackage;
    QGridLayout* m_grid;
    QList<PackageCard*> m_cards;
    QWidget* m_confirmRow;
    QPushButton* m_confirmButton;
    ActivityIndicator* m_confirmSpinner;
    TokenBanner* m_successBanner;
    TokenBanner* m_errorBanner;
    QPointer<QMessageBox> m_alert;
    QPointer<WeChatPayQRView> m_sheet;
    // Where the focus went when the purchase disabled the focused confirm button; while it is
    // still there, the focus goes back to the button afterwards.
    QPointer<QWidget> m_focusTakenTo;
    bool m_confirmLostFocus = false;
};

} // namespace kavoro
