// The RTF-to-text converter: turns a value's RTF, as the rich-edit control stores it,
// into the visible text with XML special characters escaped, each character taken from
// its font's code page, written in the run's output encoding and optionally marked up
// with <i>, <sup> and <sub>.
//
// It is a small RTF reader of its own, with module state for one conversion at a time
// (GUI thread only). It understands the subset that the rich-edit control writes and
// ignores every other control word.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace bw {

// Run mode of a writer or preview; it is also the converter's output encoding.
enum TRunMode : int
{
    rmPreview = 0,  // UTF-8
    rmTest = 1,     // UTF-8
    rmUnicode = 2,  // UTF-16LE
    rmAnsi = 3,     // windows-1251, other characters as numeric character references
};

// Markup flags of one converted value (the run's ValueFlag).
enum TMarkupFlag : int
{
    mfItalicBold = 1,  // <i> tags
    mfSupSub = 2,      // <sup> and <sub> tags
};

// Result codes of RtfToText.
enum TRtfResult : int
{
    rtfDone = 0,
    rtfUnmatchedClose = 1,  // a "}" with no open group: conversion stopped there
    rtfNoGroupRecord = 2,   // no room for another group record: stopped
    rtfGroupsOpen = 3,      // input ended with groups still open
    rtfBadHexDigit = 4,     // a byte after \' that is not a hex digit: stopped
};

// The input stream of the converter: the bytes and a read position.
struct RtfStream
{
    QByteArrayView bytes;
    qsizetype pos = 0;
};

// The next byte as 0..255 with the position advanced by one, or -1 at the end
// (position unchanged).
int RtfReadByte(RtfStream& stream);
// Moves the position back by one byte (never before the start).
void RtfUnreadByte(RtfStream& stream);

// Appends the visible text of rtf (read from its start) to out. markup is a combination
// of TMarkupFlag, encoding a TRunMode. What was written before a stop stays in out; tags
// still open are closed in any case, so every value is balanced markup.
int RtfToText(QByteArrayView rtf, QByteArray& out, int markup, int encoding);

// One value as the writers convert it: the run's state passed in, what it produced
// passed back.
struct RtfValueRequest
{
    QByteArrayView rtf;    // the node's Content
    int mode = rmPreview;  // the run's Mode
    int valueFlag = 0;     // the run's ValueFlag
};

struct RtfValueResult
{
    int code = rtfDone;       // TRtfResult
    qsizetype appended = 0;   // bytes appended to the output
};

RtfValueResult RtfConvertValue(const RtfValueRequest& request, QByteArray& out);

// The fixed mappings of the converter.
// Font character set (\fcharset) to code page; 0, 1, 2 are the system's ANSI, OEM and
// Macintosh code pages, 42 the Symbol font, 128/129/134 the double-byte Cyrillic markers.
// Unknown character sets give defaultCodePage.
int CharsetToCodePage(int charset, int defaultCodePage);
// The numbers CharsetToCodePage gives that are not code pages themselves.
inline constexpr int kCharsetSystemAnsi = 0;
inline constexpr int kCharsetSystemOem = 1;
inline constexpr int kCharsetSystemMac = 2;
inline constexpr int kCharsetSymbol = 42;
inline constexpr int kCharsetShiftJis = 128;
inline constexpr int kCharsetHangul = 129;
inline constexpr int kCharsetGb2312 = 134;
// A byte of the Symbol font to Unicode; 0 means "write nothing".
char16_t SymbolToUnicode(unsigned char c);
// Cyrillic letters and a few signs of the Shift-JIS, GB2312 and Korean fonts.
char16_t ShiftJisCyrillic(unsigned char lead, unsigned char second);
char16_t Gb2312Cyrillic(unsigned char lead, unsigned char second);
char16_t HangulCyrillic(unsigned char lead, unsigned char second);

}  // namespace bw
