#include "MatchesMask.h"

#include "Exception.h"

#include <QList>

#include <utility>
#include <vector>

namespace {

// Names and masks are compared per code point, so that '?' and a set take a whole character even
// when it needs a surrogate pair.
using CodePoint = char32_t;

bool IsAsciiLetter(CodePoint c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

CodePoint OtherAsciiCase(CodePoint c) {
    if (c >= U'a' && c <= U'z')
        return c - U'a' + U'A';
    if (c >= U'A' && c <= U'Z')
        return c - U'A' + U'a';
    return c;
}

enum class TokenKind { Literal, AnyOne, AnyRun, Set };

struct Token {
    TokenKind kind = TokenKind::Literal;
    CodePoint literal = 0;
    bool negated = false;
    std::vector<std::pair<CodePoint, CodePoint>> ranges;
};

bool InSet(const Token& token, CodePoint c) {
    const CodePoint other = OtherAsciiCase(c);
    for (const auto& [low, high] : token.ranges)
        if ((c >= low && c <= high) || (other >= low && other <= high))
            return true;
    return false;
}

// Every token but AnyRun takes exactly one character of the name.
bool MatchesOne(const Token& token, CodePoint c) {
    switch (token.kind) {
    case TokenKind::Literal:
        return c == token.literal || (IsAsciiLetter(c) && OtherAsciiCase(c) == token.literal);
    case TokenKind::AnyOne:
        return true;
    case TokenKind::Set:
        return InSet(token, c) != token.negated;
    case TokenKind::AnyRun:
        break;
    }
    return false;
}

[[noreturn]] void ThrowInvalidMask(const QString& Mask, const QString& reason) {
    throw Exception(QStringLiteral("Invalid mask: \"%1\" (%2)").arg(Mask, reason));
}

// The whole mask is parsed before any matching, so that a malformed mask is reported whatever
// name it is tried on.
std::vector<Token> ParseMask(const QString& Mask) {
    const QList<uint> chars = Mask.toUcs4();
    std::vector<Token> tokens;
    qsizetype i = 0;
    while (i < chars.size()) {
        const CodePoint c = chars[i++];
        Token token;
        if (c == U'*') {
            // A run of stars means no more than one star, and costs no extra backtracking.
            if (!tokens.empty() && tokens.back().kind == TokenKind::AnyRun)
                continue;
            token.kind = TokenKind::AnyRun;
        } else if (c == U'?') {
            token.kind = TokenKind::AnyOne;
        } else if (c == U'[') {
            token.kind = TokenKind::Set;
            if (i < chars.size() && chars[i] == U'!') {
                token.negated = true;
                ++i;
            }
            bool closed = false;
            while (i < chars.size()) {
                const CodePoint low = chars[i++];
                if (low == U']') {
                    closed = true;
                    break;
                }
                CodePoint high = low;
                // A '-' first in the set or last before ']' stands for itself.
                if (i + 1 < chars.size() && chars[i] == U'-' && chars[i + 1] != U']') {
                    high = chars[i + 1];
                    i += 2;
                    if (high < low)
                        ThrowInvalidMask(Mask, QStringLiteral("reversed range in a set"));
                }
                token.ranges.emplace_back(low, high);
            }
            if (!closed)
                ThrowInvalidMask(Mask, QStringLiteral("set without closing ']'"));
            // "[]" would match nothing at all, which is surely not what was meant.
            if (token.ranges.empty())
                ThrowInvalidMask(Mask, QStringLiteral("empty set"));
        } else {
            token.literal = c;
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

} // namespace

bool MatchesMask(const QString& Name, const QString& Mask) {
    const std::vector<Token> tokens = ParseMask(Mask);
    const QList<uint> chars = Name.toUcs4();

    // Greedy walk that, on a mismatch, lets the last star take one more character and retries from
    // there. Every other token takes exactly one character, so earlier stars never need a retry:
    // the work stays within name length times mask length, however many stars there are.
    const qsizetype tokenCount = static_cast<qsizetype>(tokens.size());
    const qsizetype nameLength = chars.size();
    constexpr qsizetype noStar = -1;
    qsizetype t = 0;
    qsizetype n = 0;
    qsizetype starToken = noStar;
    qsizetype starName = 0;
    while (n < nameLength) {
        if (t < tokenCount && tokens[t].kind == TokenKind::AnyRun) {
            starToken = t++;
            starName = n;
        } else if (t < tokenCount && MatchesOne(tokens[t], chars[n])) {
            ++t;
            ++n;
        } else if (starToken != noStar) {
            t = starToken + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (t < tokenCount && tokens[t].kind == TokenKind::AnyRun)
        ++t;
    return t == tokenCount;
}
