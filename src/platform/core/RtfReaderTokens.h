// The RTF reader's bottom layer: the code pages text bytes are decoded in, and the
// tokenizer that splits the bytes into groups, control words and text bytes.
#pragma once

#include "platform/core/SymbolFonts.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <climits>
#include <string_view>

namespace bw::rtf::reader {

// Not code pages: the bytes of a symbol font are its glyphs, read by the font's own table.
// Each symbol font has one of these numbers: kSymbolCodePages plus its SymbolFont.
constexpr int kSymbolCodePages = 0x10000;

inline int symbolCodePage(symbols::SymbolFont font)
{
    return kSymbolCodePages + int(font);
}

inline bool isSymbolCodePage(int codePage)
{
    return codePage >= kSymbolCodePages && codePage <= symbolCodePage(symbols::SymbolFont::Unknown);
}

inline symbols::SymbolFont symbolFontOf(int codePage)
{
    return symbols::SymbolFont(codePage - kSymbolCodePages);
}

// Code page of a font's character set, as Word, LibreOffice and the program's converter
// read it: "ANSI" (0) text in windows-1252, "default" (1) text in the document's ANSI code
// page, OEM and Macintosh text in the code pages a Russian system uses for them. A font
// with no character set is in the document's ANSI code page.
int charsetToCodePage(int charset, int ansiCodePage);

// Appends the bytes decoded in the code page; bytes that stand for no character are dropped.
void decodeBytes(const QByteArray& bytes, int codePage, QString& out);

// Appends a character, as two UTF-16 units beyond the BMP.
inline void appendCode(char32_t c, QString& out)
{
    if (QChar::requiresSurrogates(c)) {
        out += QChar(QChar::highSurrogate(c));
        out += QChar(QChar::lowSurrogate(c));
    } else {
        out += QChar(char16_t(c));
    }
}

// Text bytes of one code page, decoded together so that the two bytes of a double-byte
// character meet however they were written (\'hh or raw).
class ByteRun
{
public:
    void add(char byte, int codePage, QString& out)
    {
        if (codePage != codePage_)
            flushTo(out);
        codePage_ = codePage;
        bytes_ += byte;
    }

    void flushTo(QString& out)
    {
        if (bytes_.isEmpty())
            return;
        decodeBytes(bytes_, codePage_, out);
        bytes_.clear();
    }

private:
    QByteArray bytes_;
    int codePage_ = 0;
};

struct Token
{
    enum Kind { End, GroupStart, GroupEnd, ControlWord, ControlSymbol, Byte };
    Kind kind = End;
    std::string_view word;  // ControlWord: the letters
    bool hasParam = false;
    int param = 0;
    char ch = 0;  // ControlSymbol: the symbol; Byte: a text byte, raw or from \'hh
    std::string_view binary;  // \binN: the N bytes that follow it

    static Token make(Kind kind, char ch = 0)
    {
        Token t;
        t.kind = kind;
        t.ch = ch;
        return t;
    }
};

inline bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

class Tokenizer
{
public:
    Tokenizer(const QByteArray& data, qsizetype start)
        : data_(data.constData()), size_(data.size()), pos_(start)
    {
    }

    Token next()
    {
        while (pos_ < size_) {
            const char c = data_[pos_++];
            switch (c) {
            case '{':
                return Token::make(Token::GroupStart);
            case '}':
                return Token::make(Token::GroupEnd);
            case '\r':
            case '\n':
                continue;  // line breaks of the file are not text
            case '\\':
                if (pos_ == size_)
                    return {};
                if (isLetter(data_[pos_]))
                    return controlWord();
                if (data_[pos_] == '\'') {
                    ++pos_;
                    if (const int byte = hexByte(); byte >= 0)
                        return Token::make(Token::Byte, static_cast<char>(byte));
                    continue;  // a malformed \' escape is dropped
                }
                return Token::make(Token::ControlSymbol, data_[pos_++]);
            default:
                return Token::make(Token::Byte, c);
            }
        }
        return {};
    }

private:
    // The two hex digits after \', or -1 (having consumed the valid digits) when they
    // are missing.
    int hexByte()
    {
        int value = 0;
        for (int i = 0; i < 2; ++i) {
            const int digit = pos_ < size_ ? hexValue(data_[pos_]) : -1;
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
            ++pos_;
        }
        return value;
    }

    Token controlWord()
    {
        Token t = Token::make(Token::ControlWord);
        const qsizetype start = pos_;
        while (pos_ < size_ && isLetter(data_[pos_]))
            ++pos_;
        t.word = std::string_view(data_ + start, static_cast<size_t>(pos_ - start));

        bool negative = false;
        if (pos_ + 1 < size_ && data_[pos_] == '-' && isDigit(data_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        long long value = 0;
        while (pos_ < size_ && isDigit(data_[pos_])) {
            value = std::min<long long>(value * 10 + (data_[pos_] - '0'), INT_MAX);
            t.hasParam = true;
            ++pos_;
        }
        t.param = static_cast<int>(negative ? -value : value);
        if (pos_ < size_ && data_[pos_] == ' ')
            ++pos_;  // the delimiting blank belongs to the control word

        if (t.word == "bin" && t.param > 0) {  // binary data follows: never text
            const qsizetype length = std::min<qsizetype>(t.param, size_ - pos_);
            t.binary = std::string_view(data_ + pos_, static_cast<size_t>(length));
            pos_ += length;
        }
        return t;
    }

    const char* data_;
    qsizetype size_;
    qsizetype pos_;
};

}  // namespace bw::rtf::reader
