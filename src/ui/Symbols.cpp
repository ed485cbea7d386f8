#include "ui/Symbols.h"

#include "platform/Bundle.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace kavoro {

namespace {

struct Entry {
    const char* name;
    char32_t codepoint; // Material Icons
};

// System symbol name -> the closest Material Icons glyph.
constexpr Entry table[] = {
    // Sidebar, user menu, version row
    {"square.grid.2x2", 0xE9B0},                    // grid_view
    {"cpu", 0xE322},                                // memory
    {"bitcoinsign.circle", 0xEBC5},                 // currency_bitcoin
    {"bitcoinsign.circle.fill", 0xEBC5},            // currency_bitcoin
    {"arrow.triangle.2.circlepath", 0xE627},        // sync
    {"person.circle.fill", 0xE853},                 // account_circle
    {"chevron.up.chevron.down", 0xE5D7},            // unfold_more
    {"key.fill", 0xE0DA},                           // vpn_key
    {"rectangle.portrait.and.arrow.right", 0xE9BA}, // logout
    // Sign-in page
    {"person.crop.circle.badge.checkmark", 0xE174}, // how_to_reg
    {"bolt.fill", 0xEA0B},                          // bolt
    {"chart.bar.fill", 0xE26B},                     // bar_chart
    {"chevron.left", 0xE5CB},                       // chevron_left
    {"checkmark.circle.fill", 0xE86C},              // check_circle
    // Status, actions, sheets
    {"checkmark", 0xE5CA},                     // check
    {"xmark.circle.fill", 0xE5C9},             // cancel
    {"xmark.circle", 0xE888},                  // highlight_off
    {"exclamationmark.triangle.fill", 0xE002}, // warning
    {"exclamationmark.circle", 0xE001},        // error_outline
    {"circle.dashed", 0xE836},                 // radio_button_unchecked
    {"circle.circle", 0xE837},                 // radio_button_checked
    {"circle.fill", 0xE061},                   // fiber_manual_record
    {"arrow.down.circle.fill", 0xF000},        // download_for_offline
    {"arrow.up.circle", 0xF182},               // arrow_circle_up
    {"arrow.clockwise", 0xE5D5},               // refresh
    {"trash", 0xE872},                         // delete
    {"tag", 0xE54E},                           // local_offer
    {"magnifyingglass", 0xE8B6},               // search
    {"doc.on.doc", 0xE14D},                    // content_copy
    {"doc.text", 0xE873},                      // description
    {"play.fill", 0xE037},                     // play_arrow
    {"stop.fill", 0xE047},                     // stop
    {"play.circle.fill", 0xE038},              // play_circle_filled
    {"message.fill", 0xE0C9},                  // message
    {"message", 0xE0CB},                       // chat_bubble_outline
    {"qq", 0xF06C},                            // smart_toy: the QQ bot
    {"checkmark.seal.fill", 0xEF76},           // verified
    {"checkmark.shield.fill", 0xE8E8},         // verified_user
    {"shield.slash", 0xE9D4},                  // remove_moderator
    {"creditcard.fill", 0xE870},               // credit_card
    {"flame.fill", 0xEF55},                    // local_fire_department
    // Catalog icons
    {"hammer.circle.fill", 0xEF48},                // build_circle
    {"brain.head.profile", 0xEA4A},                // psychology
    {"brain", 0xEA4A},                             // psychology
    {"photo", 0xE3F4},                             // image
    {"paintbrush.fill", 0xE3AE},                   // brush
    {"sparkles", 0xE65F},                          // auto_awesome
    {"wand.and.stars", 0xE663},                    // auto_fix_high
    {"terminal", 0xEB8E},                          // terminal
    {"terminal.fill", 0xEB8E},                     // terminal
    {"server.rack", 0xE875},                       // dns
    {"cube.box", 0xE9FE},                          // view_in_ar
    {"cube.box.fill", 0xE9FE},                     // view_in_ar
    {"globe", 0xE80B},                             // public
    {"gear", 0xE8B8},                              // settings
    {"gearshape", 0xE8B8},                         // settings
    {"gearshape.fill", 0xE8B8},                    // settings
    {"bubble.left.and.bubble.right.fill", 0xE0B7}, // chat
    {"person.2.fill", 0xE7EF},                     // group
};

const QHash<QString, char32_t>& index() {
    static const QHash<QString, char32_t> map = [] {
        QHash<QString, char32_t> m;
        for (const Entry& e : table)
            m.insert(QString::fromLatin1(e.name), e.codepoint);
        return m;
    }();
    return map;
}

QString loadFamily() {
    const QString fileName = QStringLiteral("MaterialIcons-Regular.ttf");
    const QStringList candidates = {
        QDir(Bundle::main().resourcePath()).filePath(fileName),
        QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/") + fileName,
    };
    for (const QString& path : candidates) {
        if (!QFile::exists(path))
            continue;
        const int id = QFontDatabase::addApplicationFont(path);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            return families.first();
    }
    if (QFontDatabase::families().contains(QStringLiteral("Material Icons")))
        return QStringLiteral("Material Icons");
    return {};
}

} // namespace

QString Symbols::fontFamily() {
    static const QString family = loadFamily();
    return family;
}

QFont Symbols::font(qreal points) {
    QFont font(fontFamily());
    font.setPixelSize(qMax(1, qRound(points)));
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

bool Symbols::contains(const QString& name) {
    return index().contains(name);
}

QStringList Symbols::names() {
    QStringList list;
    for (const Entry& e : table)
        list.append(QString::fromLatin1(e.name));
    return list;
}

char32_t Symbols::codepoint(const QString& name) {
    return index().value(name, fallbackCodepoint);
}

QString Symbols::glyph(const QString& name) {
    const char32_t cp = codepoint(name);
    return QString::fromUcs4(&cp, 1);
}

QIcon Symbols::icon(const QString& name, qreal points, const QColor& color) {
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const int side = qRound(points);
    QPixmap pixmap(QSize(side, side) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font(points));
    painter.setPen(color);
    painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, glyph(name));
    painter.end();
    return QIcon(pixmap);
}

} // namespace kavoro
