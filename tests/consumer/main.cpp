// A program outside the source tree, built against an installed package: it
// round-trips a record of each kind through host content, and a record class
// of its own through the public stream interface, using only installed headers
// and the exported symbols.
//
// MERIDEL_EXPECTED_VERSION is the version the build system found (CMake package
// or pkg-config); the generated version header must agree with it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "meridel/MeridelExtensionData.h"
#include "meridel/Version.h"

#ifndef MERIDEL_EXPECTED_VERSION
#error "build with -DMERIDEL_EXPECTED_VERSION=\"x.y.z\""
#endif

namespace {

int passed = 0;
int failed = 0;

// Counts a failure and carries on, so one run reports every failed check. A caller must therefore
// guard by hand any step that is only valid when an earlier check held.
void check(bool ok, const char* what) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    std::printf("FAILED: %s\n", what);
  }
}

// The expression's source text becomes the failure message. Commas inside braces still split macro
// arguments, so an expression with a braced list needs a second pair of parentheses.
#define CHECK(expr) check((expr), #expr)

using namespace MeridelExtensionData;

// Only the first word varies, so GUIDs made from different numbers differ and a mix-up between two
// fields shows.
QelGUID makeGuid(std::uint32_t data1) {
  _GUID g{data1, 0x1A1B, 0x2A2B, {0x3A, 0x3B, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F}};
  return QelGUID(g);
}

std::string text(const OXL::UTF8String& s) { return s.Value(); }

// The bytes a content string stands for.
std::vector<std::uint8_t> decodeContent(const std::string& content) {
  // The first call has no output buffer and only supplies the size to allocate; the second fills
  // the buffer, and resize keeps the count it returns.
  std::vector<std::uint8_t> bytes(Base64::decode(content.data(), content.size(), nullptr, 0));
  bytes.resize(Base64::decode(content.data(), content.size(), bytes.data(), bytes.size()));
  return bytes;
}

// The header name of a content string (u32 length, then the name).
std::string headerName(const std::string& content) {
  const std::vector<std::uint8_t> bytes = decodeContent(content);
  if (bytes.size() < 4) return {};
  const std::uint32_t n = load32(bytes.data());
  // Subtracting is safe from wrapping after the check for 4 bytes, whereas 4 + n could overflow
  // where size_t has 32 bits. With 10 bytes in all, n = 6 fits and n = 7 gives an empty name.
  if (bytes.size() - 4 < n) return {};
  return std::string(bytes.begin() + 4, bytes.begin() + 4 + n);
}

// Compares the header's version string with the build's, then with the three numbers joined by
// dots, so that neither form in the header can drift alone.
void versionMatchesPackage() {
  CHECK(std::strcmp(MERIDEL_VERSION_STRING, MERIDEL_EXPECTED_VERSION) == 0);
  const std::string fromNumbers = std::to_string(MERIDEL_VERSION_MAJOR) + "." +
                                  std::to_string(MERIDEL_VERSION_MINOR) + "." +
                                  std::to_string(MERIDEL_VERSION_PATCH);
  CHECK(fromNumbers == MERIDEL_VERSION_STRING);
}

void nodeIdRoundTrip() {
  MdlNodeIdExtensionData written;
  written.SetNodeId(7);
  // 258 does not fit in one byte, so a value cut to its low byte would come back as 2.
  written.SetParticipantId(258);
  written.SetParticipantGUID(makeGuid(0x0A0B0C0D));
  const OXL::ExtensionDataContent content = written.AsExtensionDataContent();
  // The literal pins the identifier itself; the next check ties the public constant to it.
  // Comparing with the constant alone would still pass if both changed together.
  CHECK(text(content.TypeId()) == "F05BF89C-E20A-4282-A289-E8A5AF97BAA5");
  CHECK(content.TypeId() == kTypeIdNodeId);
  CHECK(headerName(text(content.Data())) == "MeridelExtensionData::MdlNodeIdExtensionData");

  const MdlNodeIdExtensionData read(content);
  CHECK(read.GetNodeId() == 7);
  CHECK(read.GetParticipantId() == 258);
  CHECK(read.GetParticipantGUID() == makeGuid(0x0A0B0C0D));
}

void sheetMetalRoundTrip() {
  const MdlSheetMetalExtensionData written(true);
  const std::string content = written.GetContent();
  // Pins the exact encoded text. A round trip alone would not notice a format change made to the
  // writer and the reader alike.
  CHECK(content == "MAAAAE1lcmlkZWxFeHRlbnNpb25EYXRhOjpNZGxTaGVldE1ldGFsRXh0ZW5zaW9uRGF0YQAAAAAB");
  MdlSheetMetalExtensionData host(true);
  const MdlSheetMetalExtensionData read(host.AsExtensionDataContent());
  CHECK(read.IsSheetMetal());
  CHECK(host.AsExtensionDataContent().TypeId() == kTypeIdSheetMetal);
}

void assetRoundTrip() {
  MdlSelvaneExtensionData written;
  // The zero byte in the middle would end the blob early if it were handled as a C string, and
  // 0xFF covers the top of the byte range.
  written.AddSelvaneBlob({0x01, 0x02, 0x03, 0x00, 0xFF});
  written.AddSelvaneAsset("A1", QelWString(L"first"), QelWString(L""), makeGuid(1),
                          QelWString(L"third"));
  written.AddSelvaneAsset("B2", QelWString(L"x"), QelWString(L"y"), makeGuid(2), QelWString(L"z"));
  const OXL::ExtensionDataContent content = written.AsExtensionDataContent();
  CHECK(content.TypeId() == kTypeIdSelvane);

  MdlSelvaneExtensionData read(content);
  std::vector<unsigned char> blob;
  read.GetSelvaneBlob(blob);
  CHECK((blob == std::vector<unsigned char>{0x01, 0x02, 0x03, 0x00, 0xFF}));

  // These outputs are reused by each lookup, so the second one must overwrite the values of the
  // first to pass.
  QelWString first, second, third;
  QelGUID guid(QelGUID::kCreateNil);
  CHECK(read.GetSelvaneAsset("A1", first, second, guid, third));
  CHECK(first == L"first" && second.empty() && third == L"third" && guid == makeGuid(1));
  CHECK(read.GetSelvaneAsset("B2", first, second, guid, third));
  CHECK(first == L"x" && second == L"y" && third == L"z" && guid == makeGuid(2));
  // A key that was not added is reported by the return value, so the outputs are not examined
  // here.
  CHECK(!read.GetSelvaneAsset("C3", first, second, guid, third));
}

// Sends fields of four value types through the three lists and reads them back. The fields are
// local objects passed by address; they are declared before the record that receives them, so they
// outlive it.
void notificationRoundTrip() {
  NfyxNotificationField comment(NfyxFieldInfo::Get(kNfyxFieldComment));
  comment.String(QelWString(L"checked"));
  NfyxNotificationField tolerance(NfyxFieldInfo::Get(kNfyxFieldTolerance));
  // 0.25 is exact in binary, so comparing the double with == below is sound.
  tolerance.Double(0.25);
  NfyxNotificationField revision(NfyxFieldInfo::Get(kNfyxFieldRevision));
  revision.Integer(-12);
  NfyxNotificationField link(NfyxFieldInfo::Get(kNfyxFieldLink));
  link.Guid(makeGuid(3));
  link.GlobalGuid(makeGuid(4));

  MdlNfyNotificationExtensionData written;
  written.AddNotificationField(&comment);
  written.AddDVNotificationField(&tolerance);
  // Two fields go into this list so that the checks on pr[0] and pr[1] also cover their order.
  written.AddPRNotificationField(&revision);
  written.AddPRNotificationField(&link);
  written.SetActiveDVId(makeGuid(5));
  written.SetActivePRId(makeGuid(6));
  written.SetActiveDVName(QelWString(L"dv"));
  written.SetActivePRName(QelWString(L"pr"));
  const OXL::ExtensionDataContent content = written.AsExtensionDataContent();
  CHECK(content.TypeId() == kTypeIdNfyNotification);

  MdlNfyNotificationExtensionData read(content);
  const NfyxFieldList& general = read.GetNotificationFields();
  const NfyxFieldList& dv = read.GetDVNotificationFields();
  const NfyxFieldList& pr = read.GetPRNotificationFields();
  CHECK(general.size() == 1 && dv.size() == 1 && pr.size() == 2);
  // The sizes are tested again because CHECK does not stop the function, and indexing a list that
  // came back short would be undefined behaviour.
  if (general.size() == 1 && dv.size() == 1 && pr.size() == 2) {
    CHECK(general[0]->FieldID() == kNfyxFieldComment && general[0]->String() == L"checked");
    CHECK(dv[0]->FieldID() == kNfyxFieldTolerance && dv[0]->Double() == 0.25);
    CHECK(pr[0]->FieldID() == kNfyxFieldRevision && pr[0]->Integer() == -12);
    CHECK(pr[1]->FieldID() == kNfyxFieldLink && pr[1]->Guid() == makeGuid(3) &&
          pr[1]->GlobalGuid() == makeGuid(4));
  }
  CHECK(read.GetActiveDVId() == makeGuid(5) && read.GetActivePRId() == makeGuid(6));
  CHECK(read.GetActiveDVName() == L"dv" && read.GetActivePRName() == L"pr");

  // The fields the reader created belong to us: delete each once.
  NfyxFieldList all;
  // Gathers the fields of all three lists: 1 general, 1 DV and 2 PR give the 4 expected. This must
  // come before the deletion, and the pointers in this list are not used after it.
  read.GetAllNotificationFields(all, true, true);
  CHECK(all.size() == 4);
  read.DeleteAllNotificationFields();
  CHECK(read.NotificationFields().empty() && read.PRNotificationFields().empty());
}

// List, free and convert, once each: the asset table in table order, the
// fields a notification read created, and GUID and wide text.
void listFreeAndConvert() {
  MdlSelvaneExtensionData assets;
  assets.AddSelvaneAsset("K1", QelWString(L"one"), QelWString(), makeGuid(1), QelWString());
  assets.AddSelvaneAsset("K2", QelWString(L"two"), QelWString(), makeGuid(2), QelWString());
  const std::vector<SelvaneAsset> listed = assets.ListSelvaneAssets();
  CHECK(assets.CountSelvaneAssets() == 2 && listed.size() == 2);
  if (listed.size() == 2) {
    CHECK(text(listed[0].key) == "K1" && listed[1].value.firstText == L"two");
  }

  NfyxNotificationField comment(NfyxFieldInfo::Get(kNfyxFieldComment));
  comment.String(QelWString(L"checked"));
  MdlNfyNotificationExtensionData written;
  written.AddDVNotificationField(&comment);
  MdlNfyNotificationExtensionData read;
  {
    // The block limits the lifetime of the owner. Its field also appears in the reader's own list,
    // so the reader is cleared while the owner still exists and is not left listing freed fields.
    const OwnedNotificationFields owned =
        read.ReadOwned(written.ToExtensionDataContent().Data().Value());
    CHECK(owned.dv.size() == 1 && read.DVNotificationFields().size() == 1);
    if (owned.dv.size() == 1) CHECK(owned.dv[0]->String() == L"checked");
    read.Clear();
  }

  QelGUID guid(QelGUID::kCreateNil);
  // Parsing accepts braces and lower case, while GuidToText writes upper case without braces; the
  // two literals differ on purpose.
  CHECK(GuidFromText("{0a0b0c0d-1a1b-2a2b-3a3b-4a4b4c4d4e4f}", guid));
  CHECK(guid == makeGuid(0x0A0B0C0D));
  CHECK(GuidToText(guid) == "0A0B0C0D-1A1B-2A2B-3A3B-4A4B4C4D4E4F");
  // The two bytes C3 AB are the UTF-8 form of U+00EB, so four bytes become three wide characters,
  // and the next check goes the other way.
  CHECK(WideFromUtf8("Zo\xC3\xAB") == L"Zo\u00EB");
  CHECK(WideToUtf8(QelWString(L"Zo\u00EB")) == "Zo\xC3\xAB");
  CHECK(WideToUtf16(QelWString(L"ab")) == u"ab");
}

}  // namespace

// A record class of the program's own, writing its payload with the public
// stream interface (typed codec, primitives and the raw IOStream).
namespace consumer {

// The overrides are private because they are reached through the base class, by way of GetContent
// and SetContent. The defaults differ from the values the test writes, so a member that was not
// read back is noticed.
class ProbeRecord : public MeridelExtensionData::Serialization {
 public:
  std::uint32_t count = 0;
  double ratio = 0.0;
  QelWString label;
  QelGUID guid{QelGUID::kCreateNil};
  std::vector<std::uint8_t> raw;

 private:
  // The calls write the members without names or tags, so their order is the format. Any change
  // here needs the same change in deserialize.
  void serialize(MeridelExtensionData::DataStream& stream) override {
    MeridelExtensionData::writeU32(stream.ioStream, count);
    MeridelExtensionData::writeF64(stream.ioStream, ratio);
    stream.writeWString(label);
    stream.writeGuid(guid);
    // The count goes first as a u32, because readByteVector takes the count and the bytes together
    // on the way back.
    MeridelExtensionData::writeU32(stream.ioStream, static_cast<std::uint32_t>(raw.size()));
    stream.ioStream.write(raw.data(), raw.size());
  }
  // Reads in exactly the order of serialize. Swapping two reads of different width would shift
  // every member after them.
  void deserialize(MeridelExtensionData::DataStream& stream) override {
    MeridelExtensionData::readU32(stream.ioStream, count);
    MeridelExtensionData::readF64(stream.ioStream, ratio);
    stream.readWString(label);
    stream.readGuid(guid);
    stream.readByteVector(raw);
  }
  int version() const override { return 0; }
};

}  // namespace consumer

namespace {

void derivedRecordRoundTrip() {
  consumer::ProbeRecord written;
  written.count = 42;
  written.ratio = -1.5;
  written.label = L"probe";
  written.guid = makeGuid(7);
  written.raw = {9, 8, 7};
  const std::string content = written.GetContent();
  // The class never states its name, yet the header carries it with its namespace. Renaming or
  // moving the class therefore changes the content it writes; an unnamed namespace would not give
  // this name.
  CHECK(headerName(content) == "consumer::ProbeRecord");

  consumer::ProbeRecord read;
  read.SetContent(content);
  CHECK(read.count == 42 && read.ratio == -1.5 && read.label == L"probe");
  CHECK(read.guid == makeGuid(7));
  CHECK((read.raw == std::vector<std::uint8_t>{9, 8, 7}));

  // The same bytes through the stream on its own.
  DataStream stream;
  stream.ioStream.fromBase64(content);
  // The stream must hold the whole content, header included, and not just the payload; encoding it
  // again must give the same text.
  CHECK(stream.ioStream.size() == decodeContent(content).size());
  CHECK(stream.toBase64() == content);
}

// The checking read: a clean content, and the same content cut short.
void checkContent() {
  MdlSheetMetalExtensionData record(true);
  const std::string content = record.GetContent();
  const ContentReport clean = CheckContent(record.AsExtensionDataContent());
  CHECK(clean.verdict() == Verdict::kClean);
  CHECK(clean.kind == RecordKind::kSheetMetal);
  // Four Base64 characters are one whole group, 3 bytes here as the text has no padding. What
  // remains is still well-formed Base64, so the verdict comes from missing data and not from bad
  // characters.
  const ContentReport cut = CheckContent(content.substr(0, content.size() - 4));
  CHECK(cut.verdict() == Verdict::kDamaged);
  CHECK(cut.has(NoteCode::kDataEndedEarly));
}

}  // namespace

// Each test builds its own records and shares only the two counters, so the order of the calls is
// free as long as the summary comes last.
int main() {
  versionMatchesPackage();
  nodeIdRoundTrip();
  sheetMetalRoundTrip();
  assetRoundTrip();
  notificationRoundTrip();
  listFreeAndConvert();
  derivedRecordRoundTrip();
  checkContent();
  std::printf("consumer (%s): %d passed, %d failed\n", MERIDEL_VERSION_STRING, passed, failed);
  // The exit status is what tells a test runner about failures; a failed check does not end the
  // program by itself.
  return failed == 0 ? 0 : 1;
}
