#pragma once

namespace morvidan::preview {

/// The glyph the board's screen shows for `byte` of code page 437: the graphics below 32 and at
/// 127 as their pictures, 128 to 255 as accents, box drawing, blocks and symbols. Byte 0 is a
/// blank, as on the screen. Never fails.
char32_t cp437Glyph(unsigned char byte);

}  // namespace morvidan::preview
