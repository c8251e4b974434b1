#include "textfile/writer.h"

#include "textfile/number_text.h"

namespace morvidan {

void Writer::selectOutput(int channel) {
  channels_.outputChannel(channel).beginStatement();
  selected_ = channel;
}

void Writer::write(std::string_view bytes, LineEnd end) {
  // The channel is looked up for every item: it may have been lost to a full disk meanwhile.
  Channel& output = channels_.outputChannel(selected_);
  output.put(bytes);
  if (end == LineEnd::yes) output.put("\r\n");
}

void Writer::writeText(std::string_view text, LineEnd end) { write(text, end); }

void Writer::writeInteger(std::int16_t value, LineEnd end) { write(formatInteger(value), end); }

void Writer::writeSingle(float value, LineEnd end) { write(formatSingle(value), end); }

}  // namespace morvidan
