/*
 * Tests small shared interface pieces: symbol glyphs, the empty placeholder, the eliding label,
 * alert boxes and the helper that starts a coroutine when a widget appears. Widgets are built and
 * shown for real, their inner labels are found by object name, and sizes are compared with font
 * metrics instead of fixed pixels. The coroutine tests count starts and ends and poll those
 * counters. One test shows no widget: it walks the states of the software action plan and checks
 * the symbols its buttons ask for.
 */
#include "ui/Symbols.h"
#include "utilities/OnTask.h"
#include "viewmodels/SoftwareActionPlan.h"
#include "views/components/AlertBox.h"
#include "views/components/ElidingLabel.h"
#include "views/components/EmptyPlaceholder.h"
#include "views/components/SymbolLabel.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoroTimer>
#include <QLabel>
#include <QMessageBox>
#include <QRawFont>
#include <QTimer>
#include <QVBoxLayout>

using namespace kavoro;
using namespace kavoro::test;
using namespace std::chrono_literals;

namespace {

TEST(Symbols, EveryNameHasAGlyphInTheMaterialIconsFont) {
    ASSERT_EQ(Symbols::fontFamily(), QStringLiteral("Material Icons"));
    // The raw font is the one actually loaded, so the family check below catches a silent
    // substitution by another font.
    const QRawFont raw = QRawFont::fromFont(Symbols::font(24));
    ASSERT_TRUE(raw.isValid());
    ASSERT_TRUE(raw.familyName().contains(QStringLiteral("Material Icons")));
    QStringList names = Symbols::names();
    // An unknown name joins the loop so that the fallback symbol, too, must have a glyph.
    names << QStringLiteral("no.such.symbol");
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const char32_t cp = Symbols::codepoint(name);
        EXPECT_TRUE(raw.supportsCharacter(cp));
        const QList<quint32> glyphs = raw.glyphIndexesForString(Symbols::glyph(name));
        ASSERT_EQ(glyphs.size(), 1);
        // Glyph index 0 is the font's missing-glyph box.
        EXPECT_NE(glyphs.first(), 0u);
    }
    for (const char* name : {"square.grid.2x2", "cpu", "bitcoinsign.circle", "arrow.triangle.2.circlepath",
                             "person.circle.fill", "chevron.up.chevron.down", "key.fill",
                             "rectangle.portrait.and.arrow.right", "person.crop.circle.badge.checkmark",
                             "bolt.fill", "chart.bar.fill", "chevron.left", "checkmark.circle.fill"})
        EXPECT_TRUE(Symbols::contains(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(Symbols::contains(QStringLiteral("no.such.symbol")));
    EXPECT_EQ(Symbols::codepoint(QStringLiteral("no.such.symbol")), Symbols::fallbackCodepoint);
}

TEST(EmptyPlaceholder, ShowsTheDescriptionOnlyWhenThereIsOne) {
    const struct {
        QString description;
        bool shown;
    } cases[] = {{QString(), false}, {QStringLiteral("选择左侧菜单开始使用"), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description.toStdString());
        EmptyPlaceholder placeholder(QStringLiteral("Kavoro"), QStringLiteral("cpu"), c.description);
        placeholder.resize(400, 300);
        // A child counts as visible only once its parents are shown, so without this both cases
        // would report a hidden description.
        placeholder.show();
        EXPECT_EQ(placeholder.findChild<QLabel*>("emptyPlaceholderTitle")->text(), QStringLiteral("Kavoro"));
        EXPECT_EQ(placeholder.findChild<SymbolLabel*>("emptyPlaceholderSymbol")->text(),
                  Symbols::glyph("cpu"));
        auto* description = placeholder.findChild<QLabel*>("emptyPlaceholderDescription");
        EXPECT_EQ(description->isVisible(), c.shown);
        EXPECT_EQ(description->text(), c.description);
    }
}

TEST(EmptyPlaceholder, FillsItsContainerAndCentresALongWrappedDescription) {
    QWidget container;
    auto* layout = new QVBoxLayout(&container);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString longText = QStringLiteral("这是一段很长的说明文字，").repeated(12);
    // Adding it to the layout makes the container its parent, which deletes it at the end of the
    // test.
    auto* placeholder =
        new EmptyPlaceholder(QStringLiteral("暂无记录"), QStringLiteral("doc.text"), longText);
    layout->addWidget(placeholder);
    container.resize(500, 700);
    container.show();
    // Lets the layout settle; the geometry read below is not final before that.
    QCoreApplication::processEvents();
    EXPECT_EQ(placeholder->size(), container.size());
    auto* description = placeholder->findChild<QLabel*>("emptyPlaceholderDescription");
    auto* title = placeholder->findChild<QLabel*>("emptyPlaceholderTitle");
    EXPECT_TRUE(description->wordWrap());
    EXPECT_GT(description->height(), 2 * description->fontMetrics().height()); // wrapped onto lines
    EXPECT_LE(description->width(), container.width());
    EXPECT_TRUE(description->alignment() & Qt::AlignHCenter);
    EXPECT_NEAR(title->geometry().center().x(), container.width() / 2, 2);
    // Centred vertically: the space above the symbol equals the space below the description.
    const int top = placeholder->findChild<SymbolLabel*>("emptyPlaceholderSymbol")->geometry().top();
    // The container's height can stand in for the placeholder's because their sizes were found
    // equal above.
    const int bottom = container.height() - description->geometry().bottom();
    EXPECT_NEAR(top, bottom, 3);
}

TEST(Symbols, EveryDetailButtonHasAGlyphOfItsOwn) {
    // Every state the action block can be in, for an agent and another item.
    for (const char* id : {"openclaw", "hermes", "ollama"})
        for (SoftwareStatus status : allSoftwareStatuses())
            for (int flags = 0; flags < 32; ++flags) {
                // Each of the five bits of `flags` is one switch, so 0 to 31 covers all
                // combinations; 5, for example, means configured with WeChat connected.
                SoftwareActionPlan::Context c;
                c.id = QString::fromLatin1(id);
                c.status = status;
                c.configured = flags & 1;
                c.hasConfigCommand = flags & 2;
                c.weChatConnected = flags & 4;
                c.qqBotConnected = flags & 8;
                c.approvalsDisabled = flags & 16;
                for (const SoftwareActionPlan::Element& e : SoftwareActionPlan::make(c).elements()) {
                    if (e.kind == SoftwareActionPlan::Kind::button) {
                        // Asks `contains` and not for a codepoint, because an unknown name yields
                        // the fallback codepoint and would go unnoticed.
                        EXPECT_TRUE(Symbols::contains(e.symbol)) << qPrintable(e.name + " " + e.symbol);
                    }
                }
            }
}

TEST(ElidingLabel, CutsAfterItsLinesWithAnEllipsisAndKeepsTheWholeText) {
    const QString longText =
        QStringLiteral("一个本地运行的大语言模型服务，支持 Llama、Qwen、Mistral 等多种开源模型，"
                       "一条命令即可下载并运行，并提供与 OpenAI 兼容的接口供其他程序调用。");
    // `lines` is the number expected at a width of 220 with a limit of two. The row without spaces
    // has no word boundary to break at, so it must be cut inside the run of letters.
    const struct {
        const char* name;
        QString text;
        int lines;
        bool elided;
    } cases[] = {
        {"short", QStringLiteral("本地模型"), 1, false},
        {"long", longText, 2, true},
        {"long without spaces", QString(200, QLatin1Char('x')), 2, true},
        {"empty", QString(), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* label = new ElidingLabel(2, &window);
        label->setFullText(c.text);
        label->setGeometry(0, 0, 220, 60);
        window.show();
        const QStringList lines = label->shownLines();
        EXPECT_EQ(lines.size(), c.lines);
        // The emptiness test comes first because `last()` must not be called on an empty list,
        // which the empty text produces. 0x2026 is the ellipsis character.
        EXPECT_EQ(!lines.isEmpty() && lines.last().endsWith(QChar(0x2026)), c.elided)
            << qPrintable(lines.join('|'));
        for (const QString& line : lines)
            EXPECT_LE(label->fontMetrics().horizontalAdvance(line), 220) << qPrintable(line);
        if (!c.elided) {
            // Joined without a separator, so a text that fits must come back with no character
            // lost or added.
            EXPECT_EQ(lines.join(QString()), c.text);
        }
        // An empty text shows no lines but still takes the height of one: qMax(1, 0) is 1.
        EXPECT_EQ(label->heightForWidth(220), label->fontMetrics().lineSpacing() * qMax(1, c.lines));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
        // The accessible name keeps the whole text even when the drawn lines are cut.
        EXPECT_EQ(iface->text(QAccessible::Name), c.text);
    }
}

TEST(OnTask, EveryAppearanceStartsARunThatHidingDoesNotCancel) {
    QWidget view;
    int started = 0;
    int completed = 0;
    // The runs write to counters on this test's stack, so the test waits for both to complete
    // before it returns.
    onTask(&view, [&]() -> QCoro::Task<> {
        ++started;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(300ms);
        co_await timer;
        ++completed;
    });
    // Registering alone starts nothing; the widget has to appear.
    EXPECT_EQ(started, 0);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return started == 1; }));
    view.hide();
    // 50 ms is well inside the run's 300 ms timer, so the first run is still suspended when the
    // view returns.
    spin(50ms);
    view.show(); // before the first run has finished
    ASSERT_TRUE(waitUntil([&] { return started == 2; }));
    EXPECT_EQ(completed, 0);
    ASSERT_TRUE(waitUntil([&] { return completed == 2; }));
    EXPECT_EQ(started, 2);
}

TEST(OnTask, RestoringAMinimisedWindowIsNoNewAppearance) {
    QWidget window;
    auto* page = new QWidget(&window);
    int runs = 0;
    onTask(page, [&]() -> QCoro::Task<> {
        ++runs;
        co_return;
    });
    window.show();
    ASSERT_TRUE(waitUntil([&] { return runs == 1; }));
    for (int i = 0; i < 2; ++i) {
        // The page itself is not hidden here, only its window changes state. The pauses let those
        // events arrive, so a run wrongly started by one would raise `runs` above 1.
        window.showMinimized();
        spin(50ms);
        window.showNormal();
        spin(100ms);
    }
    EXPECT_EQ(runs, 1);
    // Shown again by the app: a new appearance.
    page->hide();
    page->show();
    EXPECT_TRUE(waitUntil([&] { return runs == 2; }));
}

TEST(OnTask, ARunOutlivesItsView) {
    auto* view = new QWidget;
    // Shared between the test and the run, so the flag does not depend on the view's lifetime.
    auto completed = std::make_shared<bool>(false);
    onTask(view, [completed]() -> QCoro::Task<> {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(200ms);
        co_await timer;
        *completed = true;
    });
    view->show();
    spin(50ms);
    // Deleted about 50 ms into a 200 ms wait, while the run is suspended at its co_await.
    delete view;
    EXPECT_TRUE(waitUntil([&] { return *completed; }));
}

} // namespace

TEST(AlertBox, EachLineOfTheInformativeTextStaysWhole) {
    const QString texts[] = {
        QStringLiteral("购买 标准版（500,000 Token），价格 ¥39.90\n将生成微信支付二维码"),
        QStringLiteral("下次登录时请使用新密码。"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        QMessageBox box;
        box.setText(QStringLiteral("确认"));
        box.setInformativeText(text);
        box.addButton(QStringLiteral("好的"), QMessageBox::AcceptRole);
        // Called after the texts are set and before the box is shown, so the width is already
        // settled when the label is measured.
        AlertBox::keepLinesWhole(&box);
        box.show();
        // This is the name Qt's own message box gives its informative label; the assertion below
        // stops the test if a Qt release names it differently.
        auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_TRUE(label);
        ASSERT_TRUE(waitUntil([&] { return label->isVisible(); }));
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (const QString& line : lines)
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(line)) << line.toStdString();
        // One wrapped line would reach the limit: the two-line text must stay under three line
        // spacings, the single line under two.
        EXPECT_LT(label->height(), (lines.size() + 1) * label->fontMetrics().lineSpacing())
            << "no line wraps";
    }
}
