#pragma once

#include <QFrame>
#include <QString>

#include <optional>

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
// document in place when the output has grown at its end.
class TerminalOutputView : public QFrame {
    Q_OBJECT

public:
    TerminalOutputView(const QString& output, const QString& title, QWidget* parent = nullptr);

    // A new value of the output; scrolls to the bottom when it differs from the last one.
    void setOutput(const QString& output);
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
    void apply(const QString& output, bool scroll);
    void replaceText(const QString& shown);
    bool appendInPlace(const QString& output, qsizetype tailStart, bool cut);
    void scrollToBottom();

    ElidingLabel* m_title;
    QWidget* m_progressRow;
    QProgressBar* m_progressBar;
    QLabel* m_progressText;
    QPlainTextEdit* m_text;
    QPropertyAnimation* m_barAnimation;
    QVariantAnimation* m_scrollAnimation;

    // What the document holds: the placeholder, or the output from m_tailStart (code units)
    // to m_outputLength, behind the cut mark when m_cut.
    QString m_shownTail;
    qsizetype m_tailStart = 0;
    qsizetype m_outputLength = 0;
    bool m_cut = false;
    bool m_placeholder = true;
    std::optional<double> m_progress;
};

} // namespace kavoro
