// The AFC client over a real service stream to the phone simulator: the packets it sends, the
// answers it accepts or refuses, and how it behaves when the phone fails mid-way.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "afc/memory_stream.h"
#include "afc/sim_log.h"
#include "ipa/temp_folder.h"
#include "device/link/afc.h"
#include "device/discovery.h"
#include "device/install.h"
#include "device/service.h"

namespace afc = device::afc;
using afctest::afcPackets;
using afctest::operations;
using nlohmann::json;
using namespace std::string_view_literals;

namespace {

// A simulator with one phone and an AFC stream to it.
struct Phone {
  explicit Phone(const json& afcConfig) : simulator(afctest::phoneConfig(afcConfig)) {
    const device::Daemon daemon{simulator.address()};
    const auto device = device::lookup(daemon, afctest::kSerial);
    if (!device) throw std::runtime_error(device.error().message);
    auto opened = device::service(daemon, *device, device::kFileService);
    if (!opened) throw std::runtime_error(opened.error().message);
    stream = std::move(*opened);
  }

  // The packets the phone received, once the stream is closed.
  std::vector<afctest::LoggedPacket> received(const char* dir = "in") {
    stream.close();
    return afcPackets(simulator.log(), dir);
  }

  phonesim::Simulator simulator;
  device::DeviceStream stream;
};

std::vector<std::uint8_t> pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
  return bytes;
}

constexpr std::string_view kPath = "/PublicStaging/a.ipa";

}  // namespace

TEST(AfcTransfer, DirectoryRequestsCarryThePathWithOrWithoutItsZeroByte) {
  Phone phone(json::object());
  afc::Client client(phone.stream);
  EXPECT_TRUE(client.makeDirectory("/PublicStaging"));
  EXPECT_TRUE(client.removePath("/PublicStaging"));
  EXPECT_FALSE(client.removePath("/PublicStaging"));  // gone: ObjectNotFound

  const auto packets = phone.received();
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_EQ(packets[0].head, afctest::requestHead(55, 55, 0, 9, "/PublicStaging\0"sv));
  EXPECT_EQ(packets[1].head, afctest::requestHead(54, 54, 1, 8, "/PublicStaging"));
  EXPECT_EQ(packets[2].number, 2u);
}

TEST(AfcTransfer, UploadSendsWritesOfAtMost64KiBBetweenOpenAndClose) {
  struct Case {
    std::size_t size;
    std::vector<std::uint64_t> writes;
  } cases[] = {
      {0, {}},
      {1, {1}},
      {65536, {65536}},
      {65537, {65536, 1}},
      {200000, {65536, 65536, 65536, 3392}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    Phone phone(json{{"folders", {"/PublicStaging"}}});
    afc::Client client(phone.stream);
    afctest::BytesSource source(pattern(c.size));
    ASSERT_TRUE(client.upload(source, kPath));

    const auto packets = phone.received();
    ASSERT_EQ(packets.size(), 3 + c.writes.size());
    // File info with the bare path, then open with mode 4 and the path's zero byte.
    EXPECT_EQ(packets[0].head, afctest::requestHead(60, 60, 0, 10, kPath));
    const std::string openArguments = std::string("\x04\0\0\0\0\0\0\0", 8) + std::string(kPath) + '\0';
    EXPECT_EQ(packets[1].head, afctest::requestHead(69, 69, 1, 13, openArguments));

    const auto answers = phone.received("out");
    ASSERT_GE(answers.size(), 2u);
    const std::string handle = answers[1].head.substr(80, 16);  // the open answer's first argument
    for (std::size_t i = 0; i < c.writes.size(); ++i) {
      const auto& write = packets[2 + i];
      EXPECT_EQ(write.operation, afc::op::Write);
      EXPECT_EQ(write.number, 2 + i);
      EXPECT_EQ(write.thisLength, 48u);
      EXPECT_EQ(write.dataLength, c.writes[i]);
      EXPECT_EQ(write.entire, 48 + c.writes[i]);
      EXPECT_EQ(write.head.substr(80), handle);
    }
    const auto& close = packets.back();
    EXPECT_EQ(close.head, afctest::requestHead(48, 48, 2 + c.writes.size(), 20, "") + handle);
  }
}

TEST(AfcTransfer, StatusCodesDecideEachRequest) {
  struct Case {
    json afc;
    std::string failure;  // empty: the upload succeeds
    std::vector<std::uint64_t> sent;
  } cases[] = {
      // 24 is past the named codes and counts as success.
      {{{"status", {{"16", 24}}}}, "", {10, 13, 16, 16, 20}},
      // A failed write ends the loop; the handle is still closed.
      {{{"status", {{"16", 18}}}}, "NoSpaceLeft", {10, 13, 16, 20}},
      {{{"spaceBytes", 65540}}, "NoSpaceLeft", {10, 13, 16, 16, 20}},
      // A failed open leaves nothing to close.
      {{{"status", {{"13", 10}}}}, "PermDenied", {10, 13}},
      // A failed file info is passed over; a failed close does not change the outcome.
      {{{"status", {{"10", 8}, {"20", 1}}}}, "", {10, 13, 16, 16, 20}},
      // A directory at the path stops the upload before any open.
      {{{"reportFormat", "S_IFDIR"}}, "AFC: the upload path is a directory", {10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.afc.dump());
    json config = c.afc;
    config["folders"] = {"/PublicStaging"};
    Phone phone(config);
    afc::Client client(phone.stream);
    afctest::BytesSource source(pattern(65536 + 10));
    const auto outcome = client.upload(source, kPath);
    EXPECT_EQ(outcome ? "" : outcome.error().message, c.failure);
    EXPECT_EQ(operations(phone.received()), c.sent);
  }
}

TEST(AfcTransfer, AnswersUpTo32MiBAreAcceptedAndLargerOnesRefused) {
  for (const std::uint64_t length : {afc::kLargestPacket, afc::kLargestPacket + 1}) {
    SCOPED_TRACE(length);
    Phone phone(json{{"folders", {"/PublicStaging"}}, {"answerLength", {{"13", length}}}});
    afc::Client client(phone.stream);
    afctest::BytesSource source(pattern(5));
    const bool accepted = length <= afc::kLargestPacket;
    EXPECT_EQ(client.upload(source, kPath).has_value(), accepted);
    // A refused open answer means no handle: nothing to write, nothing to close.
    const std::vector<std::uint64_t> expected =
        accepted ? std::vector<std::uint64_t>{10, 13, 16, 20} : std::vector<std::uint64_t>{10, 13};
    EXPECT_EQ(operations(phone.received()), expected);
  }
}

TEST(AfcTransfer, ADroppedConnectionEndsTheUploadAtOnce) {
  // Dropped after the first write arrived: the upload and later requests fail without waiting.
  Phone phone(json{{"folders", {"/PublicStaging"}}, {"dropAfterBytes", 65536}});
  afc::Client client(phone.stream);
  afctest::BytesSource source(pattern(3 * 65536));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.upload(source, kPath));
  EXPECT_FALSE(client.removePath(kPath));
  phone.stream.close();  // the TLS close alert has nowhere to go either
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << "waited for the deadline";
}

TEST(AfcTransfer, ASlowPhoneIsBoundByTheStreamDeadline) {
  {
    Phone phone(json{{"folders", {"/PublicStaging"}}, {"writeDelayMs", 2000}});
    phone.stream.setDeadline(device::Stream::Clock::now() + std::chrono::milliseconds(300));
    afc::Client client(phone.stream);
    afctest::BytesSource source(pattern(10));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.upload(source, kPath));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1900));
  }
}

TEST(AfcTransfer, FileCutShortAfterOpeningSendsNoWriteButClosesTheHandle) {
  // The size taken at opening is what is sent; a file cut short since then fails the upload
  // instead of staging a truncated copy.
  const ipatest::TempFolder folder;
  const std::string path = folder.write("app.ipa", std::string(1000, 'x'));
  core::LocalFile file;
  ASSERT_TRUE(file.open(path));
  std::filesystem::resize_file(platform::pathFromUtf8(path), 10);

  Phone phone(json{{"folders", {"/PublicStaging"}}});
  afc::Client client(phone.stream);
  afc::FileSource local(file);
  ASSERT_FALSE(client.upload(local, kPath));
  EXPECT_EQ(operations(phone.received()), (std::vector<std::uint64_t>{10, 13, 20}));
}
