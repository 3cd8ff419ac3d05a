#pragma once
// The HTTP server: a loopback listener and its connections on a few threads
// sharing one io_context. Connections only read, write and keep deadlines;
// every answer comes from handleRequest.

#include "router.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace host {

class Server {
 public:
  explicit Server(ServeSettings settings = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Opens the listener; port 0 takes any free port.
  std::error_code listen(const std::string& address, std::uint16_t port);
  std::uint16_t port() const { return settings_.port; }

  // Serves the open listener on `threads` background threads.
  void start(int threads);
  // Stops serving and joins the threads.
  void stop();

 private:
  void accept();

  // One io_context per serving thread, each run by its thread alone: no
  // locks, strands or wake-ups between threads on the request path. The
  // listener lives on the first; connections go round-robin to all. The
  // others are declared first so that they outlive it: an accept still
  // pending on the first holds a socket that belongs to one of them.
  std::vector<std::unique_ptr<boost::asio::io_context>> more_;
  boost::asio::io_context io_{1};
  std::size_t next_ = 0;
  boost::asio::ip::tcp::acceptor acceptor_;
  ServeSettings settings_;
  // Bodies being read now, on every connection.
  std::atomic<std::size_t> bodies_{0};
  std::vector<std::thread> threads_;
};

// How many threads serve connections.
int serverThreadCount();

// Clears what a crash or a power cut left half made in the data folder
// (temporary files of the documents, of the history and of the pictures),
// as serving starts and before anything reads the books.
void tidyDataFolder(const std::filesystem::path& folder);

// Run mode: serve the client on 127.0.0.1:28741 and open its window. Returns
// only when the listener cannot be opened (after opening a window on
// whatever already serves the port); otherwise it never returns.
std::error_code runApp();

}  // namespace host
