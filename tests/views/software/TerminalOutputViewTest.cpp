/*
 * Checks a terminal output pane against literal install output, reading back its raw text, its
 * document text, its progress and its scroll position. Text reaches the pane in two ways:
 * setOutput hands it over, while a source registered with setOutputSource is read later, after
 * outputChanged has announced a change. The second way needs the event loop to run, so those tests
 * wait for hasPendingOutput to turn false before they compare. Scrolling is awaited too, because
 * it may follow the text change.
 */
#include "views/software/TerminalOutputView.h"

#include "support/TestSupport.h"
#include "support/UiTestSupport.h"
#include "ui/Theme.h"
#include "viewmodels/TerminalOutputContent.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace kavoro {
namespace {

// The range is half open: lines(0, 150) + lines(150, 160) continues with no gap or repeat, so
// tests can build an output that truly extends an earlier one.
QString lines(int from, int to) {
    QString s;
    for (int i = from; i < to; ++i)
        s += QStringLiteral("line %1 of the install output\n").arg(i);
    return s;
}

TEST(TerminalOutputView, PlaceholderTailAndProgress) {
    TerminalOutputView view(QString(), QStringLiteral("Demo Tool"));
    view.resize(600, 300);
    view.show();
    EXPECT_EQ(view.displayedText(), QStringLiteral("等待输出..."));
    EXPECT_FALSE(view.isProgressShown());

    // The leading 45 of this row is what the pane turns into 0.45 and "45%".
    const QString meter =
        QStringLiteral(" 45  100M   45  45.0M    0     0  5120k      0  0:00:09  0:00:04  0:00:05 5200k");
    QString output = QStringLiteral(">>> 正在安装 Demo Tool\n") + meter;
    view.setOutput(output);
    EXPECT_EQ(view.displayedText(), output);
    EXPECT_TRUE(view.isProgressShown());
    EXPECT_EQ(view.shownProgress(), 0.45);
    EXPECT_EQ(view.progressText(), QStringLiteral("45%"));

    // The meter row stays in the output, yet progress hides once the completion line follows it.
    // The cancelled output further down also has a line after its meter and keeps its progress.
    output += QStringLiteral("\n✅ 安装完成\n");
    view.setOutput(output);
    EXPECT_FALSE(view.isProgressShown());

    // Grown past 6,000 characters by appends, then replaced by a shorter output: the shown text
    // is always the derived one.
    QString big = output;
    // The 400 lines add 12,290 characters, so the 6,000 limit is crossed about halfway: early
    // rounds only append, later ones also lose text at the front.
    for (int i = 0; i < 40; ++i) {
        big += lines(i * 10, i * 10 + 10);
        view.setOutput(big);
    }
    // The mark comes on top of the limit, so 6,004 characters are shown.
    const QString expected = QStringLiteral("...\n") + big.right(6000);
    EXPECT_EQ(view.displayedText(), expected);
    EXPECT_EQ(view.documentText(), TerminalOutputView::documentForm(expected));
    view.setOutput(QStringLiteral("fresh\r\n10%\r20%\r"));
    EXPECT_EQ(view.displayedText(), QStringLiteral("fresh\r\n10%\r20%\r"));
    // displayedText keeps the raw line endings, the document does not: a lone \r becomes one line
    // break, and \r\n becomes a zero-width space and one break. Hence documentForm is needed
    // wherever the two are compared.
    EXPECT_EQ(view.documentText(), QStringLiteral("fresh\u200B\n10%\n20%\n"));
    view.setOutput(QString());
    EXPECT_EQ(view.displayedText(), QStringLiteral("等待输出..."));
    const QString cancelled = meter + QStringLiteral("\n⚠️ 已取消\n");
    view.setOutput(cancelled);
    EXPECT_TRUE(view.isProgressShown());
    view.grab().save(test::screenshotPath(QStringLiteral("terminal-progress.png")));
}

TEST(TerminalOutputView, ChangesScrollToTheBottomButTheFirstShowingDoesNot) {
    const QString initial = lines(0, 150);
    TerminalOutputView view(initial, QStringLiteral("Demo"));
    view.resize(500, 250);
    view.show();
    QScrollBar* bar = view.outputArea()->verticalScrollBar();
    test::spin(std::chrono::milliseconds(50));
    // Without a scroll range, value and maximum would both be 0 and the later bottom checks would
    // pass without any scrolling.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);

    view.setOutput(initial + lines(150, 160));
    EXPECT_TRUE(test::waitUntil([&] { return bar->value() == bar->maximum(); }));
    EXPECT_EQ(view.displayedText(), initial + lines(150, 160));

    // The user scrolls up; the next chunk brings the view back down.
    bar->setValue(0);
    view.setOutput(initial + lines(150, 161));
    EXPECT_TRUE(test::waitUntil([&] { return bar->value() == bar->maximum() && bar->value() > 0; }));
}

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        // The event must travel on to the viewport; returning true would swallow the paint being
        // counted.
        return false;
    }
};

TEST(TerminalOutputView, AStreamIsShownOncePerFrameAtItsEnd) {
    // The controller's side: an output that keeps only its end, as the software page's does.
    QString output;
    // Counts the characters removed from the front, so dropped plus output.size() is the length of
    // the whole stream.
    qint64 dropped = 0;
    TerminalOutputView view(QString(), QStringLiteral("Demo"));
    // The captures are references, so each read sees the values of that moment. Both variables are
    // declared before the view and outlive it.
    view.setOutputSource([&] { return std::pair{output, dropped}; });
    view.resize(600, 300);
    view.show();
    QScrollBar* bar = view.outputArea()->verticalScrollBar();
    PaintCounter counter;
    view.outputArea()->viewport()->installEventFilter(&counter);
    test::spin(std::chrono::milliseconds(50));

    // Many chunks within one turn of the event loop: nothing is read until the frame.
    for (int i = 0; i < 50; ++i) {
        output += lines(i, i + 1);
        view.outputChanged();
    }
    EXPECT_EQ(view.displayedText(), QStringLiteral("等待输出..."));
    EXPECT_TRUE(view.hasPendingOutput());
    ASSERT_TRUE(test::waitUntil([&] { return !view.hasPendingOutput(); }));
    EXPECT_EQ(view.displayedText(), output);

    // A long stream: a chunk every millisecond or so, its front dropped as it grows.
    counter.paints = 0;
    QElapsedTimer clock;
    clock.start();
    int line = 50;
    while (clock.elapsed() < 1500) {
        output += lines(line, line + 40);
        line += 40;
        // The text and the count have to change together before events are processed, since the
        // source may be read there.
        if (const qsizetype excess = TerminalOutputContent::excessFront(output)) {
            output.remove(0, excess);
            dropped += excess;
        }
        view.outputChanged();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    // A frame: one tick of Qt's animation timer, every 16 ms.
    const double frames = clock.elapsed() / 16.0;
    EXPECT_GT(dropped, 0);
    EXPECT_GT(counter.paints, 10) << "the pane follows the stream";
    // 1,500 ms give about 93.75 ticks, so at most 95 repaints pass, however many chunks were
    // announced.
    EXPECT_LE(counter.paints, frames + 2) << "more than one repaint per frame";
    ASSERT_TRUE(test::waitUntil([&] { return !view.hasPendingOutput(); }));
    EXPECT_EQ(view.displayedText(), TerminalOutputContent::displayedText(output, dropped));
    // `line` is the next unused number, so the last line written is line - 1.
    EXPECT_TRUE(view.displayedText().endsWith(lines(line - 1, line)));
    EXPECT_EQ(view.documentText(), TerminalOutputView::documentForm(view.displayedText()));
    EXPECT_TRUE(test::waitUntil([&] { return bar->value() == bar->maximum() && bar->maximum() > 0; }));

    // A short text whose front is gone still shows the mark.
    view.setOutput(QStringLiteral("tail"), 100);
    EXPECT_EQ(view.displayedText(), QStringLiteral("...\ntail"));
}

TEST(TerminalOutputView, TheOutputIsNamedReachableAndCopyableButNotEditable) {
    TerminalOutputView view(QStringLiteral(">>> 正在安装 Demo Tool\nstep 1\n"), QStringLiteral("Demo Tool"));
    view.resize(600, 300);
    view.show();
    // A widget has keyboard focus only in the active window, and the key presses below depend on
    // it.
    QApplication::setActiveWindow(&view);
    QPlainTextEdit* text = view.outputArea();
    EXPECT_EQ(text->accessibleName(), QStringLiteral("终端输出"));
    EXPECT_TRUE(text->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(text->font().pixelSize(), Theme::font(Theme::TextStyle::body).pixelSize())
        << "the same size as the body text around it";

    text->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(text->hasFocus());
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral(">>> 正在安装 Demo Tool\nstep 1\n"));
    // Typing changes nothing.
    QTest::keyClicks(text, QStringLiteral("rm -rf"));
    QTest::keyClick(text, Qt::Key_Backspace);
    // Everything was still selected from Ctrl+A, so an editable area would have lost its whole
    // text here.
    EXPECT_EQ(view.documentText(), QStringLiteral(">>> 正在安装 Demo Tool\nstep 1\n"));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(text);
    EXPECT_TRUE(iface->state().readOnly);
    EXPECT_TRUE(iface->state().focusable);

    // The mouse's menu: "全选", then "复制".
    text->moveCursor(QTextCursor::Start);
    // Emptied so that the final check cannot pass on what Ctrl+C left behind. Moving the cursor
    // has dropped the selection, which is why "复制" starts disabled.
    QGuiApplication::clipboard()->clear();
    QStringList shown;
    // The timer is queued before the signal is emitted, because the emit does not return until the
    // menu has closed. The callback runs inside it, notes the entries before triggering one, and
    // has filled `shown` by the time choose returns.
    auto choose = [&](int index) {
        QTimer::singleShot(0, [&shown, index] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_TRUE(menu);
            shown.clear();
            for (QAction* a : menu->actions())
                shown << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)"));
            menu->actions().at(index)->trigger();
            menu->close();
        });
        emit text->customContextMenuRequested(QPoint(10, 10));
    };
    // Selecting all has to come first: it creates the selection that enables copying in the second
    // menu.
    choose(1);
    EXPECT_EQ(shown, (QStringList{"复制 (off)", "全选"}));
    choose(0);
    EXPECT_EQ(shown, (QStringList{"复制", "全选"}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral(">>> 正在安装 Demo Tool\nstep 1\n"));
}

} // namespace
} // namespace kavoro
