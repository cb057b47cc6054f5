// phonesim: a usbmux daemon with simulated phones behind it, for tests and the demo.
//
//   phonesim --config phones.json [--log frames.jsonl] [--listen tcp:127.0.0.1:0 | unix:PATH]
//
// The first line on standard output is the address to put in USBMUXD_SOCKET_ADDRESS
// ("127.0.0.1:PORT" or the socket path); then it serves until it is ended.
#include <asio.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "device/link/openssl_start.h"
#include "phonesim/simulator.h"

namespace {

struct Options {
  std::string config;
  std::string log;
  std::string listen = "tcp:127.0.0.1:0";
};

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--config") options.config = argv[i + 1];
    else if (name == "--log") options.log = argv[i + 1];
    else if (name == "--listen") options.listen = argv[i + 1];
    else throw std::runtime_error("unknown option " + name);
  }
  if (options.config.empty()) throw std::runtime_error("usage: phonesim --config FILE [--log FILE] [--listen ADDRESS]");
  return options;
}

// Each accepted connection is served on a thread of its own until either side closes.
template <class Acceptor>
[[noreturn]] void serve(Acceptor& acceptor, phonesim::World& world, phonesim::Log& log) {
  std::atomic<std::uint64_t> counter{0};
  for (;;) {
    phonesim::Socket socket(acceptor.get_executor());
    asio::error_code error;
    acceptor.accept(socket, error);
    if (error) continue;
    if constexpr (std::is_same_v<Acceptor, asio::ip::tcp::acceptor>) socket.set_option(asio::ip::tcp::no_delay(true), error);
    const std::uint64_t number = ++counter;
    std::thread([&world, &log, number, socket = std::move(socket)]() mutable {
      phonesim::SocketConnection connection(std::move(socket), number);
      log.write(connection, phonesim::json{{"event", "accept"}});
      phonesim::serveDaemon(world, connection, log);
      log.write(connection, phonesim::json{{"event", "close"}});
    }).detach();
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The simulator speaks TLS as its configuration says, never as a file on the machine says.
  device::openssl::startWithoutConfiguration();
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the simulator
#endif
  try {
    const Options options = parse(argc, argv);
    std::ifstream in(options.config, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + options.config);
    const auto config = phonesim::json::parse(in);
    auto world = phonesim::loadWorld(config);
    phonesim::JsonLog log(options.log);

    asio::io_context io;
    if (options.listen.starts_with("unix:")) {
#if defined(ASIO_HAS_LOCAL_SOCKETS)
      const std::string path = options.listen.substr(5);
      std::remove(path.c_str());
      asio::local::stream_protocol::acceptor acceptor(io, asio::local::stream_protocol::endpoint(path));
      std::cout << path << std::endl;
      serve(acceptor, *world, log);
#else
      throw std::runtime_error("local sockets are not available here");
#endif
    }
    if (!options.listen.starts_with("tcp:")) throw std::runtime_error("--listen takes tcp:HOST:PORT or unix:PATH");
    const std::string address = options.listen.substr(4);
    const auto colon = address.rfind(':');
    if (colon == std::string::npos) throw std::runtime_error("--listen tcp: needs HOST:PORT");
    asio::ip::tcp::endpoint endpoint(asio::ip::make_address(address.substr(0, colon)),
                                     static_cast<unsigned short>(std::stoul(address.substr(colon + 1))));
    asio::ip::tcp::acceptor acceptor(io, endpoint);
    const auto bound = acceptor.local_endpoint();
    std::cout << bound.address().to_string() << ':' << bound.port() << std::endl;
    serve(acceptor, *world, log);
  } catch (const std::exception& failure) {
    std::cerr << "phonesim: " << failure.what() << std::endl;
    return 2;
  }
}
