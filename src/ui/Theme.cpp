#include "ui/Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace kavoro {

namespace {

QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

QColor Theme::primaryLabel() {
    return QApplication::palette().color(QPalette::WindowText);
}
QColor Theme::secondaryLabel() {
    return withAlpha(primaryLabel(), 0.55);
}
QColor Theme::tertiaryLabel() {
    return withAlpha(primaryLabel(), 0.3);
}
QColor Theme::separator() {
    return withAlpha(primaryLabel(), 0.12);
}
QColor Theme::windowBackground() {
    return QApplication::palette().color(QPalette::Window);
}
QColor Theme::controlBackground() {
    return QApplication::palette().color(QPalette::Base);
}

QStringList Theme::fontFamilies() {
    return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans"), QStringLiteral("sans-serif")};
}

qreal Theme::points(TextStyle style) {
    switch (style) {
    case TextStyle::title:
        return 22;
    case TextStyle::title2:
        return 17;
    case TextStyle::title3:
        return 15;
    case TextStyle::headline:
    case TextStyle::body:
        return 13;
    case TextStyle::callout:
        return 12;
    case TextStyle::caption:
    case TextStyle::caption2:
        return 10;
    }
    return 13;
}

QFont Theme::systemFont(qreal points, QFont::Weight weight) {
    QFont font;
    font.setFamilies(fontFamilies());
    font.setPixelSize(qMax(1, qRound(points)));
    font.setWeight(weight);
    return font;
}

QFont Theme::monospaceFont(qreal points) {
    // The family the system's fixed font resolves to: a family list that starts with an alias
    // such as "monospace" skips it and lands on a proportional face.
    static const QString fixed = QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
    QFont font;
    font.setFamilies({fixed, QStringLiteral("Noto Sans Mono CJK SC")});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    // In the pixels of every other text style, not in points (a third larger on this screen).
    font.setPixelSize(qMax(1, qRound(points)));
    return font;
}

QFont Theme::font(TextStyle style) {
    return systemFont(points(style), style == TextStyle::headline ? QFont::Bold : QFont::Normal);
}

QString Theme::css(const QColor& color) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

QColor Theme::focusRing(bool onFilledControl) {
    return onFilledControl ? withAlpha(primaryLabel(), 0.85) : accent();
}

QString Theme::focusRingCss(const QString& selector, bool onFilledControl) {
    return QStringLiteral(
               "%1 { border: %2px solid transparent; outline: none; } %1:focus { border-color: %3; }")
        .arg(selector)
        .arg(focusRingWidth)
        .arg(css(focusRing(onFilledControl)));
}

void Theme::paintBrandTile(QPainter& painter, const QRectF& rect, qreal radius) {
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, blue());
    gradient.setColorAt(1, purple());
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, gradient);
}

void Theme::apply() {
    QApplication::setFont(font(TextStyle::body));
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Highlight, accent());
    palette.setColor(QPalette::Link, accent());
    QApplication::setPalette(palette);
}

QColor Theme::color(NamedColor color) {
    switch (color) {
    case NamedColor::blue:
        return blue();
    case NamedColor::green:
        return green();
    case NamedColor::orange:
        return orange();
    case NamedColor::red:
        return red();
    case NamedColor::yellow:
        return yellow();
    case NamedColor::purple:
        return purple();
    case NamedColor::gray:
        return gray();
    }
    return gray();
}

} // namespace kavoro
