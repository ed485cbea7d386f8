#pragma once

// Helpers of the token page's widget tests.
#include "support/TestSupport.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QImage>
#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace kavoro::test {

// What zbarimg reads from the image, or nothing.
inline QString decodeQR(const QImage& image) {
    test::TemporaryHome dir;
    const QString path = dir.filePath("code.png");
    if (!image.save(path))
        return {};
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), path});
    if (!zbar.waitForFinished(20000))
        return {};
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

inline QString accessibleName(QWidget* widget) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
    return a ? a->text(QAccessible::Name) : QString();
}

// Every control a keyboard can reach has a name a screen reader can say.
inline void expectNamedControls(QWidget* root) {
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(root))
            continue;
        if (qobject_cast<QAbstractScrollArea*>(w->parentWidget()))
            continue; // a scroll area's viewport
        SCOPED_TRACE(w->metaObject()->className() + std::string(" ") + w->objectName().toStdString());
        EXPECT_FALSE(accessibleName(w).trimmed().isEmpty());
    }
}

} // namespace kavoro::test
