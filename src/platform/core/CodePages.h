// Code pages: windows-1251 both ways from our own table, and the other single-byte
// code pages through iconv, each built once into a 256-entry table.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>

namespace bw::cp {

// A table entry for a byte that the code page does not define.
inline constexpr char16_t kNoChar = 0xFFFF;

// windows-1251 byte -> UTF-16 unit (every byte maps; 0x98 maps to U+0098).
char16_t fromCp1251(unsigned char b);
// UTF-16 unit -> windows-1251 byte, or -1 when the character has no byte there.
int toCp1251(char16_t c);

// Whole strings. Characters without a windows-1251 byte become '?' in toCp1251Bytes.
QString fromCp1251(const QByteArray& bytes);
QByteArray toCp1251Bytes(const QString& text);
// True when every character of text has a windows-1251 byte.
bool fitsCp1251(const QString& text);

// The 256-entry table of a single-byte Windows code page (1250-1258, 874, 866, 10007...),
// built once and cached. Entries the code page does not define are kNoChar. Returns
// nullptr for a code page that is unknown here or not single-byte.
const std::array<char16_t, 256>* singleByteTable(int codePage);

}  // namespace bw::cp
