/*
 * Builds a fixed-size payment dialog and keeps it in step with a shared view model. The
 * constructor lays the widgets out once, with amount, package and code still empty, then connects
 * two view model signals to refresh() and calls it directly, so the first state and the later ones
 * take the same path. refresh() reads the view model, writes to the widgets and has the code drawn
 * again when the link changes or no image stands. The accessors answer from the widgets, so they
 * tell what the sheet shows rather than what the view model holds.
 */
#include "views/token/WeChatPayQRView.h"

#include "ui/Theme.h"
#include "utilities/DisplayText.h"
#include "utilities/FixedPointText.h"
#include "utilities/QRCodeMatrix.h"
#include "viewmodels/TokenViewModel.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/SheetFrame.h"
#include "views/components/SymbolLabel.h"
#include "views/components/TextLabel.h"
#include "views/token/QRCodeImageView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavoro {

namespace {

// The image side is the matrix size times this: 25 modules give 250 pixels.
constexpr int modulePixels = 10;

QLabel* centredLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* l = new TextLabel(text, font, color, parent);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

} // namespace

// Paints dark modules as square blocks on a white ground: module (2, 3) covers pixels 20 to 29
// across and 30 to 39 down. No margin is added here; the white frame around the code view supplies
// one.
QImage WeChatPayQRView::generateQRCode(const QString& text) {
    const auto matrix = QRCodeMatrix::encode(text.toUtf8());
    if (!matrix)
        return {};
    const int side = matrix->size() * modulePixels;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < matrix->size(); ++y)
        for (int x = 0; x < matrix->size(); ++x)
            if (matrix->isDark(x, y))
                for (int dy = 0; dy < modulePixels; ++dy) {
                    // Format_RGB32 keeps one 32-bit QRgb per pixel, which is what lets the row be
                    // cast and filled by pixel index.
                    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y * modulePixels + dy));
                    std::fill(line + x * modulePixels, line + (x + 1) * modulePixels, qRgb(0, 0, 0));
                }
    return image;
}

// The dialog shares ownership of the view model, so the model stands at least as long as the
// sheet. The widgets belong to the dialog through their parents, so the plain member pointers are
// never deleted here.
WeChatPayQRView::WeChatPayQRView(std::shared_ptr<TokenViewModel> viewModel, QWidget* parent)
    : QDialog(parent), m_viewModel(std::move(viewModel)) {
    SheetFrame::setUp(this, QStringLiteral("weChatPaySheet"), QStringLiteral("微信扫码支付"));
    setFixedSize(400, 560);

    auto* stack = new QVBoxLayout(this);
    // Tighter than the sheet's nominal 24-point rhythm, so every row fits its fixed 560 points.
    stack->setContentsMargins(32, 20, 32, 20);
    stack->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->addStretch(1);
    QToolButton* close = SheetFrame::cornerCloseButton(this, this);
    top->addWidget(close);
    stack->addLayout(top);

    auto* card = new SymbolLabel(QStringLiteral("creditcard.fill"), 36, Theme::green(), this);
    card->setAccessibleName(QStringLiteral("微信支付"));
    stack->addWidget(card, 0, Qt::AlignHCenter);

    QFont titleFont = Theme::font(Theme::TextStyle::title2);
    titleFont.setBold(true);
    stack->addWidget(centredLabel(QStringLiteral("微信扫码支付"), titleFont, Theme::primaryLabel(), this));

    m_amount = centredLabel(QString(), Theme::systemFont(36, QFont::Bold), Theme::primaryLabel(), this);
    m_amount->setObjectName(QStringLiteral("paymentAmount"));
    stack->addWidget(m_amount);

    m_packageName =
        centredLabel(QString(), Theme::font(Theme::TextStyle::callout), Theme::secondaryLabel(), this);
    m_packageName->setObjectName(QStringLiteral("paymentPackageName"));
    stack->addWidget(m_packageName);

    auto* codeFrame = new QWidget(this);
    codeFrame->setObjectName(QStringLiteral("qrFrame"));
    codeFrame->setAttribute(Qt::WA_StyledBackground);
    // The id selector matches the object name set above and keeps the white ground and round
    // corners off the widgets inside the frame.
    codeFrame->setStyleSheet(QStringLiteral("#qrFrame { background: white; border-radius: 12px; }"));
    // 252 points a side: the 220-point code plus the 16-point margin on both sides.
    codeFrame->setFixedSize(220 + 32, 220 + 32);
    auto* codeLayout = new QVBoxLayout(codeFrame);
    codeLayout->setContentsMargins(16, 16, 16, 16);
    m_code = new QRCodeImageView(codeFrame);
    m_code->setObjectName(QStringLiteral("qrCode"));
    m_code->setFixedSize(220, 220);
    m_code->setAccessibleName(QStringLiteral("微信支付二维码"));
    codeLayout->addWidget(m_code, 0, Qt::AlignCenter);
    // Stands in the code's place when no code results.
    m_codeMissing = new ActivityIndicator(32, Theme::secondaryLabel(), codeFrame);
    m_codeMissing->setAccessibleName(QStringLiteral("正在生成二维码"));
    codeLayout->addWidget(m_codeMissing, 0, Qt::AlignCenter);
    stack->addWidget(codeFrame, 0, Qt::AlignHCenter);

    stack->addWidget(centredLabel(QStringLiteral("请使用微信扫描二维码完成支付"),
                                  Theme::font(Theme::TextStyle::caption), Theme::secondaryLabel(), this));

    // A widget rather than a bare layout, so that refresh() can show or hide the whole row with
    // one call.
    m_waitingRow = new QWidget(this);
    m_waitingRow->setObjectName(QStringLiteral("waitingRow"));
    auto* waiting = new QHBoxLayout(m_waitingRow);
    waiting->setContentsMargins(0, 0, 0, 0);
    waiting->setSpacing(8);
    waiting->addStretch(1);
    auto* spinner = new ActivityIndicator(14, Theme::secondaryLabel(), m_waitingRow);
    spinner->setAccessibleName(QStringLiteral("等待中"));
    waiting->addWidget(spinner);
    waiting->addWidget(new QLabel(QStringLiteral("等待支付结果..."), m_waitingRow));
    // Items are counted in the order they were added: 0 is the stretch, 1 the spinner, 2 the text.
    // Adding something before the text shifts this index.
    waiting->itemAt(2)->widget()->setFont(Theme::font(Theme::TextStyle::caption));
    waiting->itemAt(2)->widget()->setStyleSheet(
        QStringLiteral("color: %1;").arg(Theme::css(Theme::secondaryLabel())));
    waiting->addStretch(1);
    stack->addWidget(m_waitingRow);
    // Takes up the height left over, including what the waiting row gives back when it is hidden.
    stack->addStretch(1);

    TokenViewModel* vm = m_viewModel.get();
    connect(vm, &TokenViewModel::paymentChanged, this, &WeChatPayQRView::refresh);
    connect(vm, &TokenViewModel::isPollingChanged, this, &WeChatPayQRView::refresh);
    // Has to come after all the widgets are made, since refresh() uses every member pointer
    // without a check.
    refresh();
    close->setFocus();
}

void WeChatPayQRView::refresh() {
    const TokenViewModel& vm = *m_viewModel;
    m_amount->setText(QStringLiteral("¥ ") + fixedPointText(vm.paymentAmount(), 2));
    m_amount->setAccessibleName(QStringLiteral("支付金额 ") + m_amount->text());
    m_packageName->setText(DisplayText::line(vm.paymentPackageName()));
    // The image follows the link; an unchanged link keeps its image.
    if (m_encodedURL != vm.paymentQRUrl() || m_code->image().isNull()) {
        // The link is noted even if encoding then fails. The image stays null in that case, so
        // each later refresh tries again.
        m_encodedURL = vm.paymentQRUrl();
        m_code->setImage(generateQRCode(m_encodedURL));
    }
    m_code->setVisible(!m_code->image().isNull());
    m_codeMissing->setVisible(m_code->image().isNull());
    m_waitingRow->setVisible(vm.isPolling());
}

QString WeChatPayQRView::amountText() const {
    return m_amount->text();
}

QImage WeChatPayQRView::qrImage() const {
    return m_code->image();
}

// Asks whether the row itself was hidden, so the answer also holds before the dialog is on screen,
// when isVisible() would be false for every row.
bool WeChatPayQRView::isWaitingRowShown() const {
    return !m_waitingRow->isHidden();
}

} // namespace kavoro
