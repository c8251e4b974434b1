/*
 * Builds an Atom feed of the journal's entries as an XML tree and returns it as UTF-8 text. Board
 * and entry texts pass through typedText, shownText or shownName before they enter the tree, while
 * ids and times go in as they stand. Escaping is left to pugixml when the tree is saved.
 */
#include <pugixml.hpp>
#include <sstream>

#include "feed/text.h"
#include "feed/views.h"

namespace morvidan::feed {

namespace {

void addText(pugi::xml_node parent, const char* name, const std::string& text) {
  parent.append_child(name).text().set(text.c_str());
}

void addLink(pugi::xml_node parent, const std::string& url) {
  pugi::xml_node link = parent.append_child("link");
  link.append_attribute("rel").set_value("alternate");
  link.append_attribute("href").set_value(url.c_str());
}

// "JOHN DOE on node 1", or the line as shown for a line of another layout.
std::string entryTitle(const JournalEntry& entry) {
  if (!entry.caller) return shownText(entry.line);
  return shownName(entry) + " on node " + shownText(entry.node);
}

// "14:02 to 14:31, Uploaded new files!!": the call as the bulletin lists it.
std::string entrySummary(const JournalEntry& entry) {
  if (!entry.caller) return shownText(entry.line);
  // With all parts present this gives "Logged on 14:02, off 14:31: Uploaded new files!!"; a
  // missing time off or comment takes its separator with it.
  std::string summary = "Logged on " + shownText(entry.caller->onTime);
  if (!entry.caller->offTime.empty()) summary += ", off " + shownText(entry.caller->offTime);
  std::string comment = shownText(entry.caller->comment);
  if (!comment.empty()) summary += ": " + comment;
  return summary;
}

}  // namespace

std::string atomView(const std::vector<JournalEntry>& entries, const ViewOptions& options,
                     std::string_view now) {
  pugi::xml_document document;
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("utf-8");
  pugi::xml_node feed = document.append_child("feed");
  feed.append_attribute("xmlns").set_value("http://www.w3.org/2005/Atom");
  std::string board = typedText(options.boardName);
  std::string url = typedText(options.boardUrl);
  addText(feed, "title", "Callers of " + board);
  addText(feed, "id", url);
  addLink(feed, url);
  // Takes the first entry's time, so the entries must come newest first; `now` serves an empty
  // feed only.
  addText(feed, "updated", entries.empty() ? std::string(now) : entries.front().time);
  // The entries name no author of their own, so Atom applies this one to them.
  addText(feed.append_child("author"), "name", board);
  addText(feed, "generator", "morvidan-feed");
  for (const JournalEntry& entry : entries) {
    pugi::xml_node item = feed.append_child("entry");
    addText(item, "title", entryTitle(entry));
    // Needs a bare UUID that stays the same between feeds, because readers recognise an entry by
    // its id.
    addText(item, "id", "urn:uuid:" + entry.id);
    addText(item, "updated", entry.time);
    addText(item, "published", entry.time);
    addLink(item, url);
    addText(item, "summary", entrySummary(entry));
  }
  std::ostringstream out;
  document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

}  // namespace morvidan::feed
