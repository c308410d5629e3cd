#pragma once

namespace ZEF_kelo {

// Maps of the single-byte code pages the library knows, from byte to Unicode
// code point. Each writes all 256 entries of `map`; the XML reader hands them
// to the XML parser for documents declared in these encodings.
void cp1250_unicode(int* map);      // Windows code page 1250 (Central European)
void cp1251_unicode(int* map);      // Windows code page 1251 (Cyrillic)
void iso_8859_2_unicode(int* map);  // ISO/IEC 8859-2 (Latin-2)
void ascii(int* map);               // every byte is the code point of its value

// In-place converters of a NUL-terminated UTF-8 text to one byte per code
// point; they return `text`. A code point the code page lacks is written as
// its low 8 bits, or as '?' where those bits are zero, which would otherwise
// end the text early. utf8_ascii writes the low 8 bits of every code point.
char* utf8_cp1250(char* text);
char* utf8_cp1251(char* text);
char* utf8_iso_8859_2(char* text);
char* utf8_ascii(char* text);

}  // namespace ZEF_kelo
