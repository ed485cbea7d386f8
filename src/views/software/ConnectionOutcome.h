#pragma once

class QLabel;

namespace kavoro {

class SymbolLabel;

// How a connection sheet's status row shows the end of its flow.
class ConnectionOutcome {
public:
    // The green check and "接入成功", or the red cross and "接入失败".
    static void show(SymbolLabel* symbol, QLabel* text, bool success);
};

} // namespace kavoro
