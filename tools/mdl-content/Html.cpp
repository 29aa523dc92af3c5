// `dump --html` (see Html.h).
#include "Html.h"

#include <cstdio>
#include <cstring>

namespace mdlcontent {

namespace md = MeridelExtensionData;

namespace {

// The class names are a contract with the rest of the page: htmlSection and htmlToc write them,
// and kScript toggles `hl` and `sel`. The classes c0 to c7 are eight because htmlSection takes a
// field's index modulo 8; change both together.
const char kStyle[] = R"css(
body{font:14px/1.4 system-ui,sans-serif;margin:1em;color:#222;background:#fff}
body:has(nav#toc){margin-right:18em}
h1{font-size:1.3em}h2{font-size:1.1em;margin:1.2em 0 .4em}
section.content{border-top:1px solid #ccc;padding-top:.5em}
.verdict-clean{color:#176f2c}.verdict-damaged{color:#b00020}.verdict-unknown{color:#8a5a00}
ul.notes{margin:.3em 0;padding-left:1.2em}
li.note-damage,li.note-field-table{color:#b00020}
li.note-leniency,li.note-normalisation,li.note-duplicate-key,li.note-input{color:#555}
.map{display:flex;gap:1.5em;align-items:flex-start}
.grid{font:13px/1.5 ui-monospace,monospace;white-space:nowrap;flex:none;position:sticky;top:0;
 max-height:100vh;overflow:auto;background:#fff}
.grid .row{display:block}
.grid .off{color:#888;margin-right:.8em}
.grid .b{display:inline-block;width:2.1em;text-align:center;cursor:pointer;border-radius:3px;margin:1px 0}
.grid .b.unread{background:repeating-linear-gradient(45deg,#eee,#eee 3px,#fff 3px,#fff 6px);color:#999}
.grid .b.short,.grid .b.damage{outline:2px solid #b00020;outline-offset:-2px}
table.fields{border-collapse:collapse;font-size:13px}
table.fields td,table.fields th{padding:1px .6em;text-align:left;vertical-align:top}
table.fields td.num{text-align:right;font-family:ui-monospace,monospace}
table.fields tr.field{cursor:pointer}
table.fields td.val{overflow-wrap:anywhere;min-width:12em}
table.fields td.name{white-space:nowrap}
table.fields tr.short td.val::after{content:" (cut short)";color:#b00020}
.c0{background:#dbeafe}.c1{background:#fde68a}.c2{background:#d1fae5}.c3{background:#fbcfe8}
.c4{background:#e9d5ff}.c5{background:#fed7aa}.c6{background:#ccfbf1}.c7{background:#e5e7eb}
.hl{box-shadow:inset 0 0 0 2px #1d4ed8;font-weight:bold}
.sel{box-shadow:inset 0 0 0 3px #111;font-weight:bold}
nav#toc{position:fixed;top:0;right:0;width:16em;height:100vh;overflow:auto;border-left:1px solid #ccc;
 padding:.5em 1em;box-sizing:border-box;background:#fafafa}
nav#toc li.damaged a,nav#toc li.unknown a{color:#b00020;font-weight:bold}
#script-errors:not(:empty){background:#fee;border:1px solid #b00020;padding:.5em}
.more{color:#8a5a00}
)css";

// Hover and selection, both ways, for every section of the page.
const char kScript[] = R"js(
(function(){
function rows(sec,f){return sec.querySelectorAll('tr.field[data-f="'+f+'"]');}
function bytes(sec,f){return sec.querySelectorAll('.b[data-f="'+f+'"]');}
function mark(sec,f,cls,on){
  if(f===null||f===undefined||f==='')return;
  rows(sec,f).forEach(function(e){e.classList.toggle(cls,on);});
  bytes(sec,f).forEach(function(e){e.classList.toggle(cls,on);});
}
function fieldOf(t){
  var e=t.closest('tr.field,.b');
  return e?e.getAttribute('data-f'):null;
}
document.querySelectorAll('section.content').forEach(function(sec){
  var hover=null,selected=null;
  sec.addEventListener('mouseover',function(ev){
    var f=fieldOf(ev.target);
    if(f===hover)return;
    mark(sec,hover,'hl',false);hover=f;mark(sec,hover,'hl',true);
  });
  sec.addEventListener('mouseleave',function(){mark(sec,hover,'hl',false);hover=null;});
  sec.addEventListener('click',function(ev){
    var f=fieldOf(ev.target);
    if(f===null)return;
    mark(sec,selected,'sel',false);
    selected=(f===selected)?null:f;
    mark(sec,selected,'sel',true);
    if(selected!==null){var r=rows(sec,selected)[0];if(r&&ev.target.classList.contains('b'))r.scrollIntoView({block:'nearest'});}
  });
});
// With #selftest in the address, click every row and every byte once and
// write what was highlighted into a pre element, id self-test.
if(location.hash==='#selftest'){
  var bad=[],checked=0;
  document.querySelectorAll('section.content').forEach(function(sec){
    sec.querySelectorAll('tr.field').forEach(function(r){
      var f=r.getAttribute('data-f'),s=+r.getAttribute('data-start'),e=+r.getAttribute('data-end');
      r.click();
      var want=0;sec.querySelectorAll('.b').forEach(function(b){var i=+b.getAttribute('data-i');if(i>=s&&i<e&&b.getAttribute('data-f')===f)want++;});
      var got=sec.querySelectorAll('.b.sel').length;
      if(got!==want||!r.classList.contains('sel'))bad.push(sec.id+' row '+f+': '+got+' of '+want+' bytes');
      r.click();checked++;
    });
    sec.querySelectorAll('.b[data-f]').forEach(function(b){
      b.click();
      var r=sec.querySelector('tr.field.sel');
      if(!r||r.getAttribute('data-f')!==b.getAttribute('data-f'))bad.push(sec.id+' byte '+b.getAttribute('data-i'));
      b.click();checked++;
    });
  });
  var out=document.createElement('pre');out.id='self-test';
  out.textContent=bad.length?('FAIL '+bad.join('; ')):('OK '+checked);
  document.body.appendChild(out);
}
document.body.setAttribute('data-ready','1');
})();
)js";

// Pads to at least four digits and grows beyond that: 16 gives "0010", 65536 gives "10000". With
// kHtmlMaxBytes at 65536 the last row starts at 65520, "FFF0", so the offset column keeps one
// width.
std::string hex8(std::uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%04llX", static_cast<unsigned long long>(v));
  return buf;
}

// Returns plain text, not HTML: htmlSection passes the result through htmlEscape. The number cases
// read f.number, the text cases f.text, so which member matters depends on the encoding.
std::string fieldValue(const md::FieldSpan& f) {
  using E = md::FieldSpan::Encoding;
  switch (f.encoding) {
    case E::kU8:
    case E::kU32:
      return std::to_string(f.number);
    case E::kWideCount:
      return std::to_string(f.number) + (f.number == 1 ? " unit" : " units");
    case E::kNarrowCount:
      return std::to_string(f.number) + (f.number == 1 ? " byte" : " bytes");
    case E::kI32:
      // The stored number is unsigned. It is cut to 32 bits before the sign is applied, so
      // 4294967295 (FFFFFFFF) is shown as -1.
      return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(f.number)));
    case E::kBool8:
      return f.number != 0 ? "true" : "false";
    case E::kF64: {
      double d;
      const std::uint64_t bits = f.number;
      // The number holds the bit pattern of the double, not its value. Copying the bytes keeps the
      // pattern; a conversion would turn the pattern itself into a large number.
      std::memcpy(&d, &bits, sizeof d);
      return showDouble(d);
    }
    case E::kGuid:
      return f.text;
    case E::kWideUnits:
    case E::kNarrowBytes:
      return showBytesText(f.text);
    case E::kBlobBytes:
      return std::to_string(f.number) + " bytes";
  }
  // Reached only by an encoding that no case names, as the switch has no default; such a field
  // gets an empty value cell.
  return std::string();
}

// The field column: the path, and "length" on the count of a text's units or
// bytes, which has the text's path.
std::string fieldName(const md::FieldSpan& f) {
  using E = md::FieldSpan::Encoding;
  if (f.encoding == E::kWideCount || f.encoding == E::kNarrowCount) return f.path + " length";
  return f.path;
}

}  // namespace

// Escapes both kinds of quote, so the result can stand in element text and in a quoted attribute.
// One pass over the input means an entity just written is not escaped again: "<" gives "&lt;", not
// "&amp;lt;". Bytes of multi-byte UTF-8 characters match no case and pass unchanged.
std::string htmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Leaves the body element open: the caller appends the sections, then the table of contents if
// there is one, and last htmlDocumentEnd, which closes it.
std::string htmlDocumentStart(const std::string& title) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width\">\n<title>";
  out += htmlEscape(title);
  // The error handler stands in the head so that it is in place before the page's main script runs
  // at the end of the body. It looks the script-errors element up when an error occurs, not when
  // it is installed, because that element comes later in the page.
  out +=
      "</title>\n<script>window.onerror=function(m,s,l,c){var e=document.getElementById("
      "'script-errors');if(e){e.textContent+='script error: '+m+' at '+l+':'+c+'\\n';}"
      "return false;};</script>\n<style>";
  out += kStyle;
  out += "</style></head>\n<body>\n<div id=\"script-errors\"></div>\n<h1>";
  out += htmlEscape(title);
  out += "</h1>\n";
  return out;
}

// The bytes and the field spans come from `report`, the verdict, kind and listed notes from
// `check`. `check` is const, so every key read here must exist: operator[] on a const object does
// not add a missing one. A kind that is not a string, such as null, becomes "unknown kind".
std::string htmlSection(const md::ContentReport& report, const Json& check, const std::string& text,
                        const std::string& id, const std::string& heading) {
  const std::string verdict = check["verdict"].get<std::string>();
  const std::string kind = check["kind"].is_string() ? check["kind"].get<std::string>() : "";
  const std::vector<std::uint8_t>& bytes = report.bytes;
  // Both limits are applied once here, and the grid, the table and the per-byte vectors use these
  // two counts. Content of 70000 bytes gets 65536 cells and the line that says so.
  const std::size_t shownBytes = std::min(bytes.size(), kHtmlMaxBytes);
  const std::size_t shownFields = std::min(report.fields.size(), kHtmlMaxFields);

  // Which field each byte belongs to (the last span that covers it), and the
  // bytes of fields cut short and at damage notes.
  std::vector<long> owner(shownBytes, -1);
  // One flag per shown byte, set by two sources: the cut fields below and the damage notes after
  // them. It is kept apart from `owner`, so a later span can take over a byte without clearing its
  // mark.
  std::vector<char> damaged(shownBytes, 0);
  for (std::size_t i = 0; i < shownFields; ++i) {
    const md::FieldSpan& f = report.fields[i];
    // Covers `held`, the bytes really present, not `wanted`. Later spans overwrite earlier ones:
    // if field 0 holds bytes 0 to 7 and field 3 holds bytes 4 to 7, the last four belong to field
    // 3. The second bound keeps the writes inside the vectors.
    for (std::uint64_t b = f.offset; b < f.offset + f.held && b < shownBytes; ++b) {
      owner[b] = static_cast<long>(i);
      if (f.held < f.wanted) damaged[b] = 1;
    }
  }
  for (const md::ContentNote& n : report.notes) {
    // A note's offset may lie at or beyond the end of the shown bytes, where there is no cell to
    // mark. Such a note, like a damage note without a path, still appears in the list if `check`
    // holds it.
    if (n.category == md::NoteCategory::kDamage && !n.path.empty() && n.offset < shownBytes) {
      damaged[n.offset] = 1;
    }
  }

  // The id is the target of the links htmlToc writes, so the HtmlTocEntry of this section must
  // carry the same one.
  std::string out = "<section class=\"content\" id=\"" + htmlEscape(id) + "\" data-verdict=\"" +
                    verdict + "\" data-kind=\"" + kind + "\">\n<h2>" + htmlEscape(heading) + ": " +
                    (kind.empty() ? "unknown kind" : kind) + ", <span class=\"verdict-" + verdict +
                    "\">" + verdict + "</span></h2>\n";
  out += "<p>" + std::to_string(text.size()) + " characters of Base64, " +
         std::to_string(bytes.size()) + " bytes</p>\n<ul class=\"notes\">\n";
  // Listed from `check` and not from `report`, so that notes the tool added are shown too. Only
  // the report's own notes mark bytes in the grid.
  for (const Json& n : check["notes"]) {
    const std::string category = n["category"].get<std::string>();
    out += "<li class=\"note-" + category + "\">[" + category + "] " +
           htmlEscape(n["code"].get<std::string>());
    const std::string path = n["path"].get<std::string>();
    if (!path.empty()) out += " at " + htmlEscape(path);
    out += " (offset " + std::to_string(n["offset"].get<std::uint64_t>()) +
           "): " + htmlEscape(n["detail"].get<std::string>()) + "</li>\n";
  }
  out += "</ul>\n<div class=\"map\">\n<div class=\"grid\">\n";
  // Sixteen bytes to a row, the last row possibly shorter: 20 bytes give rows at 0 and 16, the
  // second with four cells. Empty content gives no row.
  for (std::size_t row = 0; row < shownBytes; row += 16) {
    out += "<span class=\"row\"><span class=\"off\">" + hex8(row) + "</span>";
    for (std::size_t b = row; b < row + 16 && b < shownBytes; ++b) {
      char cell[8];
      std::snprintf(cell, sizeof cell, "%02X", bytes[b]);
      out += "<span class=\"b";
      if (owner[b] >= 0) {
        // The same modulo as in the field table, so a byte and its row share a colour: field 9 is
        // c1 in both places. Neighbouring fields differ, but every eighth repeats, so the script
        // matches on data-f and not on colour.
        out += " c" + std::to_string(owner[b] % 8);
      } else {
        out += " unread";
      }
      if (b >= report.unreadOffset && owner[b] < 0) out += " past";
      if (damaged[b]) out += " damage";
      out += "\" data-i=\"" + std::to_string(b) + "\"";
      // Left out for a byte without a field. The script then reads null for it, so hovering
      // highlights nothing, a click leaves the selection as it is, and the self-test passes it
      // over.
      if (owner[b] >= 0) out += " data-f=\"" + std::to_string(owner[b]) + "\"";
      out += ">";
      out += cell;
      out += "</span>";
    }
    out += "</span>\n";
  }
  if (shownBytes < bytes.size()) {
    out += "<p class=\"more\">the first " + std::to_string(shownBytes) + " of " +
           std::to_string(bytes.size()) + " bytes are shown</p>\n";
  }
  out +=
      "</div>\n<table class=\"fields\"><thead><tr><th>#</th><th>offset</th><th>bytes</th>"
      "<th>field</th><th>value</th></tr></thead><tbody>\n";
  for (std::size_t i = 0; i < shownFields; ++i) {
    const md::FieldSpan& f = report.fields[i];
    const bool cut = f.held < f.wanted;
    // data-f ties the row to its bytes; data-start and data-end are what the self-test counts
    // cells against, the end being exclusive. A field at offset 4 that holds 3 of 4 wanted bytes
    // gets data-start 4, data-end 7, the class `short` and the text "3 of 4".
    out += "<tr class=\"field c" + std::to_string(i % 8) + (cut ? " short" : "") + "\" data-f=\"" +
           std::to_string(i) + "\" data-path=\"" + htmlEscape(f.path) + "\" data-start=\"" +
           std::to_string(f.offset) + "\" data-end=\"" + std::to_string(f.offset + f.held) +
           "\" data-wanted=\"" + std::to_string(f.wanted) + "\"><td class=\"num\">" +
           std::to_string(i) + "</td><td class=\"num\">" + std::to_string(f.offset) +
           "</td><td class=\"num\">" +
           (cut ? std::to_string(f.held) + " of " + std::to_string(f.wanted)
                : std::to_string(f.held)) +
           "</td><td class=\"name\">" + htmlEscape(fieldName(f)) + "</td><td class=\"val\">" +
           htmlEscape(fieldValue(f)) + "</td></tr>\n";
  }
  out += "</tbody></table>\n";
  if (shownFields < report.fields.size()) {
    out += "<p class=\"more\">the first " + std::to_string(shownFields) + " of " +
           std::to_string(report.fields.size()) + " fields are shown</p>\n";
  }
  // Closes the map, which holds the grid and the table side by side, and then the section.
  out += "</div>\n</section>\n";
  return out;
}

// The verdict doubles as the class of the list item, and the style marks `damaged` and `unknown`.
// The style also widens the body's right margin only when this nav is present, so a page without
// it keeps its full width.
std::string htmlToc(const std::vector<HtmlTocEntry>& entries) {
  std::string out = "<nav id=\"toc\"><h2>Contents</h2><ol>\n";
  for (const HtmlTocEntry& e : entries) {
    out += "<li class=\"" + e.verdict + "\"><a href=\"#" + htmlEscape(e.id) + "\">" +
           htmlEscape(e.heading) + "</a> " + (e.kind.empty() ? "unknown kind" : e.kind) + ", " +
           e.verdict + "</li>\n";
  }
  return out + "</ol></nav>\n";
}

// The script goes last because it looks the sections up once, when it runs; a section added after
// it would get no hover or click handlers. The explicit std::string is needed because two
// character arrays cannot be joined with +.
std::string htmlDocumentEnd() {
  return std::string("<script>") + kScript + "</script>\n</body></html>\n";
}

}  // namespace mdlcontent
