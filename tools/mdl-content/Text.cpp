// Value forms shared by dump, decode and encode (see Text.h).
#include "Text.h"

#include <cmath>
#include <cstring>

#include "Errors.h"
#include "meridel/host/QelGUID.h"
#include "meridel/text/GuidText.h"
#include "meridel/text/HexText.h"
#include "meridel/text/UnicodeText.h"

namespace mdlcontent {

namespace {

using MeridelExtensionData::AppendHexByte;
using MeridelExtensionData::AppendUtf8;
using MeridelExtensionData::HexDigitValue;

// "\u00E9": a unit up to 0xFFFF as four upper-case hex digits.
void appendUnitEscape(std::string& out, std::uint32_t unit) {
  // Two bytes are written, high one first, so a unit above 0xFFFF would lose its top bits. Callers
  // pass control characters and lone surrogates, which fit.
  out += "\\u";
  AppendHexByte(out, static_cast<std::uint8_t>(unit >> 8));
  AppendHexByte(out, static_cast<std::uint8_t>(unit & 0xFF));
}

bool isHighSurrogate(std::uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(std::uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Length of the well-formed UTF-8 sequence at bytes[i], or 0 when there is none.
std::size_t utf8SequenceAt(const std::string& bytes, std::size_t i, std::uint32_t& cp) {
  // Read as unsigned, because where char is signed a byte such as 0xC3 would be negative and pass
  // the ASCII test below.
  const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
  const std::uint8_t c = b(i);
  std::size_t len;
  std::uint32_t min;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    // min is the smallest code point that needs this length. The bytes C0 80 decode to 0, which is
    // below 0x80, so the last check refuses them as overlong.
    len = 2, min = 0x80, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, min = 0x800, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, min = 0x10000, cp = c & 0x07;
  } else {
    return 0;
  }
  // Tested before any continuation byte is read, so a sequence cut off by the end of the text
  // gives 0 instead of a read past it.
  if (i + len > bytes.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

void appendEscapedCodePoint(std::string& out, std::uint32_t cp) {
  switch (cp) {
    case 0:
      out += "\\0";
      return;
    case '"':
      out += "\\\"";
      return;
    case '\\':
      // The backslash is doubled so that a literal one in the text can be told from the start of
      // an escape.
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  // Covers the control characters without a short form, including 0x80 to 0x9F, which would
  // otherwise reach a terminal as controls.
  if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
    appendUnitEscape(out, cp);
    return;
  }
  AppendUtf8(out, cp);
}

[[noreturn]] void fault(const char* label, const std::string& path, const std::string& what) {
  throw JsonValueError(
      std::string(label) + " at " + (path.empty() ? std::string("/") : path) + ": " + what, path);
}

[[noreturn]] void badValue(const std::string& path, const std::string& what) {
  fault("bad value", path, what);
}

[[noreturn]] void wrongType(const std::string& path, const std::string& what) {
  fault("wrong type", path, what);
}

}  // namespace

// Shows at most maxShown bytes, and the ellipsis appears just when some were left out: five bytes
// with a limit of three print three pairs and the mark.
std::string hexRun(const std::uint8_t* bytes, std::size_t n, std::size_t maxShown) {
  std::string out;
  const std::size_t shown = n < maxShown ? n : maxShown;
  for (std::size_t i = 0; i < shown; ++i) {
    if (i != 0) out += ' ';
    AppendHexByte(out, bytes[i]);
  }
  if (shown < n) out += " \u2026";
  return out;
}

std::string hexString(const std::uint8_t* bytes, std::size_t n) {
  std::string out;
  out.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) AppendHexByte(out, bytes[i]);
  return out;
}

// Decodes into a local vector and swaps at the end, so out keeps its old contents on failure. An
// empty text is valid and gives no bytes.
bool parseHexString(const std::string& text, std::vector<std::uint8_t>& out) {
  if (text.size() % 2 != 0) return false;
  std::vector<std::uint8_t> bytes(text.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int hi = HexDigitValue(text[2 * i]);
    const int lo = HexDigitValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  out.swap(bytes);
  return true;
}

std::string guidText(const std::uint32_t words[4]) {
  const unsigned long w[4] = {words[0], words[1], words[2], words[3]};
  QelGUID guid(QelGUID::kCreateNil);
  guid.SetGUID(w);
  return MeridelExtensionData::GuidToText(guid);
}

bool parseGuidText(const std::string& text, std::uint32_t words[4]) {
  // Groups of 8-4-4-4-12 hex digits; the digits in order are w0, w1, w2, w3.
  if (text.size() != 36) return false;
  std::uint32_t w[4] = {0, 0, 0, 0};
  int digit = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return false;
      continue;
    }
    const int v = HexDigitValue(text[i]);
    if (v < 0) return false;
    // Eight digits fill one word, regardless of the hyphens: 0A0B0C0D-1A1B-2A2B gives w[0] =
    // 0x0A0B0C0D and w[1] = 0x1A1B2A2B. The length and hyphen checks leave exactly 32 digits, so
    // the index stays below 4.
    w[digit / 8] = (w[digit / 8] << 4) | static_cast<std::uint32_t>(v);
    ++digit;
  }
  // Copied only after the whole text has passed, so words is untouched when the result is false.
  for (int i = 0; i < 4; ++i) words[i] = w[i];
  return true;
}

void guidWordsFromBytes(const std::uint8_t bytes[16], std::uint32_t words[4]) {
  for (int w = 0; w < 4; ++w) {
    const std::uint8_t* p = bytes + 4 * w;
    // Assembles each word from little-endian bytes whatever the host's byte order: 0D 0C 0B 0A
    // becomes 0x0A0B0C0D. The casts keep the shift by 24 out of signed int.
    words[w] = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
               (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  }
}

bool isWellFormedUtf16(const std::u16string& units) {
  return MeridelExtensionData::IsWellFormedUtf16(units);
}

bool isValidUtf8(const std::string& bytes) {
  std::uint32_t cp;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t len = utf8SequenceAt(bytes, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

Json wideTextJson(const std::u16string& units) {
  // Well-formed units are exactly their UTF-8.
  if (isWellFormedUtf16(units)) return Json(MeridelExtensionData::Utf16ToUtf8(units));
  // Ill-formed units have no UTF-8 form, so they are listed as numbers: a lone 0xD800 becomes
  // {"utf16": [55296]}.
  Json list = Json::array();
  for (char16_t u : units) list.push_back(static_cast<unsigned>(u));
  return Json{{"utf16", list}};
}

std::u16string wideTextFromJson(const Json& value, const std::string& path) {
  std::u16string units;
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    std::uint32_t cp;
    for (std::size_t i = 0; i < s.size();) {
      const std::size_t len = utf8SequenceAt(s, i, cp);
      if (len == 0) badValue(path, "the text is not valid UTF-8");
      if (cp == 0) badValue(path, "a text cannot hold NUL (the library writes up to the first)");
      if (cp >= 0x10000) {
        // Splits a code point beyond 16 bits into a surrogate pair: for 0x1F600 the rest is
        // 0xF600, which gives 0xD83D and 0xDE00.
        units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        units += static_cast<char16_t>(cp);
      }
      i += len;
    }
    return units;
  }
  // The size test refuses objects with extra members, and contains() must come before the const
  // operator[], which requires the key to exist. Surrogates are not checked for pairing, since
  // this form exists to carry ill-formed text.
  if (value.is_object() && value.size() == 1 && value.contains("utf16") &&
      value["utf16"].is_array()) {
    std::size_t i = 0;
    for (const Json& u : value["utf16"]) {
      const std::string at = path + "/utf16/" + std::to_string(i++);
      if (!u.is_number_integer()) wrongType(at, "a UTF-16 unit must be an integer");
      // The sign is tested on the signed value first, because reading -1 as unsigned would give a
      // huge number.
      const bool negative =
          u.is_number_integer() && !u.is_number_unsigned() && u.get<long long>() < 0;
      if (negative || u.get<unsigned long long>() < 1 || u.get<unsigned long long>() > 0xFFFF) {
        fault("value out of range", at, "a UTF-16 unit must be 1 to 65535");
      }
      units += static_cast<char16_t>(u.get<unsigned long long>());
    }
    return units;
  }
  wrongType(path, "expected a text: a string or {\"utf16\": [units]}");
}

std::string showWideText(const std::u16string& units) {
  std::string out = "\"";
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t cp = units[i];
    if (isHighSurrogate(cp) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
      // Undoes the split in wideTextFromJson(): 0xD83D and 0xDE00 give 0x1F600. The extra ++i
      // skips the low half, which has been used here.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
      ++i;
    } else if (isHighSurrogate(cp) || isLowSurrogate(cp)) {
      appendUnitEscape(out, cp);
      continue;
    }
    appendEscapedCodePoint(out, cp);
  }
  return out + "\"";
}

Json keyJson(const std::string& bytes) {
  // Any valid UTF-8 stays a plain string; other bytes go into a {"bytes": "HEX"} object, which
  // keyFromJson() turns back into the same bytes.
  if (isValidUtf8(bytes)) return Json(bytes);
  return Json{
      {"bytes", hexString(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())}};
}

std::string keyFromJson(const Json& value, const std::string& path) {
  std::string bytes;
  if (value.is_string()) {
    bytes = value.get<std::string>();
  } else if (value.is_object() && value.size() == 1 && value.contains("bytes") &&
             value["bytes"].is_string()) {
    std::vector<std::uint8_t> raw;
    if (!parseHexString(value["bytes"].get<std::string>(), raw)) {
      badValue(path + "/bytes", "expected two hex digits a byte");
    }
    bytes.assign(raw.begin(), raw.end());
  } else {
    wrongType(path, "expected a key: a string or {\"bytes\": \"HEX\"}");
  }
  // Checked after both forms have been read, so a NUL in a string and a 00 in the hex digits are
  // refused alike.
  if (bytes.find('\0') != std::string::npos) {
    badValue(path, "a key cannot hold a zero byte (the library writes up to the first)");
  }
  return bytes;
}

std::string showBytesText(const std::string& bytes) {
  std::string out = "\"";
  std::uint32_t cp;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t len = utf8SequenceAt(bytes, i, cp);
    if (len == 0) {
      // Just one byte is escaped before trying again, so valid text after a bad byte is still
      // readable: 61 FF 62 is shown as a\xFFb.
      out += "\\x";
      AppendHexByte(out, static_cast<std::uint8_t>(bytes[i]));
      ++i;
      continue;
    }
    appendEscapedCodePoint(out, cp);
    i += len;
  }
  return out + "\"";
}

Json doubleJson(double value) {
  // JSON has no form for NaN or infinity, so those are kept as their bit pattern, most significant
  // byte first: positive infinity gives 7FF0000000000000.
  if (std::isfinite(value)) return Json(value);
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  std::uint8_t be[8];
  for (int i = 0; i < 8; ++i) be[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  return Json{{"bits", hexString(be, 8)}};
}

double doubleFromJson(const Json& value, const std::string& path) {
  // An integer is accepted as well, so 3 reads as 3.0.
  if (value.is_number()) return value.get<double>();
  if (value.is_object() && value.size() == 1 && value.contains("bits") &&
      value["bits"].is_string()) {
    std::vector<std::uint8_t> be;
    if (!parseHexString(value["bits"].get<std::string>(), be) || be.size() != 8) {
      badValue(path + "/bits", "expected 16 hex digits");
    }
    std::uint64_t bits = 0;
    for (std::uint8_t b : be) bits = (bits << 8) | b;
    double d;
    // Copying the bits keeps the sign and payload of a NaN, which a conversion by value could not
    // take from an integer.
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  wrongType(path, "expected a number or {\"bits\": \"16 hex digits\"}");
}

std::string showDouble(double value) {
  if (std::isnan(value)) {
    // The bits are shown because many different patterns are NaN; infinity needs just its sign.
    return "NaN (bits " + doubleJson(value)["bits"].get<std::string>() + ")";
  }
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  return Json(value).dump();
}

}  // namespace mdlcontent
