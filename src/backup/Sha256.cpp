/*
 * Wraps an OpenSSL EVP digest context in a private Context, so the header needs no OpenSSL. The
 * constructor starts a SHA-256 digest, add feeds it, and result finishes it and starts anew at
 * once, while resultSoFar finishes a copy so that the running digest can go on.
 */
#include "Sha256.h"

#include "Assert.h"

#include <openssl/evp.h>

struct Sha256::Context {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : FContext(std::make_unique<Context>()) {
    Assert(FContext->md != nullptr, QStringLiteral("SHA-256: no digest context"));
    reset();
}

Sha256::~Sha256() = default;

void Sha256::reset() {
    Assert(EVP_DigestInit_ex(FContext->md, EVP_sha256(), nullptr) == 1,
           QStringLiteral("SHA-256: cannot start a digest"));
}

void Sha256::add(const char* Data, qint64 Bytes) {
    if (Bytes > 0)
        EVP_DigestUpdate(FContext->md, Data, size_t(Bytes));
}

QByteArray Sha256::resultSoFar() const {
    // The copy is finished instead of the original, because finishing ends a digest.
    Context copy;
    Assert(copy.md != nullptr && EVP_MD_CTX_copy_ex(copy.md, FContext->md) == 1,
           QStringLiteral("SHA-256: cannot copy a digest"));
    QByteArray digest(Size, Qt::Uninitialized);
    unsigned int length = 0;
    EVP_DigestFinal_ex(copy.md, reinterpret_cast<unsigned char*>(digest.data()), &length);
    return digest;
}

QByteArray Sha256::result() {
    QByteArray digest(Size, Qt::Uninitialized);
    unsigned int length = 0;
    EVP_DigestFinal_ex(FContext->md, reinterpret_cast<unsigned char*>(digest.data()), &length);
    // A finished context takes no more data until it is initialised again, so the next add starts
    // a fresh digest.
    reset();
    return digest;
}
