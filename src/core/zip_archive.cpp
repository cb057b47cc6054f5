/*
 * Opens a zip archive through libzip while all file reads go through LocalFile. Archive::open
 * wraps a Source, which holds the file, a read position and an error record, in a libzip function
 * source. That source's callback, serve, answers libzip's open, read, seek, tell, stat and error
 * commands from the file. Archive::State keeps the Source and the zip_t together, so the
 * callback's data stays valid until zip_discard.
 */
#include "core/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>

namespace core::zip {
namespace {

// The library's error record, released on every way out.
struct LibraryError {
  zip_error_t value;
  LibraryError() { zip_error_init(&value); }
  ~LibraryError() { zip_error_fini(&value); }
  LibraryError(const LibraryError&) = delete;
  LibraryError& operator=(const LibraryError&) = delete;
};

// The library reads through this source instead of opening the path itself: it would take a
// narrow path, which garbles non-ASCII folders on Windows.
struct Source {
  explicit Source(LocalFile& file) : file(file) {}
  LocalFile& file;
  std::uint64_t position = 0;
  LibraryError error;
};

zip_int64_t serve(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto& source = *static_cast<Source*>(userdata);
  const std::uint64_t size = source.file.size();
  switch (command) {
    case ZIP_SOURCE_OPEN:
      source.position = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // Example: size 100, position 90 and length 64 give want 10. The inner min keeps the
      // subtraction from wrapping if position ever exceeds size.
      const std::size_t want = std::size_t(std::min<std::uint64_t>(length, size - std::min(source.position, size)));
      // want is already clipped to the file's end, so fewer bytes than want means LocalFile
      // failed, and libzip gets a read error.
      if (source.file.read(source.position, static_cast<char*>(data), want) != want) {
        zip_error_set(&source.error.value, ZIP_ER_READ, EIO);
        return -1;
      }
      source.position += want;
      return zip_int64_t(want);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:  // the Archive owns the file and this record
    case ZIP_SOURCE_ACCEPT_EMPTY:  // an empty file is no archive
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source.error.value);
      if (!stat) return -1;
      zip_stat_init(stat);
      // Only the size is filled in; zip_stat_init leaves every other field marked invalid.
      stat->size = size;
      stat->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source.error.value, data, length);
    case ZIP_SOURCE_SEEK: {
      const zip_int64_t target = zip_source_seek_compute_offset(source.position, size, data, length, &source.error.value);
      if (target < 0) return -1;
      source.position = std::uint64_t(target);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return zip_int64_t(source.position);
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                            ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_ACCEPT_EMPTY, -1);
    default:
      zip_error_set(&source.error.value, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

struct CloseEntry {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

constexpr std::size_t kReadChunk = 64 * 1024;

}  // namespace

struct Archive::State {
  explicit State(LocalFile& file) : source(file) {}
  ~State() {
    // A read-only archive is discarded rather than written; the source it took over on open goes
    // with it.
    if (archive) zip_discard(archive);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  Source source;  // outlives the archive, which calls back into it until discarded
  zip_t* archive = nullptr;
};

Archive::Archive(std::unique_ptr<State> state) : state_(std::move(state)) {}
Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;
Archive::~Archive() = default;

std::optional<Archive> Archive::open(LocalFile& file) {
  auto state = std::make_unique<State>(file);
  LibraryError error;
  zip_source_t* source = zip_source_function_create(serve, &state->source, &error.value);
  if (!source) return std::nullopt;
  state->archive = zip_open_from_source(source, ZIP_RDONLY, &error.value);
  if (!state->archive) {
    // Until the archive takes it, the source is still ours to free.
    zip_source_free(source);
    return std::nullopt;
  }
  // State moves by pointer, so the &state->source address given to libzip stays the same when
  // Archive itself moves.
  return Archive(std::move(state));
}

std::uint64_t Archive::count() const {
  const zip_int64_t count = zip_get_num_entries(state_->archive, 0);
  // A negative result from the library is reported as zero entries.
  return count < 0 ? 0 : std::uint64_t(count);
}

std::optional<Facts> Archive::facts(std::uint64_t index) const {
  zip_stat_t stat;
  zip_stat_init(&stat);
  // Raw names: the library would otherwise convert every non-UTF-8 name just for this call.
  if (zip_stat_index(state_->archive, index, ZIP_FL_ENC_RAW, &stat) != 0) return std::nullopt;
  constexpr auto kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
  // Size, compressed size and CRC must all be known; an entry lacking any of them gives no facts.
  if ((stat.valid & kNeeded) != kNeeded) return std::nullopt;
  // The last two fields are filled by the attribute call below.
  Facts facts{stat.size, stat.comp_size, stat.crc, 0, 0};
  if (zip_file_get_external_attributes(state_->archive, index, 0, &facts.system, &facts.externalAttributes) != 0)
    return std::nullopt;
  return facts;
}

Expected<std::string> Archive::read(std::uint64_t index, std::size_t atMost) const {
  std::unique_ptr<zip_file_t, CloseEntry> entry(zip_fopen_index(state_->archive, index, 0));
  // The error text comes from the archive's own error record, which zip_fopen_index sets on
  // failure.
  if (!entry) return fail(Error::sentence(zip_error_strerror(zip_get_error(state_->archive))));
  std::string bytes;
  while (bytes.size() < atMost) {
    const std::size_t old = bytes.size();
    // Reads in chunks of at most 64 KiB, never more than atMost in total. With atMost 100 KiB, a
    // 150 KiB entry stops after 64 and 36 KiB.
    const std::size_t chunk = std::min(atMost - old, kReadChunk);
    bytes.resize(old + chunk);
    const zip_int64_t got = zip_fread(entry.get(), bytes.data() + old, chunk);
    if (got < 0) return fail(Error::sentence(zip_file_strerror(entry.get())));
    // The string grows by chunk before each read and shrinks to what arrived, so it never keeps
    // unread padding.
    bytes.resize(old + std::size_t(got));
    // Zero bytes means the entry has ended. When atMost is reached first, the loop ends without
    // this extra read.
    if (got == 0) break;
  }
  return bytes;
}

}  // namespace core::zip
