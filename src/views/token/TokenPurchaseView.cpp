/*
 * Runs a purchase from choosing a card to showing the outcome, with the view model holding the
 * purchase state and this widget holding the selection and the keyboard focus. A click on a card
 * selects it and reveals the confirm button, which opens an alert; accepting that starts
 * purchase() on the view model. From there on the view follows signals: the button is disabled
 * while purchasing, the payment sheet opens and closes with showPaymentSheet(), and the banners
 * show the messages. The refresh methods read the current state afresh, so they can run at any
 * time after construction.
 */
#include "views/token/TokenPurchaseView.h"

#include "ui/Theme.h"
#include "utilities/FireAndForget.h"
#include "viewmodels/PackageCardContent.h"
#include "viewmodels/TokenViewModel.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/AlertBox.h"
#include "views/token/PackageCard.h"
#include "views/token/TokenBanner.h"
#include "views/token/WeChatPayQRView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace kavoro {

namespace {
constexpr int gridColumns = 2;
}

TokenPurchaseView::TokenPurchaseView(std::shared_ptr<TokenViewModel> viewModel, QWidget* parent)
    : QWidget(parent), m_viewModel(std::move(viewModel)) {
    setObjectName(QStringLiteral("tokenPurchaseView"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);

    auto* title = new QLabel(QStringLiteral("选择套餐"), this);
    title->setFont(Theme::font(Theme::TextStyle::headline));
    stack->addWidget(title);

    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(16);
    for (int c = 0; c < gridColumns; ++c)
        m_grid->setColumnStretch(c, 1);
    stack->addLayout(m_grid);

    m_confirmRow = new QWidget(this);
    m_confirmRow->setObjectName(QStringLiteral("confirmRow"));
    auto* row = new QHBoxLayout(m_confirmRow);
    row->setContentsMargins(0, 8, 0, 0);
    row->addStretch(1);
    m_confirmButton = new QPushButton(m_confirmRow);
    m_confirmButton->setObjectName(QStringLiteral("confirmButton"));
    m_confirmButton->setMinimumSize(260, 36);
    m_confirmButton->setCursor(Qt::PointingHandCursor);
    // The border has the colour of the background until the button is focused, so focus changes a
    // colour and not the size of the button.
    m_confirmButton->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: 2px solid %1; border-radius: 8px;"
                       " padding: 6px 24px; font-size: 14pt; }"
                       "QPushButton:focus { border-color: %2; }"
                       "QPushButton:pressed { background: %3; }"
                       "QPushButton:disabled { background: %4; border-color: %4; }")
            .arg(Theme::css(Theme::blue()), Theme::css(Theme::blue().darker(170)),
                 Theme::css(Theme::blue().darker(120)), Theme::css(Theme::blue().lighter(150))));
    // The button paints its own text; this layout holds just the spinner and pins it to the left
    // edge, so the title stays where it is when the spinner appears.
    auto* inside = new QHBoxLayout(m_confirmButton);
    inside->setContentsMargins(10, 0, 10, 0);
    m_confirmSpinner = new ActivityIndicator(14, Qt::white, m_confirmButton);
    m_confirmSpinner->setAccessibleName(QStringLiteral("正在创建订单"));
    inside->addWidget(m_confirmSpinner);
    inside->addStretch(1);
    row->addWidget(m_confirmButton);
    row->addStretch(1);
    stack->addWidget(m_confirmRow);

    m_successBanner = new TokenBanner(TokenBanner::Kind::success, this);
    stack->addWidget(m_successBanner);
    m_errorBanner = new TokenBanner(TokenBanner::Kind::error, this);
    stack->addWidget(m_errorBanner);
    stack->addStretch(1);

    connect(m_confirmButton, &QPushButton::clicked, this, &TokenPurchaseView::showConfirmAlert);
    TokenViewModel* vm = m_viewModel.get();
    connect(vm, &TokenViewModel::packagesChanged, this, &TokenPurchaseView::refreshCards);
    connect(vm, &TokenViewModel::isPurchasingChanged, this, &TokenPurchaseView::refreshConfirmRow);
    connect(vm, &TokenViewModel::successMessageChanged, this, &TokenPurchaseView::refreshBanners);
    connect(vm, &TokenViewModel::errorMessageChanged, this, &TokenPurchaseView::refreshBanners);
    connect(vm, &TokenViewModel::showPaymentSheetChanged, this, &TokenPurchaseView::syncPaymentSheet);
    connect(vm, &TokenViewModel::paymentConfirmed, this, &TokenPurchaseView::clearSelection);

    // The signals report changes only, so the state the view model already has is pulled once
    // here. A payment that is still being asked for gets its sheet back this way when the tab is
    // built anew.
    refreshCards();
    refreshConfirmRow();
    refreshBanners();
    syncPaymentSheet();
}

TokenPurchaseView::~TokenPurchaseView() {
    // A sheet that goes with the tab goes like any other dismissal.
    m_viewModel->disconnect(this);
    // Both connections are cut first: otherwise setShowPaymentSheet(false) could come back through
    // syncPaymentSheet(), and the sheet's finished handler could run on a half-destroyed view. Its
    // two calls to the view model are therefore made here directly.
    if (m_sheet) {
        m_sheet->disconnect(this);
        m_viewModel->setShowPaymentSheet(false);
        m_viewModel->stopPolling();
    }
}

QMessageBox* TokenPurchaseView::confirmAlert() const {
    return m_alert;
}

WeChatPayQRView* TokenPurchaseView::paymentSheet() const {
    return m_sheet;
}

void TokenPurchaseView::select(const TokenPackage& package) {
    m_selectedPackage = package;
    for (PackageCard* card : m_cards)
        card->setSelected(card->package().id == package.id);
    refreshConfirmRow();
}

// Runs when a payment is confirmed. The card is looked up before the selection is reset, because
// its id is needed for the search; without a selection there is nothing to do.
void TokenPurchaseView::clearSelection() {
    if (!m_selectedPackage)
        return;
    PackageCard* bought = nullptr;
    for (PackageCard* card : m_cards)
        if (card->package().id == m_selectedPackage->id)
            bought = card;
    // The keyboard stays where the purchase began: on the package, as the button goes.
    const bool focusOnConfirm = m_confirmLostFocus || window()->focusWidget() == m_confirmButton;
    m_confirmLostFocus = false;
    m_selectedPackage.reset();
    for (PackageCard* card : m_cards)
        card->setSelected(false);
    // The focus moves to the card before refreshConfirmRow() hides the row, so that hiding a
    // focused button does not send it elsewhere.
    if (focusOnConfirm && bought)
        bought->setFocus(Qt::OtherFocusReason);
    refreshConfirmRow();
}

// Brings the cards in line with the package list: surplus cards are deleted from the end, existing
// ones get the package now at their position, and missing ones are added. With two columns, index
// 3 goes to row 1, column 1.
void TokenPurchaseView::refreshCards() {
    const QList<TokenPackage> packages = m_viewModel->packages();
    // Cards are reused in place, so keyboard focus stays where it was.
    while (m_cards.size() > packages.size())
        delete m_cards.takeLast();
    for (int i = 0; i < packages.size(); ++i) {
        if (i < m_cards.size()) {
            m_cards[i]->setPackage(packages[i]);
            continue;
        }
        auto* card = new PackageCard(packages[i], this);
        // The package is read from the card at the click, not captured, because a reused card may
        // hold a different one by then.
        connect(card, &PackageCard::clicked, this, [this, card] { select(card->package()); });
        m_grid->addWidget(card, i / gridColumns, i % gridColumns);
        m_cards.append(card);
    }
    for (PackageCard* card : m_cards)
        card->setSelected(m_selectedPackage && card->package().id == m_selectedPackage->id);
    // The cards are made after the confirm button; Tab still reaches it after the last card.
    if (!m_cards.isEmpty())
        QWidget::setTabOrder(m_cards.last(), m_confirmButton);
}

void TokenPurchaseView::refreshConfirmRow() {
    m_confirmRow->setVisible(m_selectedPackage.has_value());
    const bool purchasing = m_viewModel->isPurchasing();
    // Has to be read before the button is disabled, since disabling a focused widget makes Qt move
    // the focus on. The line that fills m_focusTakenTo runs afterwards for the same reason: it
    // records where the focus ended up.
    const bool hadFocus = window()->focusWidget() == m_confirmButton;
    m_confirmButton->setEnabled(!purchasing);
    if (purchasing && hadFocus) {
        m_confirmLostFocus = true;
        m_focusTakenTo = window()->focusWidget();
    }
    m_confirmSpinner->setVisible(purchasing);
    if (m_selectedPackage) {
        m_confirmButton->setText(PackageCardContent::confirmTitle(*m_selectedPackage));
        m_confirmButton->setAccessibleName(m_confirmButton->text());
    }
    if (!purchasing)
        giveFocusBackToConfirm();
}

void TokenPurchaseView::giveFocusBackToConfirm() {
    // Not while the payment sheet stands in front; not when the user has moved on meanwhile.
    if (!m_confirmLostFocus || m_sheet || !m_confirmButton->isEnabled())
        return;
    // The flag is spent even if the focus stays where it is, so a later refresh cannot pull the
    // focus back from a user who has moved on.
    m_confirmLostFocus = false;
    if (window()->focusWidget() == m_focusTakenTo || !window()->focusWidget())
        m_confirmButton->setFocus(Qt::OtherFocusReason);
}

void TokenPurchaseView::refreshBanners() {
    // Taken before the messages change, so that scrolling happens only when a banner appears where
    // none was shown. It asks isHidden() because isVisible() would also be false for a banner
    // whose page is not on screen.
    const bool wasShown = !m_successBanner->isHidden() || !m_errorBanner->isHidden();
    m_successBanner->setMessage(m_viewModel->successMessage());
    m_errorBanner->setMessage(m_viewModel->errorMessage());
    if (wasShown || (m_successBanner->isHidden() && m_errorBanner->isHidden()))
        return;
    // The outcome lies under the grid: bring it into view once the layout has placed it.
    QTimer::singleShot(0, this, [this] {
        // Scrolls the nearest enclosing scroll area and stops there; if both banners are shown,
        // the success banner is the one brought into view.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
                scroll->ensureWidgetVisible(m_successBanner->isHidden() ? m_errorBanner : m_successBanner);
                return;
            }
    });
}

void TokenPurchaseView::showConfirmAlert() {
    if (!m_selectedPackage || m_alert)
        return;
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("confirmPurchaseAlert"));
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(QStringLiteral("确认购买"));
    box->setText(QStringLiteral("确认购买"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(PackageCardContent::alertMessage(*m_selectedPackage));
    AlertBox::keepLinesWhole(box);
    QPushButton* cancel = box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* pay = box->addButton(QStringLiteral("微信支付"), QMessageBox::AcceptRole);
    pay->setObjectName(QStringLiteral("payButton"));
    AlertBox::makeCancelDefault(box);
    // open() returns at once, so the answer arrives here. The selection is checked again because a
    // confirmed payment may have cleared it meanwhile, and an empty optional must not be
    // dereferenced.
    connect(box, &QMessageBox::finished, this, [this, box, pay] {
        const bool confirmed = box->clickedButton() == pay;
        box->deleteLater();
        m_alert = nullptr;
        if (confirmed && m_selectedPackage)
            fireAndForget(m_viewModel->purchase(*m_selectedPackage));
    });
    m_alert = box;
    box->open();
}

void TokenPurchaseView::syncPaymentSheet() {
    const bool wanted = m_viewModel->showPaymentSheet();
    if (wanted && !m_sheet) {
        auto* sheet = new WeChatPayQRView(m_viewModel, this);
        // Handles a closing by the user and one by the view model alike. m_sheet is cleared first:
        // syncPaymentSheet() then finds no sheet to reject if the flag change signals back, and
        // giveFocusBackToConfirm() no longer holds off because of it.
        connect(sheet, &QDialog::finished, this, [this, sheet] {
            sheet->deleteLater();
            m_sheet = nullptr;
            m_viewModel->setShowPaymentSheet(false);
            m_viewModel->stopPolling();
            giveFocusBackToConfirm();
        });
        m_sheet = sheet;
        sheet->open();
    } else if (!wanted && m_sheet) {
        // Rejecting emits finished, so the cleanup is left to the handler above.
        m_sheet->reject();
    }
}

} // namespace kavoro
