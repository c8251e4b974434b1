#pragma once

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "textfile/channels.h"

namespace morvidan {

/// The longest text the program holds; a longer field or line fails with code 5.
inline constexpr std::size_t kMaxTextLength = 32767;

/// A variable of a read statement: a text or a single-precision number.
using FieldTarget = std::variant<std::string*, float*>;

/// One read statement: each variable in turn takes the next field of the input channel, and is
/// assigned as soon as its field has been read. The channel is left right behind the last
/// field's terminator. Throws FailureCode 52 (not open), 62 (output or append channel, or no
/// data left for a field), 5 (a field longer than 32,767 characters), 6 (a number out of range),
/// 70, 75, 57 (a failing system read).
void readFields(Channels& channels, int channel, std::initializer_list<FieldTarget> variables);

/// One text field: quoted ("...", kept as it is) or unquoted (up to a comma or CR, leading
/// blanks and tabs and trailing blanks removed). Throws as readFields.
std::string readTextField(Channel& channel);

/// One number field, up to a blank, comma or CR. Throws as readFields.
float readNumberField(Channel& channel);

/// One whole line up to a CR (which, with one LF behind it, is consumed); LFs and a CR after
/// LFs stay in the line, NULs are dropped, the end of data ends the last line. Throws
/// FailureCode 52, 62 (no data left), 5 (longer than 32,767 characters), 70, 75, 57.
std::string readLine(Channels& channels, int channel);

/// The same as readLine, into `line`, whose room is used again. Throws as readLine.
void readLineInto(Channel& input, std::string& line);

/// Called with a line that holds at least one of the searched texts, and a mask of those it
/// holds (bit i for text i). The line's bytes stay valid only during the call.
using MarkedLine = std::function<void(std::string_view line, unsigned found)>;

/// Reads the rest of the input channel line by line, exactly as readLine calls until the end
/// of data would, and hands `onMarked` each line that holds one of `texts` (at most 8, none
/// empty, none holding CR, LF or NUL). Lines that lie inside one read-ahead block are searched
/// where they are, without a copy. Throws FailureCode 52, 62, 5 (a line longer than 32,767
/// characters, everything before it read and handed over), 70, 75, 57.
void scanMarkedLines(Channels& channels, int channel, std::span<const std::string_view> texts,
                     const MarkedLine& onMarked);

}  // namespace morvidan
