/*
 * Feeds bytes piece by piece into one libcrypto digest context, which the object owns and frees.
 */
#include "utilities/Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace kavoro {

void Sha256::ContextDeleter::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

Sha256::Sha256() : m_context(EVP_MD_CTX_new()) {
    // A failed allocation short-circuits, so the init call does not get a null context.
    if (!m_context || EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256() = default;

void Sha256::addData(QByteArrayView bytes) {
    EVP_DigestUpdate(m_context.get(), bytes.data(), size_t(bytes.size()));
}

QByteArray Sha256::hexResult() {
    // Room for libcrypto's largest digest; SHA-256 sets length to 32, hence 64 digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context.get(), digest, &length);
    return QByteArray(reinterpret_cast<const char*>(digest), qsizetype(length)).toHex();
}

} // namespace kavoro
