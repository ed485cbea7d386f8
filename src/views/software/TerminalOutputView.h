#pragma once

#include <QFrame>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QAbstractAnimation;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPropertyAnimation;
class QVariantAnimation;

namespace kavoro {

class ElidingLabel;

// The terminal-style pane of a command's output: a header with three dots and the title, the
// download bar while curl's meter shows near the end, and the output tail in green on black.
// Each new output costs time proportional to the change and the shown tail: the pane keeps no
// copy of the whole output, only the at most 6,004 characters it shows, and edits its
// document in place when the output has grown at its end. A streamed output is read from its
// source once per animation frame, so any number of chunks costs one update and one repaint
// of a frame, and the scroll animation moves in the same frame.
class TerminalOutputView : public QFrame {
    Q_OBJECT

public:
    TerminalOutputView(const QString& output, const QString& title, QWidget* parent = nullptr);

    // The output read from its source: the kept text and how many code units of the output
    // before it are gone.
    using OutputSource = std::function<std::pair<QString, qint64>()>;

    // A new value of the output, shown at once; scrolls to the bottom when it differs from the
    // last one. `dropped` code units of the output before `output` are gone.
    void setOutput(const QString& output, qint64 dropped = 0);
    // Where outputChanged() makes the pane read the output.
    void setOutputSource(OutputSource source);
    // The source's output has changed: it is read and shown at the next animation frame.
    void outputChanged();
    bool hasPendingOutput() const;
    void setTitle(const QString& title);

    // The derived text, verbatim, and the document that shows it: each carriage return is a
    // line break there, except that of a CR LF pair, which takes no room.
    QString displayedText() const;
    QString documentText() const;
    static QString documentForm(QString text);
    bool isProgressShown() const;
    std::optional<double> shownProgress() const;
    QString progressText() const;
    QPlainTextEdit* outputArea() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void apply(const QString& output, qint64 dropped, bool scroll);
    void applySource();
    void replaceText(const QString& shown);
    bool appendInPlace(const QString& output, qint64 dropped, qint64 tailStart, bool cut);
    void scrollToBottom();

    ElidingLabel* m_title;
    QWidget* m_progressRow;
    QProgressBar* m_progressBar;
    QLabel* m_progressText;
    QPlainTextEdit* m_text;
    QPropertyAnimation* m_barAnimation;
    QVariantAnimation* m_scrollAnimation;
    QAbstractAnimation* m_frame;
    OutputSource m_source;

    // What the document holds: the placeholder, or the output from m_tailStart to
    // m_outputLength (code units from the output's very start, dropped ones included), behind
    // the cut mark when m_cut.
    QString m_shownTail;
    qint64 m_tailStart = 0;
    qint64 m_outputLength = 0;
    bool m_cut = false;
    bool m_placeholder = true;
    std::optional<double> m_progress;
};

} // namespace kavoro
