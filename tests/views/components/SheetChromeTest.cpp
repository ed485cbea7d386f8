/*
 * Checks how dividers, the eliding label and sheets look and behave once shown. Two helpers work
 * on grabbed pixels: one renders the separator colour to compare against, the other finds where
 * text begins. The sheet test builds a new window and dialog for each pairing of header layout and
 * way of closing, checks the arrangement first, then opens the sheet and closes it by mouse or
 * key.
 */
#include "ui/Theme.h"
#include "views/components/Divider.h"
#include "views/components/ElidingLabel.h"
#include "views/components/SheetFrame.h"
#include "views/components/SheetHeader.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace kavoro;

namespace {

// The separator colour as a style sheet paints it over `background`.
QColor separatorOver(const QColor& background) {
    QWidget window;
    // `name()` gives the colour without its alpha, so the background passed in must be opaque.
    window.setStyleSheet(QStringLiteral("QWidget { background: %1; }").arg(background.name()));
    auto* line = new QFrame(&window);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(Theme::css(Theme::separator())));
    line->setGeometry(0, 0, 4, 4);
    window.resize(8, 8);
    window.show();
    // Pixel (1, 1) lies inside the 4 by 4 line, away from its edges. Reading a rendered pixel
    // gives the blended result even when the separator colour is translucent.
    return window.grab().toImage().pixelColor(1, 1);
}

TEST(Divider, DrawsOnePixelLineInTheSeparatorColourWithItsClearance) {
    const struct {
        const char* name;
        Qt::Orientation orientation;
        int clearance;
    } cases[] = {
        {"horizontal", Qt::Horizontal, 0},
        {"horizontal with clearance", Qt::Horizontal, 1},
        {"vertical", Qt::Vertical, 0},
        {"vertical with clearance", Qt::Vertical, 2},
    };
    const QColor background(Qt::white);
    const QColor line = separatorOver(background);
    // If the two colours were equal, the pixel checks below would pass with no line drawn at all.
    ASSERT_NE(line, background);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, background);
        window.setPalette(palette);
        // A horizontal divider is stacked in a vertical box and a vertical one in a horizontal
        // box. The casts give both branches of the conditional one common type.
        auto* layout = c.orientation == Qt::Horizontal ? static_cast<QBoxLayout*>(new QVBoxLayout(&window))
                                                       : static_cast<QBoxLayout*>(new QHBoxLayout(&window));
        layout->setContentsMargins(0, 0, 0, 0);
        // The stretches on both sides take up the spare room, leaving the divider its own
        // thickness.
        layout->addStretch();
        auto* divider = new Divider(c.orientation, &window, c.clearance);
        layout->addWidget(divider);
        layout->addStretch();
        window.resize(120, 120);
        window.show();
        QCoreApplication::processEvents();

        // Clearance lies on both sides of the one-pixel line: a clearance of 2 makes 5 pixels,
        // with the line at index 2.
        const int thickness = 1 + 2 * c.clearance;
        const bool horizontal = c.orientation == Qt::Horizontal;
        EXPECT_EQ(horizontal ? divider->height() : divider->width(), thickness);
        EXPECT_EQ(horizontal ? divider->width() : divider->height(), 120);
        EXPECT_TRUE(divider->testAttribute(Qt::WA_TransparentForMouseEvents));

        const QImage image = window.grab().toImage();
        const QPoint origin = divider->geometry().topLeft();
        for (int across = 0; across < thickness; ++across) {
            // Both ends and the middle, so a line that stops short of the edge is caught. Widget
            // coordinates are used directly as image pixels, which holds at a device pixel ratio
            // of 1.
            for (int along : {0, 60, 119}) {
                const QPoint p = horizontal ? origin + QPoint(along, across) : origin + QPoint(across, along);
                EXPECT_EQ(image.pixelColor(p), across == c.clearance ? line : background)
                    << across << "," << along;
            }
        }
    }
}

// The first row from the top with a pixel of text in it.
int firstInkRow(const QImage& image) {
    // The top right pixel is taken as the background, so text must not reach that corner.
    const QRgb paper = image.pixel(image.width() - 1, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != paper)
                return y;
    // The whole image has one colour, so nothing was drawn; the caller asserts against this.
    return -1;
}

TEST(ElidingLabel, StandsWhereItsVerticalAlignmentSays) {
    QWidget window;
    auto* label = new ElidingLabel(1, &window);
    label->setFullText(QStringLiteral("用户名字"));
    const int height = 80;
    label->setGeometry(0, 0, 200, height);
    window.show();
    const int textHeight = label->fontMetrics().height();
    // With a text height of 20, for example, the tops would be 0, 30 and 60 in the 80-pixel label,
    // and the centred ink would have to start in rows 30 to 39.
    const struct {
        const char* name;
        Qt::Alignment alignment;
        int top; // where the line's box starts
    } cases[] = {
        {"top (its default)", {}, 0},
        {"centred", Qt::AlignLeft | Qt::AlignVCenter, (height - textHeight) / 2},
        {"bottom", Qt::AlignLeft | Qt::AlignBottom, height - textHeight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty alignment leaves the label's default untouched. That row has to stay first,
        // because the later ones change the same label for good.
        if (c.alignment)
            label->setAlignment(c.alignment);
        const int ink = firstInkRow(label->grab().toImage());
        ASSERT_GE(ink, 0);
        // The ink begins inside the line's box, above its middle.
        EXPECT_GE(ink, c.top);
        EXPECT_LT(ink, c.top + textHeight / 2);
    }
}

TEST(SheetFrame, EverySheetClosesByItsButtonAndByEscapeAndKeepsItsDividers) {
    const struct {
        const char* name;
        SheetHeader::Close close;
        bool footer;
        int clearance;
    } cases[] = {
        {"close on the left, no footer", SheetHeader::Close::leading, false, 1},
        {"close in the corner, with a footer", SheetHeader::Close::corner, true, 0},
    };
    for (const auto& c : cases) {
        // A closed sheet is not reused: each way of closing gets its own window, which also
        // deletes the dialog parented to it.
        for (const bool byEscape : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byEscape ? ", Escape" : ", button"));
            QWidget window;
            window.resize(600, 500);
            window.show();
            auto* sheet = new QDialog(&window);
            SheetFrame::setUp(sheet, QStringLiteral("testSheet"), QStringLiteral("测试"));
            auto* header = new SheetHeader(QStringLiteral("测试"), c.close, sheet);
            auto* body = new QLabel(QStringLiteral("内容"), sheet);
            // Without a footer a null pointer is passed to `arrange`.
            QWidget* footer = c.footer ? new QLabel(QStringLiteral("按钮"), sheet) : nullptr;
            SheetFrame::arrange(sheet, header, body, footer, c.clearance);
            EXPECT_EQ(sheet->objectName(), QStringLiteral("testSheet"));
            EXPECT_EQ(sheet->windowTitle(), QStringLiteral("测试"));
            EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
            EXPECT_EQ(header->findChild<QLabel*>(QStringLiteral("sheetTitle"))->text(),
                      QStringLiteral("测试"));

            const QList<Divider*> dividers = sheet->findChildren<Divider*>();
            // One divider without a footer, and a second when there is one.
            ASSERT_EQ(dividers.size(), c.footer ? 2 : 1);
            for (Divider* d : dividers) {
                EXPECT_EQ(d->orientation(), Qt::Horizontal);
                // The maximum height is checked because the sheet has not been shown yet, so its
                // actual geometry is not settled.
                EXPECT_EQ(d->maximumHeight(), 1 + 2 * c.clearance);
            }

            QAbstractButton* close = header->closeButton();
            ASSERT_NE(close, nullptr);
            EXPECT_EQ(close->objectName(), QStringLiteral("closeButton"));
            EXPECT_EQ(QAccessible::queryAccessibleInterface(close)->text(QAccessible::Name),
                      QStringLiteral("关闭"));
            // Masked because the policy may include focus by click as well.
            EXPECT_EQ(close->focusPolicy() & Qt::TabFocus, Qt::TabFocus);

            // Attached before the sheet opens, so no closing can be missed.
            QSignalSpy finished(sheet, &QDialog::finished);
            // `open()` returns at once, unlike `exec()`, so the test can go on to send the click
            // or key itself.
            sheet->open();
            QApplication::setActiveWindow(sheet);
            ASSERT_TRUE(test::waitUntil([&] { return sheet->isVisible(); }));
            if (byEscape)
                QTest::keyClick(sheet, Qt::Key_Escape);
            else
                QTest::mouseClick(close, Qt::LeftButton);
            // Exactly one signal is expected, already sent when the click or key call returns.
            // Both ways must end in the same Rejected result.
            ASSERT_EQ(finished.count(), 1);
            EXPECT_EQ(finished.first().first().toInt(), int(QDialog::Rejected));
            EXPECT_FALSE(sheet->isVisible());
        }
    }
}

} // namespace
