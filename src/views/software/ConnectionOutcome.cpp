/*
 * Sets a status row's symbol, colour and text together from one flag, so the three agree.
 */
#include "views/software/ConnectionOutcome.h"

#include "ui/Theme.h"
#include "views/components/SymbolLabel.h"

#include <QLabel>

namespace kavoro {

// Both pointers are dereferenced, so neither may be null.
void ConnectionOutcome::show(SymbolLabel* symbol, QLabel* text, bool success) {
    symbol->setSymbolName(success ? QStringLiteral("checkmark.circle.fill")
                                  : QStringLiteral("xmark.circle.fill"));
    symbol->setColor(success ? Theme::green() : Theme::red());
    text->setText(success ? QStringLiteral("接入成功") : QStringLiteral("接入失败"));
}

} // namespace kavoro
