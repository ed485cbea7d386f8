// The message a second process hands the running instance through its local socket. However
// the bytes arrive, in one read or many, they give the same arguments, each non-empty and one
// line; arguments sent are the arguments received.
#include "FuzzSupport.h"

#include "platform/InstanceMessage.h"

using namespace kavoro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the size of each read.
    const qsizetype readSize = data[0] % 64 + 1;
    const QByteArray bytes = fuzz::bytes(data + 1, size - 1);

    const auto whole = InstanceMessage().append(bytes);
    InstanceMessage pieces;
    std::optional<QStringList> readInPieces;
    for (qsizetype at = 0; at < bytes.size() && !readInPieces; at += readSize)
        readInPieces = pieces.append(bytes.mid(at, readSize));
    fuzz::require(whole == readInPieces, "the arguments do not depend on how the bytes arrive");
    if (whole) {
        for (const QString& url : *whole)
            fuzz::require(!url.isEmpty() && !url.contains(QLatin1Char('\n')), "each argument is one line");
        fuzz::require(InstanceMessage().append(InstanceMessage::encode(*whole)) == whole,
                      "a received message sent again reads the same");
    }

    // The input's text as arguments of a second process, split where it has a control byte 1.
    const QStringList sent = fuzz::text(data + 1, size - 1).split(QChar(1));
    QStringList expected;
    for (QString url : sent) {
        url.remove(QLatin1Char('\n'));
        if (!url.isEmpty())
            expected.append(url);
    }
    fuzz::require(InstanceMessage().append(InstanceMessage::encode(sent)) == expected,
                  "the arguments sent are the arguments received");
    return 0;
}
