#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

struct evp_md_ctx_st;

namespace kavoro {

// A streaming SHA-256 through libcrypto, whose assembly routines hash several times faster
// than QCryptographicHash's portable code: the update path hashes hundreds of megabytes.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void addData(QByteArrayView bytes);
    // The digest as 64 lower-case hexadecimal digits; the hash cannot be fed afterwards.
    QByteArray hexResult();

private:
    struct ContextDeleter {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, ContextDeleter> m_context;
};

} // namespace kavoro
