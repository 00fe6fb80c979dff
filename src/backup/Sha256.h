#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

// A SHA-256 digest computed in pieces, by the system's crypto library (which uses the CPU's SHA
// instructions where there are any).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const char* Data, qint64 Bytes);
    // The 32-byte digest of everything added since construction or the last reset.
    QByteArray result();
    // The digest of what was added so far, without ending it: more may be added afterwards.
    QByteArray resultSoFar() const;
    void reset();

    static constexpr int Size = 32;

private:
    struct Context;
    std::unique_ptr<Context> FContext;
};
