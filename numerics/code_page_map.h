#pragma once

namespace ZEF_kelo {

// The single-byte encodings that documents may declare beyond those the XML
// parser knows itself; identity reads every byte as the code point of the same
// value.
enum class CodePage { cp1250, cp1251, iso_8859_2, identity };

// Fills map[0..255] with the code point of each byte in that encoding.
void code_page_map(CodePage page, int* map);

}  // namespace ZEF_kelo
