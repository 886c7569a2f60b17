// Decoding of a result file's raw bytes to the core's UTF-8 text.
//
// A byte-order mark selects UTF-8, UTF-16 LE or UTF-16 BE. Without one, text
// that is valid UTF-8 is taken as such and anything else as Windows-1252,
// which is what the rig's Windows machines write. Broken input (a lone
// surrogate, an odd trailing byte, an invalid sequence after a UTF-8 mark)
// and NUL characters come out as U+FFFD, so the text never holds a NUL.
#pragma once

#include <string>
#include <string_view>

namespace tally {

enum class TextEncoding { Utf8, Utf8Bom, Utf16Le, Utf16Be, Windows1252 };

// Which encoding DecodeResultText applies to these bytes.
TextEncoding DetectTextEncoding(std::string_view bytes);

std::string DecodeResultText(std::string_view bytes);

// The same decoding without a copy where none is needed: returns a view of
// `bytes` itself when they already are clean UTF-8 (the mark skipped), else
// a view of `storage`, which then holds the converted text.
std::string_view DecodeResultTextView(std::string_view bytes, std::string& storage);

// Decodes one piece of a file whose encoding is already decided (the mark
// left off), cut at a line break or at the file's end, so that the pieces
// decode exactly as the whole file would. Gives false only for Utf8 when
// the piece is not UTF-8: the whole file is then Windows-1252.
bool DecodePiece(std::string_view bytes, TextEncoding encoding, std::string& storage, std::string_view& text);

}  // namespace tally
