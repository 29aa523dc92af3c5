// `dump --html`: a self-contained HTML byte map of content strings, drawn from
// the checking read's report (its FieldSpan list and notes). No network access
// and no external file: the style and the script are in the page.
//
// Per content string, a section with:
//   - the verdict, the kind and the notes;
//   - a hex grid of the decoded bytes, coloured by field; bytes of a field cut
//     short, bytes at a damage note's offset and bytes no field read (unread)
//     are marked;
//   - the field table: one row per FieldSpan, <tr class="field"
//     data-path="..." data-start="offset" data-end="offset+held"
//     data-wanted="wanted">, in reading order.
// Hovering or selecting (click) a row highlights its bytes; hovering or
// selecting a byte highlights its row. A page of many sections ends with a
// table of contents (<nav id="toc">) that marks the damaged ones.
//
// A script error on the page is written into <div id="script-errors">, so that
// a test reading the DOM back sees it.
//
// Sections show at most kHtmlMaxBytes bytes and kHtmlMaxFields rows, and say
// when they show fewer.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Text.h"
#include "meridel/inspect/ContentCheck.h"

namespace mdlcontent {

inline constexpr std::size_t kHtmlMaxBytes = 1 << 16;
inline constexpr std::size_t kHtmlMaxFields = 20000;

struct HtmlTocEntry {
  std::string id;
  std::string heading;
  std::string kind;  // empty for an unknown kind
  std::string verdict;
};

std::string htmlDocumentStart(const std::string& title);
// `report` must hold field spans (CheckOptions::recordFields); `check` is its
// check object (with any note the tool added).
std::string htmlSection(const MeridelExtensionData::ContentReport& report, const Json& check,
                        const std::string& text, const std::string& id, const std::string& heading);
std::string htmlToc(const std::vector<HtmlTocEntry>& entries);
std::string htmlDocumentEnd();

// Text with &, <, >, " and ' escaped.
std::string htmlEscape(const std::string& text);

}  // namespace mdlcontent
