/*
 * Shows the tail of a command's output and follows it as it grows. Output comes in through
 * setOutput() at once, or through outputChanged(), which arms a frame tick that later reads the
 * source; both ways end in apply(). That picks the tail, edits the document in place if it can or
 * replaces it if not, then updates the progress row and starts the scroll. Positions are counted
 * in code units from the very start of the output, dropped ones included, so tails from different
 * updates can be compared.
 */
#include "views/software/TerminalOutputView.h"

#include "ui/Theme.h"
#include "utilities/GraphemeTail.h"
#include "viewmodels/TerminalOutputContent.h"
#include "views/components/ElidingLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kavoro {

namespace {

using Content = TerminalOutputContent;
constexpr int radius = 8;
// QProgressBar takes whole numbers, so a fraction is shown in thousandths: 0.425 becomes 425.
constexpr int barScale = 1000;

class Dot : public QWidget {
public:
    Dot(const QColor& color, QWidget* parent) : QWidget(parent), m_color(color) { setFixedSize(12, 12); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(rect());
    }

private:
    QColor m_color;
};

// Calls `work` once at a coming tick of the animation timer, the one that also moves the
// scroll and progress animations, so all of them land in one repaint: at the next tick, or
// every second one while the output comes faster than the pane can show it.
class FrameTick : public QAbstractAnimation {
public:
    FrameTick(std::function<void()> work, QObject* parent)
        : QAbstractAnimation(parent), m_work(std::move(work)) {}

    // Further requests while a tick is pending change nothing, which is how many chunks share one
    // update. start() calls updateCurrentTime() before it returns, and m_starting keeps that call
    // from counting as a tick.
    void request() {
        if (state() == Running)
            return;
        m_ticks = 0;
        m_starting = true;
        start();
        m_starting = false;
    }
    void setEveryOtherTick(bool slower) { m_slower = slower; }
    // A duration of -1 means no fixed end: the animation runs until stop() is called.
    int duration() const override { return -1; }

protected:
    void updateCurrentTime(int) override {
        if (m_starting)
            return; // the call from start() itself, not a tick
        if (++m_ticks < (m_slower ? 2 : 1))
            return;
        // Stopped before the work runs, so that a request() made from within it arms a new tick
        // and isn't taken for one already pending.
        stop();
        m_work();
    }

private:
    std::function<void()> m_work;
    bool m_starting = false;
    bool m_slower = false;
    int m_ticks = 0;
};

} // namespace

TerminalOutputView::TerminalOutputView(const QString& output, const QString& title, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("terminalOutputView"));
    // The outline is drawn by paintEvent around the children.
    setContentsMargins(1, 1, 1, 1);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("terminalHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    // The header sits inside the 1 pixel outline, so its corners take a radius one smaller, 8 - 1
    // = 7, to follow the curve. The text area does the same at the bottom.
    header->setStyleSheet(QStringLiteral("#terminalHeader { background: %1; border-top-left-radius: %2px; "
                                         "border-top-right-radius: %2px; }")
                              .arg(Theme::css(Theme::windowBackground()))
                              .arg(radius - 1));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 8, 12, 8);
    for (const QColor& c : {Theme::red(), Theme::yellow(), Theme::green()})
        headerLayout->addWidget(new Dot(c, header));
    headerLayout->addStretch(1);
    m_title = new ElidingLabel(1, header);
    m_title->setObjectName(QStringLiteral("terminalTitle"));
    m_title->setFullText(title);
    m_title->setFont(Theme::font(Theme::TextStyle::caption));
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(Theme::secondaryLabel())));
    headerLayout->addWidget(m_title);
    headerLayout->addStretch(1);

    m_progressRow = new QWidget(this);
    m_progressRow->setObjectName(QStringLiteral("terminalProgressRow"));
    m_progressRow->setAttribute(Qt::WA_StyledBackground);
    m_progressRow->setStyleSheet(QStringLiteral("#terminalProgressRow { background: %1; }")
                                     .arg(Theme::css(Theme::windowBackground())));
    auto* progressLayout = new QHBoxLayout(m_progressRow);
    progressLayout->setContentsMargins(12, 6, 12, 6);
    progressLayout->setSpacing(8);
    m_progressBar = new QProgressBar(m_progressRow);
    m_progressBar->setObjectName(QStringLiteral("terminalProgressBar"));
    m_progressBar->setRange(0, barScale);
    m_progressBar->setTextVisible(false);
    m_progressBar->setAccessibleName(QStringLiteral("下载进度"));
    m_progressBar->setFixedHeight(6);
    m_progressBar->setStyleSheet(
        QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                       "QProgressBar::chunk { background: %2; border-radius: 3px; }")
            .arg(Theme::css(Theme::separator()), Theme::css(Theme::green())));
    progressLayout->addWidget(m_progressBar, 1);
    m_progressText = new QLabel(m_progressRow);
    m_progressText->setObjectName(QStringLiteral("terminalProgressText"));
    m_progressText->setFixedWidth(36);
    m_progressText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_progressText->setFont(Theme::font(Theme::TextStyle::caption));
    m_progressText->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(Theme::secondaryLabel())));
    progressLayout->addWidget(m_progressText);
    m_barAnimation = new QPropertyAnimation(m_progressBar, "value", this);
    m_barAnimation->setDuration(300);
    m_barAnimation->setEasingCurve(QEasingCurve::InOutQuad);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("bottom"));
    m_text->setReadOnly(true);
    // Read-only, but the keyboard reaches it and its text can be selected and copied.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFocusPolicy(Qt::StrongFocus);
    m_text->setAccessibleName(QStringLiteral("终端输出"));
    // Copying with the mouse too, in the page's language.
    m_text->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_text, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(m_text);
        QAction* copy = menu.addAction(QStringLiteral("复制"), m_text, &QPlainTextEdit::copy);
        copy->setEnabled(m_text->textCursor().hasSelection());
        menu.addAction(QStringLiteral("全选"), m_text, &QPlainTextEdit::selectAll);
        menu.exec(m_text->viewport()->mapToGlobal(at));
    });
    // Streaming edits the document over and over; with undo on, each edit would be kept in its
    // history.
    m_text->setUndoRedoEnabled(false);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_text->setFont(Theme::monospaceFont(Theme::points(Theme::TextStyle::body)));
    m_text->document()->setDocumentMargin(12);
    m_text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: black; color: %1; "
                                         "border-bottom-left-radius: %2px; border-bottom-right-radius: %2px; "
                                         "selection-background-color: %3; selection-color: white; }")
                              .arg(Theme::css(Theme::green()))
                              .arg(radius - 1)
                              .arg(Theme::css(Theme::accent())) +
                          Theme::focusRingCss(QStringLiteral("QPlainTextEdit")));
    m_scrollAnimation = new QVariantAnimation(this);
    m_scrollAnimation->setDuration(250);
    m_scrollAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        QScrollBar* bar = m_text->verticalScrollBar();
        // The end value was taken when the animation was last aimed, and the document may have
        // become shorter since, so the value is held to the current maximum.
        bar->setValue(qMin(value.toInt(), bar->maximum()));
    });
    // Text may also have been added since the last aim. This closes the remaining gap once the
    // animation has run to its end; stop() doesn't trigger it.
    connect(m_scrollAnimation, &QVariantAnimation::finished, this,
            [this] { m_text->verticalScrollBar()->setValue(m_text->verticalScrollBar()->maximum()); });
    m_frame = new FrameTick([this] { applySource(); }, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(m_progressRow);
    layout->addWidget(m_text, 1);

    // The row has to be hidden before the first apply(), which sets the bar without animation when
    // it finds the row hidden. The placeholder has to be in the document by then too:
    // m_placeholder starts out true, so apply() won't insert it for empty output.
    m_progressRow->hide();
    replaceText(Content::placeholder());
    apply(output, 0, false);
}

void TerminalOutputView::setTitle(const QString& title) {
    m_title->setFullText(title);
}

void TerminalOutputView::setOutput(const QString& output, qint64 dropped) {
    // Cancels a pending read of the source, which would otherwise replace this value at the next
    // tick.
    m_frame->stop();
    apply(output, dropped, true);
}

void TerminalOutputView::setOutputSource(OutputSource source) {
    m_source = std::move(source);
}

void TerminalOutputView::outputChanged() {
    // m_frame is declared as the base class because FrameTick is known just in this file; the
    // constructor puts nothing else there, so the cast holds.
    if (m_source)
        static_cast<FrameTick*>(m_frame)->request();
}

bool TerminalOutputView::hasPendingOutput() const {
    return m_frame->state() == QAbstractAnimation::Running;
}

void TerminalOutputView::applySource() {
    if (!m_source)
        return;
    // The output is held only for this update: a copy kept until the next chunk would make
    // the controller copy its whole buffer on that append.
    const auto [output, dropped] = m_source();
    // apply() overwrites m_outputLength, so the old length is noted first to measure how much came
    // in. If the output was reset, the difference is negative and the pane goes back to updating
    // at the next tick.
    const qint64 before = m_outputLength;
    apply(output, dropped, true);
    // More came in one frame than the pane shows: every frame would lay out the whole text anew.
    static_cast<FrameTick*>(m_frame)->setEveryOtherTick(m_outputLength - before > Content::shownCharacters);
}

// Keeps the length unchanged. QTextCursor would take a CR LF pair as a single break, so the CR
// becomes a zero-width space: "a\r\nb" stays four units long, as does its place in the document. A
// CR without a following LF becomes a line break of its own.
QString TerminalOutputView::documentForm(QString text) {
    // One document character per code unit, so in-place edits can count in code units.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\r'))
            text[i] =
                i + 1 < text.size() && text[i + 1] == QLatin1Char('\n') ? QChar(0x200B) : QLatin1Char('\n');
    }
    return text;
}

void TerminalOutputView::replaceText(const QString& shown) {
    QTextCursor cursor(m_text->document());
    // The edit block joins removal and insertion into one change, so the empty document in between
    // isn't laid out.
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.insertText(documentForm(shown));
    cursor.endEditBlock();
}

// Turns the old document into the new one by cutting at the front and adding at the end. It
// returns false before touching anything if the old tail can't be found in the new output, and the
// caller then replaces the text. Example: the pane shows 100 to 600 and the output now reaches 650
// with its tail at 150. Units 150 to 600 must match, 50 units go at the front and 600 to 650 are
// added.
bool TerminalOutputView::appendInPlace(const QString& output, qint64 outputStart, qint64 tailStart,
                                       bool cut) {
    // The output grew at its end when what it holds where the old tail was is that tail.
    if (m_placeholder || outputStart + output.size() < m_outputLength || tailStart < m_tailStart)
        return false;
    const qsizetype dropped = qsizetype(tailStart - m_tailStart);
    // The new tail starts past the end of the old one, so no shown text could be kept.
    if (dropped > m_shownTail.size())
        return false;
    if (QStringView(output).mid(qsizetype(tailStart - outputStart), qsizetype(m_outputLength - tailStart)) !=
        QStringView(m_shownTail).mid(dropped))
        return false;
    // The document holds one character per code unit (line feeds become block separators).
    QTextCursor cursor(m_text->document());
    cursor.beginEditBlock();
    // m_cut still describes the old document here. A mark already there comes before the tail and
    // shifts each position by its length.
    const int markLength = m_cut ? int(Content::cutMark().size()) : 0;
    if (dropped > 0) {
        cursor.setPosition(markLength);
        cursor.setPosition(markLength + int(dropped), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    // The mark goes in after the removal, whose positions were counted without it.
    if (cut && !m_cut) {
        cursor.setPosition(0);
        cursor.insertText(Content::cutMark());
    }
    // The offset can't be negative: the new tail starts at or before the old end, and the output
    // starts at or before its tail.
    const QStringView added = QStringView(output).mid(qsizetype(m_outputLength - outputStart));
    if (!added.isEmpty()) {
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(documentForm(added.toString()));
    }
    cursor.endEditBlock();
    // Keeps the verbatim text, not its document form. As both have the same length, positions in
    // one hold for the other at the next edit.
    m_shownTail = QStringView(m_shownTail).mid(dropped).toString() + added.toString();
    return true;
}

void TerminalOutputView::apply(const QString& output, qint64 dropped, bool scroll) {
    // Nothing to do if the output ends at the same place and the shown tail still matches, so an
    // equal value doesn't scroll either. The ends include dropped units: 300 units after 100
    // dropped end at 400, like 400 units with none dropped. m_tailStart has to be at or after
    // `dropped`, or the old tail's start is gone and can't be compared.
    if (!m_placeholder && dropped + output.size() == m_outputLength && m_tailStart >= dropped &&
        QStringView(output).mid(qsizetype(m_tailStart - dropped)) == QStringView(m_shownTail))
        return;
    // Empty output counts as no output just when nothing was dropped. With units dropped it takes
    // the other branch and is marked as cut.
    if (output.isEmpty() && dropped == 0) {
        if (!m_placeholder)
            replaceText(Content::placeholder());
        m_placeholder = true;
        m_shownTail.clear();
        m_tailStart = m_outputLength = 0;
        m_cut = false;
    } else {
        const GraphemeTail::Cut tail = GraphemeTail::lastCharacters(output, Content::shownCharacters);
        const bool cut = !tail.whole || dropped > 0;
        if (!appendInPlace(output, dropped, dropped + tail.start, cut)) {
            m_shownTail = QStringView(output).mid(tail.start).toString();
            // Replacing the text moves the scroll bar. Putting the old value back lets the scroll
            // animation start from where the reader was; the bar limits it to its new range.
            const int keep = m_text->verticalScrollBar()->value();
            replaceText(cut ? Content::cutMark() + m_shownTail : m_shownTail);
            m_text->verticalScrollBar()->setValue(keep);
        }
        m_placeholder = false;
        // Written after the edit, because appendInPlace() compares against the old values.
        m_tailStart = dropped + tail.start;
        m_outputLength = dropped + output.size();
        m_cut = cut;
    }

    m_progress = Content::curlProgress(output);
    // A true result must mean that m_progress has a value, since it is dereferenced below.
    const bool showBar = Content::showsProgressBar(output);
    if (showBar) {
        const int target = int(qRound(*m_progress * barScale));
        // A bar that was hidden jumps straight to its value, with no run-up from a stale one.
        // isVisibleTo() asks about the row within the pane, so the answer holds even while the
        // pane itself isn't on screen.
        if (!m_progressRow->isVisibleTo(this)) {
            m_barAnimation->stop();
            m_progressBar->setValue(target);
        } else if (m_barAnimation->endValue() != target ||
                   m_barAnimation->state() != QAbstractAnimation::Running) {
            // An animation already heading for this target is left alone. Otherwise a new one
            // starts from the value now shown, so a change of target midway causes no jump.
            m_barAnimation->stop();
            m_barAnimation->setStartValue(m_progressBar->value());
            m_barAnimation->setEndValue(target);
            m_barAnimation->start();
        }
        m_progressText->setText(Content::percentText(*m_progress));
    }
    // Comes after the bar is set, as the test above needs to see whether the row was shown before
    // this update.
    m_progressRow->setVisible(showBar);

    if (scroll)
        scrollToBottom();
}

void TerminalOutputView::scrollToBottom() {
    QScrollBar* bar = m_text->verticalScrollBar();
    // A running animation takes the new bottom as its end and keeps its pace; restarted at
    // every frame of a stream it would never arrive.
    if (m_scrollAnimation->state() == QAbstractAnimation::Running) {
        m_scrollAnimation->setEndValue(bar->maximum());
        return;
    }
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(bar->maximum());
    m_scrollAnimation->start();
}

QString TerminalOutputView::displayedText() const {
    if (m_placeholder)
        return Content::placeholder();
    return m_cut ? Content::cutMark() + m_shownTail : m_shownTail;
}

QString TerminalOutputView::documentText() const {
    return m_text->toPlainText();
}

bool TerminalOutputView::isProgressShown() const {
    return m_progressRow->isVisibleTo(this);
}

// m_progress can hold a value while the row is hidden, so visibility decides first.
std::optional<double> TerminalOutputView::shownProgress() const {
    if (!isProgressShown())
        return std::nullopt;
    return m_progress;
}

QString TerminalOutputView::progressText() const {
    return m_progressText->text();
}

void TerminalOutputView::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor line = Theme::gray();
    line.setAlphaF(0.3);
    p.setPen(QPen(line, 1));
    p.setBrush(Qt::NoBrush);
    // A 1 pixel line is centred on its path, so the half pixel inset puts it on whole pixels: in a
    // pane 100 wide it covers 0 to 1 and 99 to 100.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace kavoro
