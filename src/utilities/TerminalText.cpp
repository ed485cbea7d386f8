#include "utilities/TerminalText.h"

#include <QStringView>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kavoro {

namespace {

constexpr char16_t escapeCode = 0x1B;

// Control characters other than tab and line breaks; the escape character is one of them.
bool isControl(char16_t u) {
    return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0x7F;
}

// What the text state cannot pass on as it is.
bool isSpecial(char16_t u) {
    return u == u'[' || isControl(u);
}

// The first position from `from` on that the text state cannot pass on, or the size. Eight code
// units at a time where the processor has the instructions: nearly all output is plain.
qsizetype nextSpecial(const char16_t* data, qsizetype from, qsizetype size) {
    qsizetype i = from;
#ifdef __SSE2__
    const __m128i sign = _mm_set1_epi16(short(0x8000));
    const __m128i space = _mm_set1_epi16(short(0x20 ^ 0x8000));
    const __m128i tab = _mm_set1_epi16(u'\t');
    const __m128i lineFeed = _mm_set1_epi16(u'\n');
    const __m128i carriageReturn = _mm_set1_epi16(u'\r');
    const __m128i del = _mm_set1_epi16(0x7F);
    const __m128i bracket = _mm_set1_epi16(u'[');
    for (; i + 8 <= size; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        // Unsigned "below 0x20" as a signed comparison of the units with their top bit flipped.
        const __m128i below = _mm_cmplt_epi16(_mm_xor_si128(units, sign), space);
        const __m128i allowed =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, tab), _mm_cmpeq_epi16(units, lineFeed)),
                         _mm_cmpeq_epi16(units, carriageReturn));
        const __m128i special =
            _mm_or_si128(_mm_andnot_si128(allowed, below),
                         _mm_or_si128(_mm_cmpeq_epi16(units, del), _mm_cmpeq_epi16(units, bracket)));
        if (const int mask = _mm_movemask_epi8(special))
            return i + __builtin_ctz(unsigned(mask)) / 2;
    }
#endif
    for (; i < size; ++i)
        if (isSpecial(data[i]))
            return i;
    return size;
}

} // namespace

QString TerminalText::clean(const QString& chunk) {
    TerminalText filter;
    QString result = filter.feed(chunk);
    result += filter.finish();
    return result;
}

QString TerminalText::feed(const QString& chunk) {
    qsizetype from = 0;
    if (m_state == State::text) {
        from = nextSpecial(QStringView(chunk).utf16(), 0, chunk.size());
        if (from == chunk.size())
            return chunk;
    }
    QString result;
    result.reserve(chunk.size());
    result += QStringView(chunk).left(from);
    takeText(QStringView(chunk).mid(from), result);
    return result;
}

QString TerminalText::finish() {
    QString result;
    // A command given up may leave a bracket behind, which is given up in turn.
    while (m_state != State::text)
        giveUp(result);
    return result;
}

void TerminalText::takeText(QStringView text, QString& out) {
    const char16_t* data = text.utf16();
    qsizetype i = 0;
    while (i < text.size()) {
        if (m_state == State::text) {
            const qsizetype end = nextSpecial(data, i, text.size());
            out += text.mid(i, end - i);
            i = end;
            if (i == text.size())
                break;
            if (const qsizetype after = completeCsi(text, i, out); after > i) {
                i = after;
                continue;
            }
        }
        take(text[i], out);
        ++i;
    }
}

qsizetype TerminalText::completeCsi(QStringView text, qsizetype at, QString& out) {
    // The common case, a whole CSI sequence inside one chunk, without the state machine.
    const char16_t* data = text.utf16();
    const qsizetype size = text.size();
    if (data[at] != escapeCode || at + 1 >= size || data[at + 1] != u'[')
        return at;
    qsizetype j = at + 2;
    while (j < size && data[j] >= 0x30 && data[j] <= 0x3F)
        ++j;
    const qsizetype parametersEnd = j;
    while (j < size && data[j] >= 0x20 && data[j] <= 0x2F)
        ++j;
    if (j >= size || data[j] < 0x40 || data[j] > 0x7E)
        return at; // cut off or broken: the state machine takes it
    const QStringView parameters = text.mid(at + 2, parametersEnd - at - 2);
    if (isLineStart(parameters, j == parametersEnd, data[j]))
        out += QLatin1Char('\r');
    return j + 1;
}

bool TerminalText::isLineStart(QStringView parameters, bool noIntermediates, char16_t final) {
    // A move to column 1 or an erase of the whole line starts the line afresh.
    return noIntermediates && ((final == u'G' && (parameters.isEmpty() || parameters == u"1")) ||
                               (final == u'K' && parameters == u"2"));
}

void TerminalText::start(State state, QChar first) {
    m_state = state;
    m_intermediates = false;
    m_pending.truncate(0);
    m_pending += first;
}

void TerminalText::giveUp(QString& out) {
    const State state = m_state;
    QString pending;
    pending.swap(m_pending);
    m_state = State::text;
    m_intermediates = false;
    switch (state) {
    case State::text:
        return;
    case State::bracket:
        out += pending; // "[" and digits: plain text
        return;
    case State::escape:
        takeText(QStringView(pending).mid(1), out);
        return;
    default:
        takeText(QStringView(pending).mid(2), out);
        return;
    }
}

void TerminalText::take(QChar c, QString& out) {
    const char16_t u = c.unicode();
    const auto done = [this] {
        m_state = State::text;
        m_pending.truncate(0);
    };
    switch (m_state) {
    case State::text:
        if (u == escapeCode)
            start(State::escape, c);
        else if (u == u'[')
            start(State::bracket, c);
        else if (!isControl(u))
            out += c;
        return;
    case State::escape:
        if (u >= 0x20 && u <= 0x2F) {
            m_pending += c;
            break;
        }
        if (m_pending.size() == 1 && u == u'[') {
            m_state = State::csi;
            m_pending += c;
            break;
        }
        if (m_pending.size() == 1 && u == u']') {
            m_state = State::command;
            m_pending += c;
            break;
        }
        if (m_pending.size() == 1 && (u == u'P' || u == u'X' || u == u'^' || u == u'_')) {
            m_state = State::string;
            m_pending += c;
            break;
        }
        if (u >= 0x30 && u <= 0x7E) {
            done();
            return;
        }
        giveUp(out);
        take(c, out);
        return;
    case State::csi:
        if (u >= 0x30 && u <= 0x3F && !m_intermediates) {
            m_pending += c;
            break;
        }
        if (u >= 0x20 && u <= 0x2F) {
            m_intermediates = true;
            m_pending += c;
            break;
        }
        if (u >= 0x40 && u <= 0x7E) {
            const bool lineStart = isLineStart(QStringView(m_pending).mid(2), !m_intermediates, u);
            done();
            if (lineStart)
                out += QLatin1Char('\r');
            return;
        }
        giveUp(out);
        take(c, out);
        return;
    case State::command:
    case State::string:
        // Both end with ST; a command also with BEL.
        if (u == 0x07 && m_state == State::command) {
            done();
            return;
        }
        if (u == escapeCode) {
            m_state = m_state == State::command ? State::commandEnd : State::stringEnd;
            return;
        }
        m_pending += c;
        break;
    case State::commandEnd:
    case State::stringEnd:
        if (u == u'\\') {
            done();
            return;
        }
        // Not a terminator: the sequence was never finished, and the escape starts another.
        giveUp(out);
        take(QChar(escapeCode), out);
        take(c, out);
        return;
    case State::bracket:
        if ((u >= u'0' && u <= u'9') || u == u';') {
            m_pending += c;
            break;
        }
        if (u == u'm') {
            done();
            return;
        }
        giveUp(out);
        take(c, out);
        return;
    }
    if (m_pending.size() > heldBackLimit)
        giveUp(out);
}

QString TerminalText::shown(const QString& log) {
    return log.endsWith(QLatin1Char('\r')) ? log.chopped(1) : log;
}

void TerminalText::append(QString& log, const QString& text) {
    for (const QChar c : text) {
        if (log.endsWith(QLatin1Char('\r'))) {
            log.chop(1);
            if (c != QLatin1Char('\n'))
                log.truncate(log.lastIndexOf(QLatin1Char('\n')) + 1);
        }
        log += c;
    }
}

} // namespace kavoro
