// Floors: the content format with no abstraction at all.
//
// Each record kind has a plain twin built from standard containers only
// (std::string, std::u16string, std::vector, std::array) that holds the same
// values, and two plain functions:
//   floorContent  builds the record header and payload in a local buffer (on
//                 the stack when it fits) and encodes it with Base64::encode
//                 into one std::string;
//   floorParse    decodes a content string into a local buffer (on the stack
//                 when it fits) and parses it into the plain twin, which it
//                 fills as the record's reader fills a fresh record.
// What a record costs beyond its floor is the cost of the abstraction: the
// stream object, the virtual calls, the allocations and the extra passes.
//
// The parsers are bounds-checked (missing bytes read as 0, counts never run
// past the data), so that they do the work an honest reader must do.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace MeridelBench {

// A GUID as its four stored words, w0 first.
using GuidWords = std::array<std::uint32_t, 4>;

struct NodeIdPlain {
  std::uint32_t nodeId = 0;
  std::uint32_t participantId = 0;
  GuidWords participantGuid{};
};

struct SheetMetalPlain {
  bool sheetMetal = false;
};

struct AssetPlain {
  struct Entry {
    std::string key;
    std::u16string firstText;
    std::u16string secondText;
    GuidWords assetGuid{};
    std::u16string thirdText;
  };
  std::vector<std::uint8_t> blob;
  std::vector<Entry> assets;
};

struct FieldPlain {
  std::uint32_t id = 0;
  std::uint8_t valueType = 0;
  GuidWords guid{};
  GuidWords globalGuid{};
  std::u16string text;
  double number = 0.0;
  std::int32_t integer = 0;
  bool flag = false;
  std::uint32_t count = 0;
};

struct NotificationPlain {
  // General, DV and PR lists, in payload order.
  std::array<std::vector<FieldPlain>, 3> lists;
  GuidWords activeDVId{};
  GuidWords activePRId{};
  std::u16string activeDVName;
  std::u16string activePRName;
};

bool operator==(const NodeIdPlain& a, const NodeIdPlain& b);
bool operator==(const SheetMetalPlain& a, const SheetMetalPlain& b);
bool operator==(const AssetPlain::Entry& a, const AssetPlain::Entry& b);
bool operator==(const AssetPlain& a, const AssetPlain& b);
bool operator==(const FieldPlain& a, const FieldPlain& b);
bool operator==(const NotificationPlain& a, const NotificationPlain& b);

std::string floorContent(const NodeIdPlain& value);
std::string floorContent(const SheetMetalPlain& value);
std::string floorContent(const AssetPlain& value);
std::string floorContent(const NotificationPlain& value);

// `out` is filled as a fresh record is: scalars replaced, lists appended.
void floorParse(const char* text, std::size_t length, NodeIdPlain& out);
void floorParse(const char* text, std::size_t length, SheetMetalPlain& out);
void floorParse(const char* text, std::size_t length, AssetPlain& out);
void floorParse(const char* text, std::size_t length, NotificationPlain& out);

}  // namespace MeridelBench
