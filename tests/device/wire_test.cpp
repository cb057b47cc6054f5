// The encodings and decoders of the device link, fed bytes directly.
#include <gtest/gtest.h>

#include <array>

#include "afc/memory_stream.h"
#include "device/apps.h"
#include "device/link/frame.h"
#include "device/link/lockdown.h"
#include "device/link/usbmux.h"
#include "device/service.h"
#include "plist/plist.h"

namespace {

using device::usbmux::kHeaderSize;

// Copies the text's bytes one for one.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }
std::vector<std::uint8_t> xml(const plist::Value& value) { return bytes(plist::toXml(value)); }

using afctest::MemoryStream;

// Builds a big-endian 4-byte length followed by bodyBytes of 'x' filler. The two are independent,
// so a frame can claim more than it carries: plistFrame(10, 9) promises 10 bytes and delivers 9.
std::vector<std::uint8_t> plistFrame(std::uint32_t length, std::size_t bodyBytes) {
  std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                                  static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  frame.resize(4 + bodyBytes, 'x');
  return frame;
}

TEST(UsbmuxFrame, HeaderIsFourLittleEndianFieldsAndLengthsAreBounded) {
  const auto frame = device::usbmux::encodeFrame(2, "abc");
  const std::vector<std::uint8_t> header(frame.begin(), frame.begin() + kHeaderSize);
  // First field: 19 = 16 header bytes + 3 body bytes. The fourth field is the 2 passed in, and
  // encodeFrame fixes the middle fields at 1 and 8.
  EXPECT_EQ(header, (std::vector<std::uint8_t>{19, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(std::string(frame.begin() + kHeaderSize, frame.end()), "abc");

  const struct {
    std::uint32_t length;
    bool accepted;
  } cases[] = {{16, true}, {15, false}, {0, false}, {33554432, true}, {33554433, false}, {0xFFFFFFFF, false}};
  for (const auto& [length, accepted] : cases) {
    std::array<std::uint8_t, kHeaderSize> header{};
    // Only the little-endian length field is filled; the other header bytes stay zero.
    for (int i = 0; i < 4; ++i) header[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    const auto body = device::usbmux::bodyLength(header);
    EXPECT_EQ(body.has_value(), accepted) << length;
    if (body) {
      EXPECT_EQ(*body, length - 16);
    }
  }
}

TEST(UsbmuxFrame, AnswerIsReadWholeAndARefusedLengthStopsAtTheHeader) {
  MemoryStream whole(device::usbmux::encodeFrame(9, "abc"));
  EXPECT_EQ(device::usbmux::readAnswer(whole), bytes("abc"));
  auto frame = device::usbmux::encodeFrame(1, "abc");
  // Claiming 15 bytes is refused after the header is read, so the 3 body bytes stay unread.
  frame[0] = 15;
  MemoryStream refused(frame);
  EXPECT_FALSE(device::usbmux::readAnswer(refused));
  EXPECT_EQ(refused.unread(), 3u);
  // Claiming 20 bytes promises a 4-byte body while only 3 are there, so the read fails.
  frame[0] = 20;
  MemoryStream shortBody(frame);
  EXPECT_FALSE(device::usbmux::readAnswer(shortBody));
}

TEST(UsbmuxFrame, PortsGoOutWithTheirBytesSwapped) {
  // 62078 is 0xF27E, and swapping gives 0x7EF2 = 32498; 49152 is 0xC000, which becomes 0x00C0 =
  // 192.
  EXPECT_EQ(device::usbmux::swappedPort(62078), 32498);
  EXPECT_EQ(device::usbmux::swappedPort(49152), 192);
  const auto request = device::usbmux::connectRequest(7, 62078);
  EXPECT_EQ(*plist::find(request, "PortNumber"), plist::Value(32498));
  EXPECT_EQ(*plist::find(request, "DeviceID"), plist::Value(7));
  EXPECT_EQ(*plist::find(request, "kLibUSBMuxVersion"), plist::Value(3));
}

TEST(DeviceList, DecodesAsFarAsItGoes) {
  const plist::Dict usb{{"DeviceID", 3},
                        {"MessageType", "Attached"},
                        {"Properties", plist::Dict{{"ConnectionType", "USB"}, {"SerialNumber", "A1"}, {"ProductID", 4776}}}};
  plist::Dict network = usb;
  network["DeviceID"] = 4;
  network["Properties"] = plist::Dict{{"ConnectionType", "Network"}, {"SerialNumber", "A1"}};
  // One phone seen over USB and over the network appears as two entries with distinct DeviceIDs.
  const auto both = device::usbmux::decodeDeviceList(xml(plist::Dict{{"DeviceList", plist::Array{usb, network}}}));
  ASSERT_TRUE(both);
  ASSERT_EQ(both->size(), 2u);
  EXPECT_EQ((*both)[0].DeviceID, 3u);
  EXPECT_EQ((*both)[0].ProductID, 4776);
  EXPECT_EQ((*both)[1].ConnectionType, "Network");
  EXPECT_EQ((*both)[1].SerialNumber, "A1");

  // An answer that is no list at all is the daemon failing; a non-record element ends the list.
  EXPECT_FALSE(device::usbmux::decodeDeviceList(bytes("not a plist")));
  EXPECT_FALSE(device::usbmux::decodeDeviceList(xml(plist::Dict{{"DeviceList", "x"}})));
  EXPECT_FALSE(device::usbmux::decodeDeviceList(xml(plist::Dict{{"Number", 0}})));
  EXPECT_EQ(device::usbmux::decodeDeviceList(xml(plist::Dict{{"DeviceList", plist::Array{}}}))->size(), 0u);
  // A non-dictionary element stops decoding, so only the entry before the 5 survives.
  EXPECT_EQ(device::usbmux::decodeDeviceList(xml(plist::Dict{{"DeviceList", plist::Array{usb, 5, network}}}))->size(), 1u);
  plist::Dict odd = usb;
  odd["DeviceID"] = "three";
  // A wrongly typed DeviceID decodes as 0 while the other fields are still read.
  const auto oddList = device::usbmux::decodeDeviceList(xml(plist::Dict{{"DeviceList", plist::Array{odd}}}));
  ASSERT_EQ(oddList->size(), 1u);
  EXPECT_EQ((*oddList)[0].DeviceID, 0u);
  EXPECT_EQ((*oddList)[0].SerialNumber, "A1");
}

TEST(PairRecord, MissingRecordFailsWithTheResultNumber) {
  const auto missing = device::usbmux::decodePairRecord(xml(plist::Dict{{"MessageType", "Result"}, {"Number", 2}}));
  ASSERT_FALSE(missing);
  // The error message carries the daemon's result number, 2 here.
  EXPECT_NE(missing.error().message.find('2'), std::string::npos);
  // PairRecordData that is not a plist fails decoding.
  EXPECT_FALSE(device::usbmux::decodePairRecord(xml(plist::Dict{{"PairRecordData", plist::Data{'x'}}})));

  const std::string record = plist::toXml(plist::Dict{{"HostID", "H"},
                                                      {"SystemBUID", "S"},
                                                      {"HostCertificate", plist::Data{'C'}},
                                                      {"HostPrivateKey", plist::Data{'K'}}});
  // The record is a plist nested inside Data; its data fields come out as text.
  const auto read =
      device::usbmux::decodePairRecord(xml(plist::Dict{{"PairRecordData", plist::Data(record.begin(), record.end())}}));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->HostID, "H");
  EXPECT_EQ(read->SystemBUID, "S");
  EXPECT_EQ(read->HostCertificate, "C");
  EXPECT_EQ(read->HostPrivateKey, "K");
}

TEST(Lockdown, RequestsOmitEmptyKeyAndDomainAndAnswersDecodeAsFarAsTheyGo) {
  // Empty key and domain are left out of the request entirely instead of sent empty.
  const auto whole = device::lockdown::valueRequest("", "");
  EXPECT_FALSE(plist::find(whole, "Key"));
  EXPECT_FALSE(plist::find(whole, "Domain"));
  const auto battery = device::lockdown::valueRequest("BatteryIsCharging", "com.apple.mobile.battery");
  EXPECT_EQ(*plist::find(battery, "Domain"), plist::Value("com.apple.mobile.battery"));

  EXPECT_FALSE(device::lockdown::decodeValue(xml(plist::Dict{{"Error", "MissingValue"}})));
  EXPECT_FALSE(device::lockdown::decodeValue(bytes("garbage")));
  EXPECT_EQ(device::lockdown::decodeValue(xml(plist::Dict{{"Value", 87}})), plist::Value(87));

  // Wrongly typed fields fall back to empty or false instead of failing.
  const auto session = device::lockdown::decodeSession(xml(plist::Dict{{"SessionID", 5}, {"EnableSessionSSL", "yes"}}));
  EXPECT_EQ(session.SessionID, "");
  EXPECT_FALSE(session.EnableSessionSSL);
  // Port 70000 does not fit in 16 bits, so it decodes as 0; the boolean still reads.
  const auto service = device::lockdown::decodeService(xml(plist::Dict{{"Port", 70000}, {"EnableServiceSSL", true}}));
  EXPECT_EQ(service.Port, 0);
  EXPECT_TRUE(service.EnableServiceSSL);
}

TEST(PlistFrame, LengthsAreBoundedAndShortBodiesFail) {
  // A zero length, a length one past 32 MiB, and a 10-byte promise carrying 9 bytes all fail.
  EXPECT_FALSE(device::readFrame(*std::make_unique<MemoryStream>(plistFrame(0, 0))));
  EXPECT_FALSE(device::readFrame(*std::make_unique<MemoryStream>(plistFrame(33554433, 0))));
  EXPECT_FALSE(device::readFrame(*std::make_unique<MemoryStream>(plistFrame(10, 9))));
  // Exactly 32 MiB is the largest body read whole.
  MemoryStream largest(plistFrame(33554432, 33554432));
  const auto body = device::readFrame(largest);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->size(), 33554432u);
}

TEST(PlistFrame, WritesLengthAndUnindentedXmlAsOneFrame) {
  MemoryStream stream(std::vector<std::uint8_t>{});
  ASSERT_TRUE(device::writeFrame(stream, plist::Dict{{"Request", "GetValue"}, {"Key", "DeviceName"}}));
  ASSERT_GT(stream.written.size(), 4u);
  const std::string body(stream.written.begin() + 4, stream.written.end());
  const std::uint32_t length = static_cast<std::uint32_t>(stream.written[0]) << 24 | stream.written[1] << 16 |
                               stream.written[2] << 8 | stream.written[3];
  EXPECT_EQ(length, body.size());
  EXPECT_TRUE(body.starts_with("<?xml"));
  // The expected text has no whitespace between elements, and it puts Key before Request although
  // the Dict literal lists Request first.
  EXPECT_NE(body.find("<dict><key>Key</key><string>DeviceName</string><key>Request</key>"), std::string::npos);
}

TEST(ServiceMessages, ReadRefusesNonDictionariesAndMetadataTakesBothForms) {
  const std::string arrayXml = plist::toXml(plist::Array{1});
  // A correct frame whose plist is an array, which read must refuse because it expects a
  // dictionary.
  std::vector<std::uint8_t> frame = plistFrame(static_cast<std::uint32_t>(arrayXml.size()), 0);
  frame.insert(frame.end(), arrayXml.begin(), arrayXml.end());
  MemoryStream notDict(frame);
  EXPECT_FALSE(device::read(notDict));

  const plist::Dict store{{"itemId", 42}};
  const std::string storeXml = plist::toXml(store);
  // The metadata accessor returns nothing when the value is absent or is not a dictionary or data.
  // Data holding a plist is decoded, and data that will not decode gives an empty dictionary.
  EXPECT_EQ(device::metadata(nullptr), std::nullopt);
  const plist::Value asDict(store), asData(plist::Data(storeXml.begin(), storeXml.end())), broken(plist::Data{'x'}),
      number(5);
  EXPECT_EQ(device::metadata(&asDict), store);
  EXPECT_EQ(device::metadata(&asData), store);
  EXPECT_EQ(device::metadata(&broken), plist::Dict{});
  EXPECT_EQ(device::metadata(&number), std::nullopt);
}

TEST(Listing, EntriesBecomeAppsWithTheirFallbacks) {
  const std::string store = plist::toXml(plist::Dict{{"itemId", 324684580}, {"softwareVersionExternalIdentifier", 866099900}});
  const struct {
    plist::Dict entry;
    core::App expected;
  } cases[] = {
      {{{"CFBundleIdentifier", "a.b"},
        {"CFBundleDisplayName", "Shown"},
        {"CFBundleName", "Bundle"},
        {"CFBundleShortVersionString", "2.1"},
        {"CFBundleVersion", "210"},
        {"iTunesMetadata", plist::Data(store.begin(), store.end())}},
       {"a.b", "Shown", "2.1", "324684580", "866099900"}},
      {{{"CFBundleIdentifier", "a.b"}, {"CFBundleDisplayName", ""}, {"CFBundleName", "Bundle"}, {"CFBundleVersion", 7}},
       {"a.b", "Bundle", "7", "", ""}},
      {{{"CFBundleIdentifier", "a.b"}, {"CFBundleShortVersionString", ""}, {"CFBundleVersion", "9"}},
       {"a.b", "a.b", "9", "", ""}},
      {{{"CFBundleIdentifier", "a.b"},
        {"iTunesMetadata", plist::Dict{{"itemId", "11"}, {"softwareVersionExternalIdentifier", 12}}}},
       {"a.b", "a.b", "", "11", "12"}},
  };
  // Name falls back from an empty display name to the bundle name, then to the identifier. Version
  // uses the short string unless it is empty or absent, then CFBundleVersion, with a number 7
  // becoming "7". Store IDs are read from metadata given either as data or as a dictionary, and as
  // strings or numbers.
  for (const auto& [entry, expected] : cases) EXPECT_EQ(device::appFrom(entry), expected) << expected.Name;
}

TEST(Listing, ChecksComeInOrderAndNamesSortAsLowerCasedBytes) {
  device::Listing refused;
  // Error is checked before Status, so Complete does not rescue a refusal.
  const auto error = refused.take(plist::Dict{{"Error", "Busy"}, {"Status", "Complete"}});
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error().message, "iOS не предоставила приложения: Busy");

  device::Listing listing;
  plist::Array part;
  for (const char* name : {"ёлка", "Beta", "Яблоко", "alpha", "Ёж", "Äpfel"})
    part.push_back(plist::Dict{{"CFBundleIdentifier", std::string("id.") + std::to_string(part.size())}, {"CFBundleName", name}});
  // Identifiers with a space, a slash or 256 characters, and the non-record entry, are all
  // dropped; only the six named apps reach the sorted list.
  part.push_back(plist::Dict{{"CFBundleIdentifier", "has space"}});
  part.push_back(plist::Dict{{"CFBundleIdentifier", "a/b"}});
  part.push_back(plist::Dict{{"CFBundleIdentifier", std::string(256, 'a')}});
  part.push_back("not a record");
  EXPECT_EQ(listing.take(plist::Dict{{"CurrentList", part}, {"Status", "BrowsingApplications"}}), false);
  // A non-list CurrentList is skipped, and a lower-case "complete" does not finish the listing.
  EXPECT_EQ(listing.take(plist::Dict{{"CurrentList", "not a list"}, {"Status", "complete"}}), false);
  EXPECT_EQ(listing.take(plist::Dict{{"Status", "Complete"}}), true);
  std::vector<std::string> names;
  for (const auto& app : std::move(listing).sorted()) names.push_back(app.Name);
  // Ё lowers to ё, after я; Ä (through Unicode's mapping) to ä, before every Cyrillic letter.
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "Äpfel", "Яблоко", "Ёж", "ёлка"}));
}

TEST(Listing, TheLimitCountsEvenAnAnswerThatCompletes) {
  const auto answer = [](int first, int count, bool complete) {
    plist::Array part;
    for (int i = first; i < first + count; ++i) part.emplace_back(plist::Dict{{"CFBundleIdentifier", "id." + std::to_string(i)}});
    plist::Dict out{{"CurrentList", std::move(part)}};
    if (complete) out["Status"] = "Complete";
    return out;
  };
  device::Listing full;
  // 19999 plus 1 entries reach the limit of 20000 and complete.
  EXPECT_EQ(full.take(answer(0, 19999, false)), false);
  EXPECT_EQ(full.take(answer(19999, 1, true)), true);
  device::Listing over;
  EXPECT_EQ(over.take(answer(0, 19999, false)), false);
  // 19999 plus 2 entries exceed it, and the answer is refused even though it carries Complete.
  const auto refused = over.take(answer(19999, 2, true));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "iPhone передал слишком большой список.");
}

}  // namespace
