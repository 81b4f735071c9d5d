// Regular expressions over windows-1251 bytes (PCRE2, 8-bit code units).
//
// Semantics the program relies on: case-sensitive; "." also matches CR and LF; "^" only at
// the start of the subject and "$" only at its end; greedy; the leftmost match wins. \d is
// 0-9, \w an ASCII letter, digit or underscore, \s one of blank, tab, LF, CR, form feed.
// Inside a character class the exact ranges "А-Я" and "а-я" stand for the 33 Cyrillic
// capitals with "Ё" and the 33 small letters with "ё", and "А-я" for all 66 of them
// (0xC0-0xFF with "Ё" and "ё"); every other range is a plain windows-1251 byte range.
//
// Offsets are 0-based byte offsets; position() gives the 1-based position the program's
// string routines count in (0 when there is no match). The QString overloads convert through
// windows-1251, one byte per UTF-16 unit, so offsets and positions are valid in both.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

struct pcre2_real_code_8;

namespace bw {

// One match of a RegExpr in a subject (or no match). Group 0 is the whole match.
class RegMatch
{
public:
    RegMatch() = default;

    bool hasMatch() const { return !spans_.empty(); }
    explicit operator bool() const { return hasMatch(); }

    // Number of capturing groups of the pattern (0 without a match).
    int groupCount() const;
    // 0-based offset of a group, -1 when there is no match or the group took no part.
    qsizetype offset(int group = 0) const;
    // Length of a group in bytes, 0 when it took no part.
    qsizetype length(int group = 0) const;
    // 1-based position of a group, 0 when it took no part.
    qsizetype position(int group = 0) const { return offset(group) + 1; }
    // Offset just after the whole match (-1 without a match).
    qsizetype end() const;

    QByteArray captured(int group = 0) const;
    QString capturedText(int group = 0) const;

    // Expands a template with this match: "$&" and "$0" the whole match, "$1".."$9" and
    // "${nn}" a group (empty when it took no part), "$$" a dollar sign; anything else is
    // copied as it stands.
    QByteArray substitute(const QByteArray& templ) const;
    QString substitute(const QString& templ) const;

    const QByteArray& subject() const { return subject_; }

private:
    friend class RegExpr;
    QByteArray subject_;
    std::vector<qsizetype> spans_;  // start, end per group; -1 for a group that took no part
};

// A compiled pattern. A pattern that does not compile gives an invalid object whose
// errorMessage() says why; it matches nothing.
class RegExpr
{
public:
    RegExpr();
    explicit RegExpr(const QByteArray& pattern);
    explicit RegExpr(const QString& pattern);

    bool isValid() const { return code_ != nullptr; }
    // Empty for a valid pattern.
    const QString& errorMessage() const { return error_; }
    // 0-based offset into the pattern where compiling failed, -1 for a valid pattern.
    qsizetype errorOffset() const { return errorOffset_; }
    const QByteArray& pattern() const { return pattern_; }

    // The leftmost match starting at or after from (0-based).
    RegMatch match(const QByteArray& subject, qsizetype from = 0) const;
    RegMatch match(const QString& subject, qsizetype from = 0) const;
    // The next match in the same subject: the search goes on at the end of the previous
    // match, or one byte further when that match was empty.
    RegMatch matchNext(const RegMatch& previous) const;
    // 1-based position of the first match, 0 when there is none.
    qsizetype position(const QByteArray& subject) const;
    qsizetype position(const QString& subject) const;
    // Every match replaced by the template expanded for it (RegMatch::substitute).
    QByteArray replace(const QByteArray& subject, const QByteArray& templ) const;
    QString replace(const QString& subject, const QString& templ) const;

private:
    void compile();

    QByteArray pattern_;
    std::shared_ptr<pcre2_real_code_8> code_;
    QString error_;
    qsizetype errorOffset_ = -1;
};

}  // namespace bw
