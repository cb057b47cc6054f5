/*
 * Parses the daemon address setting and provides a blocking socket built on Asio's asynchronous
 * calls. Each Socket owns a private io_context. Every operation starts one asynchronous call, then
 * runs the context until the call completes or the deadline passes; on a time-out it cancels the
 * call and drains it. The deadline from setDeadline bounds each read and write, and the first
 * error other than a time-out is remembered so that later transfers fail at once. TCP hosts are
 * resolved unless they are literals, and each endpoint is tried in turn.
 */
#include "device/link/socket.h"

#include <asio.hpp>

#include <charconv>
#include <exception>
#include <optional>
#include <vector>

#include "core/lower_case.h"
#include "platform/platform.h"

namespace device {

namespace {

// libusbmuxd and libimobiledevice's clients write a local socket as "UNIX:/path"; one setting
// then serves every tool on the machine.
constexpr std::string_view kLocalPrefix = "unix:";

// Only the first five characters are compared after lowering, so "UNIX:/run/x" and "unix:/run/x"
// both match. Shorter text simply does not match.
bool localPrefix(std::string_view text) { return core::lowerCase(text.substr(0, kLocalPrefix.size())) == kLocalPrefix; }

}  // namespace

core::Expected<DaemonAddress> parseDaemonAddress(std::string_view text) {
  DaemonAddress address;
  if (localPrefix(text)) {
    // Everything after the prefix is the path, colons included.
    if (text.size() == kLocalPrefix.size()) return core::fail("no daemon address");
    address.path = std::string(text.substr(kLocalPrefix.size()));
    return address;
  }
  // The last colon is used so that an IPv6 host keeps its own colons: "[::1]:27015" splits into
  // "[::1]" and "27015", and the brackets are then dropped.
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    if (text.empty()) return core::fail("no daemon address");
    address.path = std::string(text);
    return address;
  }
  address.tcp = true;
  std::string_view host = text.substr(0, colon);
  const std::string_view port = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  unsigned value = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  // The whole port text must be a decimal number from 1 to 65535. "27015" passes, while "27015x",
  // "0", "70000" and an empty port fail; an empty host, as in ":27015", fails too.
  if (host.empty() || port.empty() || error != std::errc() || end != port.data() + port.size() || value == 0 ||
      value > 0xFFFF)
    return core::fail("malformed daemon address");
  address.host = std::string(host);
  address.port = static_cast<std::uint16_t>(value);
  return address;
}

struct Socket::Impl {
  asio::io_context io;
  asio::generic::stream_protocol::socket socket{io};
  Clock::time_point deadline = Clock::time_point::max();

  // Runs one asynchronous operation until it completes or `until` passes; in the second case
  // the operation is cancelled and the outcome is a time-out.
  template <class Start, class Cancel>
  asio::error_code wait(Clock::time_point until, Start start, Cancel cancel) {
    // A deadline that has already passed fails before anything is started.
    if (Clock::now() >= until) return asio::error::timed_out;
    std::optional<asio::error_code> done;
    start(done);
    // restart is needed because the context stays stopped after an earlier run ran out of work.
    io.restart();
    io.run_until(until);
    if (done) return *done;
    // After cancel the handler still runs, with operation_aborted. Running the context to the end
    // lets that happen here, so the handler never writes `done`, a local of this frame, after
    // return.
    cancel();
    io.restart();
    io.run();
    return asio::error::timed_out;
  }

  template <class Start>
  asio::error_code onSocket(Clock::time_point until, Start start) {
    return wait(until, start, [this] {
      asio::error_code ignored;
      socket.cancel(ignored);
    });
  }

  // A connection that once failed (peer gone, end of stream) fails every later read and write
  // at once: Asio's edge-triggered reactor reports such a state only once, so a further
  // operation would otherwise sit until the deadline (a clean-up write after a pulled cable).
  asio::error_code broken;

  template <class Start>
  asio::error_code transfer(Start start) {
    if (broken) return broken;
    const asio::error_code error = onSocket(deadline, start);
    // Only errors other than a time-out are remembered, so a call made after a time-out still
    // tries the socket.
    if (error && error != asio::error::timed_out) broken = error;
    return error;
  }

  // One read or write under the deadline: how many bytes moved, or the socket's own words.
  template <class Start>
  core::Expected<std::size_t> move(Start start) {
    try {
      std::size_t count = 0;
      const asio::error_code error = transfer([&](std::optional<asio::error_code>& done) {
        start([&done, &count](const asio::error_code& failure, std::size_t moved) {
          count = moved;
          done = failure;
        });
      });
      if (error) return core::fail(platform::systemMessage(error));
      return count;
    } catch (const std::exception& failure) {
      return core::fail(failure.what());
    }
  }

  asio::error_code connectTo(const asio::generic::stream_protocol::endpoint& endpoint, Clock::time_point until) {
    asio::error_code ignored;
    // The socket is closed first so that each endpoint tried by connectTcp starts on a fresh one;
    // async_connect opens it for the endpoint's protocol.
    socket.close(ignored);
    return onSocket(until, [&](std::optional<asio::error_code>& done) {
      socket.async_connect(endpoint, [&done](const asio::error_code& error) { done = error; });
    });
  }

  asio::error_code connectTcp(const DaemonAddress& address, Clock::time_point until) {
    std::vector<asio::ip::tcp::endpoint> endpoints;
    asio::error_code error;
    // A literal address skips resolution. Anything make_address rejects is resolved within the
    // same `until`.
    const auto literal = asio::ip::make_address(address.host, error);
    if (!error) {
      endpoints.emplace_back(literal, address.port);
    } else {
      asio::ip::tcp::resolver resolver(io);
      error = wait(
          until,
          [&](std::optional<asio::error_code>& done) {
            resolver.async_resolve(address.host, std::to_string(address.port),
                                   [&](const asio::error_code& failure, asio::ip::tcp::resolver::results_type results) {
                                     for (const auto& entry : results) endpoints.push_back(entry.endpoint());
                                     done = failure;
                                   });
          },
          [&] { resolver.cancel(); });
      if (error) return error;
      if (endpoints.empty()) return asio::error::host_not_found;
    }
    for (const auto& endpoint : endpoints) {
      error = connectTo(asio::generic::stream_protocol::endpoint(endpoint), until);
      // The loop stops at the first success or at a time-out, since all endpoints share `until`
      // and nothing is left for the next one. Any other error moves on to the next endpoint, and
      // the last error is the one returned.
      if (!error || error == asio::error::timed_out) break;
    }
    // Requests and TLS records are small and each waits for an answer; Nagle's delay would
    // hold them back for nothing.
    if (!error) socket.set_option(asio::ip::tcp::no_delay(true), error);
    return error;
  }

  asio::error_code connectLocal([[maybe_unused]] const DaemonAddress& address,
                                [[maybe_unused]] Clock::time_point until) {
#if defined(ASIO_HAS_LOCAL_SOCKETS)
    return connectTo(asio::generic::stream_protocol::endpoint(asio::local::stream_protocol::endpoint(address.path)),
                     until);
#else
    // In an Asio build without local sockets, a path address fails here.
    return asio::error::operation_not_supported;
#endif
  }
};

Socket::Socket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Socket::~Socket() { close(); }

core::Expected<std::unique_ptr<Socket>> Socket::connect(const DaemonAddress& address, Clock::duration limit) {
  try {
    auto impl = std::make_unique<Impl>();
    // One `until` covers resolution and every connection attempt together.
    const auto until = Clock::now() + limit;
    const asio::error_code error = address.tcp ? impl->connectTcp(address, until) : impl->connectLocal(address, until);
    if (error) return core::fail(platform::systemMessage(error));
    // new is used because the constructor is private, which make_unique cannot reach.
    return std::unique_ptr<Socket>(new Socket(std::move(impl)));
  } catch (const std::exception& failure) {
    return core::fail(failure.what());
  }
}

core::Status Socket::write(std::span<const std::uint8_t> bytes) {
  // async_write completes only when the whole span is sent or an error occurs, so success means
  // every byte went out.
  const auto done = impl_->move([&](auto handler) {
    asio::async_write(impl_->socket, asio::buffer(bytes.data(), bytes.size()), handler);
  });
  if (!done) return core::fail(done.error());
  return {};
}

core::Status Socket::read(std::span<std::uint8_t> bytes) {
  // async_read likewise completes only when the span is full, so a short read ending in end of
  // stream is a failure.
  const auto done = impl_->move([&](auto handler) {
    asio::async_read(impl_->socket, asio::buffer(bytes.data(), bytes.size()), handler);
  });
  if (!done) return core::fail(done.error());
  return {};
}

core::Expected<std::size_t> Socket::readSome(std::span<std::uint8_t> bytes) {
  // The count async_read_some reports is returned as it is, whatever the span's size.
  return impl_->move([&](auto handler) { impl_->socket.async_read_some(asio::buffer(bytes.data(), bytes.size()), handler); });
}

void Socket::setDeadline(Clock::time_point deadline) { impl_->deadline = deadline; }

void Socket::close() {
  if (!impl_) return;
  asio::error_code ignored;
  // Shutdown comes before close so that both directions are ended. Errors from either call, such
  // as on a socket that is already closed, are ignored.
  impl_->socket.shutdown(asio::socket_base::shutdown_both, ignored);
  impl_->socket.close(ignored);
}

}  // namespace device
