#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace kavoro {

// Where a window lies and whether it fills the screen, carried to another process of the app
// as one command-line option ("--window-placement=x,y,width,height[,maximized|,fullscreen]").
struct WindowPlacement {
    QRect geometry;
    bool maximized = false;
    bool fullScreen = false;

    static constexpr QLatin1StringView optionPrefix{"--window-placement="};

    QString toArgument() const;
    // The placement of the first such option in `arguments`; nothing when there is none or it
    // does not describe a window of some size.
    static std::optional<WindowPlacement> fromArguments(const QStringList& arguments);

    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

} // namespace kavoro
