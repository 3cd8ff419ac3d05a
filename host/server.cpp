#include "server.h"

#include "backup.h"
#include "backup_api.h"
#include "browser.h"
#include "data_dir.h"
#include "document_api.h"
#include "document_store.h"
#include "history.h"
#include "live_state.h"
#include "pictures.h"
#include "platform/listener.h"
#include "platform/platform.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// How long a connection that must close keeps draining what the client
// still sends, so that closing does not reset the connection before the
// client has read the reply.
constexpr auto kLingerTime = std::chrono::seconds(2);
// Generous, like common servers: cookies of other local programs share the
// loopback host and must not make our page fail to load.
constexpr std::uint32_t kHeaderLimit = 1u << 20;
// The most of a chunked body's framing (a chunk line, the trailer) that is
// held while it is incomplete; real clients send a few bytes.
constexpr std::size_t kFramingLimit = 64u * 1024;

// A place among the bodies read at once, given back when the body has been
// read (or given up) and with the connection in any case.
class BodySlot {
 public:
  BodySlot() = default;
  BodySlot(const BodySlot&) = delete;
  BodySlot& operator=(const BodySlot&) = delete;
  ~BodySlot() { release(); }
  bool take(std::atomic<std::size_t>& count, std::size_t limit) {
    if (count.fetch_add(1) >= limit) {
      count.fetch_sub(1);
      return false;
    }
    count_ = &count;
    return true;
  }
  void release() {
    if (count_) count_->fetch_sub(1);
    count_ = nullptr;
  }

 private:
  std::atomic<std::size_t>* count_ = nullptr;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, const ServeSettings& settings, std::atomic<std::size_t>& bodies)
      : stream_(std::move(socket)), bodyTimer_(stream_.get_executor()), settings_(settings), bodies_(bodies) {}

  void start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->readRequest(); });
  }

 private:
  void readRequest() {
    parser_.emplace();
    lineEnded_ = false;
    parser_->header_limit(kHeaderLimit);
    // The body reader caps bodies at the document limit itself. (An empty
    // limit would be the way to say "none", but this Boost compares it as
    // smaller than any length.)
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    if (first_) return readHeader();
    if (buffer_.size() > 0) return parseHeader();
    // An idle keep-alive connection may wait as long as it likes; the header
    // deadline starts with the next request's first bytes.
    readHeaderBytes();
  }

  // Most requests arrive whole in one read: their header is parsed at once,
  // without arming the deadline timer at all.
  void parseHeader() {
    // The parser takes the request line out of the buffer once it is whole,
    // so whether it ended is noted while it is still there to see.
    if (!lineEnded_) {
      const auto data = buffer_.data();
      lineEnded_ = std::string_view(static_cast<const char*>(data.data()), data.size()).find("\r\n") !=
                   std::string_view::npos;
    }
    beast::error_code ec;
    try {
      buffer_.consume(parser_->put(buffer_.data(), ec));
    } catch (const std::length_error&) {
      // One header line longer than the parser can hold.
      return refuse(http::status::request_header_fields_too_large);
    }
    if (ec == http::error::need_more) return readHeader();
    onHeader(ec);
  }

  void readHeader() {
    if (!deadlineArmed_) {
      stream_.expires_after(settings_.headerTimeout);
      deadlineArmed_ = true;
    }
    readHeaderBytes();
  }

  void readHeaderBytes() {
    stream_.async_read_some(buffer_.prepare(8192),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec) return self->close();
                              self->buffer_.commit(n);
                              self->parseHeader();
                            });
  }

  void onHeader(beast::error_code ec) {
    if (ec) {
      if (ec == http::error::header_limit)
        // The request line alone filled the limit only if it never ended.
        return refuse(lineEnded_ ? http::status::request_header_fields_too_large
                                 : http::status::uri_too_long);
      return refuse(http::status::bad_request);
    }
    stream_.expires_never();
    deadlineArmed_ = false;
    const Request& header = parser_->get();
    // A transfer coding other than chunked last leaves the body's end
    // unknown: reading on would take the body for the next request.
    if (header.count(http::field::transfer_encoding) > 0 &&
        (!parser_->chunked() || header.version() < 11))
      return refuse(http::status::bad_request);
    if (parser_->is_done()) return respond();
    // The header decides: a request refused or answered without its body
    // never has the body read, and the connection ends after the reply.
    if (!wantsBody(header, settings_)) {
      mustClose_ = true;
      return respond();
    }
    if (!slot_.take(bodies_, settings_.bodiesAtOnce)) return busy();
    if (spoolsBody(header)) {
      BodyBytes& body = parser_->get().body();
      if (const auto length = parser_->content_length(); length && *length > kSpooledBodyLimit) {
        // Refused before a byte of it is read; the body stays unread.
        body.reachedLimit = true;
        mustClose_ = true;
        return respond();
      }
      const std::filesystem::path folder = settings_.dataFolder();
      std::error_code failed = platform::createFolders(folder);
      if (!failed) failed = body.spoolTo(temporaryBeside(folder / kUploadScratchName));
      if (failed) return refuseBody(failed);
    }
    if (beast::iequals(header[http::field::expect], "100-continue")) {
      // The client waits for a go-ahead before it sends the body.
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      return net::async_write(stream_, net::buffer(kContinue.data(), kContinue.size()),
                              [self = shared_from_this()](beast::error_code error, std::size_t) {
                                if (error) return self->close();
                                self->readBody();
                              });
    }
    readBody();
  }

  // Too many bodies are being read already: this one is not read at all,
  // and the client may try again in a moment.
  void busy() {
    reply_ = Reply{http::status::service_unavailable, parser_->get().version()};
    setErrorReply(reply_, http::status::service_unavailable, "too many requests at once; try again");
    reply_.set(http::field::retry_after, "1");
    reply_.set(http::field::cache_control, "no-store");
    reply_.keep_alive(false);
    refuseFraming(reply_);
    reply_.prepare_payload();
    parser_.reset();
    mustClose_ = true;
    write();
  }

  // Each read of a body must bring a byte within the body's deadline. The
  // read is cancelled, not the socket closed, so the sender still hears why.
  void armBodyDeadline() {
    bodyTimer_.expires_after(settings_.bodyTimeout);
    bodyTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      self->bodyTimedOut_ = true;
      beast::error_code ignored;
      self->stream_.socket().cancel(ignored);
    });
  }

  std::string bodyFailure(const beast::error_code& ec) const {
    if (bodyTimedOut_) return "the body stopped arriving";
    return ec.message();
  }

  // The body cannot be kept; the handler answers with the reason and the
  // connection ends with the body unread.
  void refuseBody(std::error_code ec) {
    parser_->get().body().spoolError = ec;
    mustClose_ = true;
    respond();
  }

  void readBody() {
    if (const auto length = parser_->content_length(); length && !parser_->chunked()) {
      if (parser_->get().body().spooling()) return readSpooledBody(*length);
      return readSizedBody(*length);
    }
    parser_->eager(true);
    readChunked();
  }

  // A body of known length is read straight from the socket into a buffer
  // of its size, in reads as large as the socket delivers: the parser's own
  // path reads a few kilobytes at a time and copies them once more.
  void readSizedBody(std::uint64_t length) {
    BodyBytes& body = parser_->get().body();
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, kBodyLimit));
    body.reserve(want);
    const std::size_t buffered = std::min(buffer_.size(), want);
    body.append(static_cast<const char*>(buffer_.data().data()), buffered);
    buffer_.consume(buffered);
    // Bytes past the limit stay unread, so this connection can carry no
    // further request.
    if (length > kBodyLimit) {
      body.reachedLimit = true;
      mustClose_ = true;
    }
    readBodyRest(want - buffered);
  }

  void readBodyRest(std::size_t left) {
    if (left == 0) return respond();
    BodyBytes& body = parser_->get().body();
    armBodyDeadline();
    stream_.socket().async_read_some(
        net::buffer(body.room(), left),
        [self = shared_from_this(), left](beast::error_code ec, std::size_t n) {
          self->parser_->get().body().commit(n);
          if (ec) return self->failBody(self->bodyFailure(ec));
          self->readBodyRest(left - n);
        });
  }

  // A body of known length bound for a scratch file: read into a piece of
  // memory that is written out whenever it fills. Its length was judged
  // against the limit with the header.
  void readSpooledBody(std::uint64_t length) {
    BodyBytes& body = parser_->get().body();
    const std::size_t buffered = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), length));
    body.append(static_cast<const char*>(buffer_.data().data()), buffered);
    buffer_.consume(buffered);
    readSpooledRest(length - buffered);
  }

  void readSpooledRest(std::uint64_t left) {
    BodyBytes& body = parser_->get().body();
    if (body.spoolError) {
      // The disk took no more: the rest stays unread.
      mustClose_ = true;
      return respond();
    }
    if (left == 0) return respond();
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, body.roomSize()));
    armBodyDeadline();
    stream_.socket().async_read_some(
        net::buffer(body.room(), want), [self = shared_from_this(), left](beast::error_code ec, std::size_t n) {
          self->parser_->get().body().commit(n);
          if (ec) return self->failBody(self->bodyFailure(ec));
          self->readSpooledRest(left - n);
        });
  }

  // A chunked body goes through the parser, which hands the chunks' data to
  // the body as it comes. What stays in the buffer is framing the parser
  // cannot use yet (a chunk line or a trailer still open): that is capped,
  // or a line that never ends would grow the buffer without bound.
  void readChunked() {
    for (;;) {
      beast::error_code ec;
      std::size_t used = 0;
      try {
        used = parser_->put(buffer_.data(), ec);
      } catch (const std::length_error&) {
        return failBody("chunk trailer field too large");
      }
      buffer_.consume(used);
      if (ec == http::error::need_more) break;
      if (ec == http::error::body_limit) {
        // The rest of the body stays unread, so this connection cannot
        // carry another request.
        mustClose_ = true;
        return respond();
      }
      if (ec) return failBody(ec.message());
      if (parser_->is_done()) return respond();
      if (used == 0) break;
    }
    if (buffer_.size() > kFramingLimit) return failBody("chunk framing too long");
    armBodyDeadline();
    stream_.async_read_some(buffer_.prepare(65536),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec == net::error::eof) return self->failBody("partial message");
                              if (ec) return self->failBody(self->bodyFailure(ec));
                              self->buffer_.commit(n);
                              self->readChunked();
                            });
  }

  // The body could not be read whole; the handler answers with the reason.
  void failBody(std::string reason) {
    parser_->get().body().readError = std::move(reason);
    mustClose_ = true;
    respond();
  }

  void respond() {
    bodyTimer_.cancel();
    slot_.release();
    parser_->get().body().finish();
    {
      Request request = parser_->release();
      parser_.reset();
      reply_ = handleRequest(request, settings_);
      // The request goes here, with any scratch file its body was spooled
      // to, before a byte of the reply is sent: a client that looks at the
      // data folder once answered finds no trace of it.
    }
    if (mustClose_) reply_.keep_alive(false);
    write();
  }

  // A request the server cannot parse gets a short answer and the end of
  // the connection.
  void refuse(http::status status) {
    reply_ = Reply{status, 11};
    setErrorReply(reply_, status, std::to_string(static_cast<unsigned>(status)) + " " +
                                      std::string(http::obsolete_reason(status)));
    reply_.keep_alive(false);
    refuseFraming(reply_);
    reply_.prepare_payload();
    mustClose_ = true;
    write();
  }

  // Every reply has a Content-Length and a body in one piece, so the header
  // block is written out here and sent with the body in one gathered write,
  // without the general serializer.
  void write() {
    stream_.expires_never();
    head_.clear();
    head_ += reply_.version() == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
    head_ += std::to_string(reply_.result_int());
    head_ += ' ';
    head_ += reply_.reason();
    head_ += "\r\n";
    for (const auto& f : reply_) {
      head_ += f.name_string();
      head_ += ": ";
      head_ += f.value();
      head_ += "\r\n";
    }
    head_ += "\r\n";
    const std::string_view body = reply_.body().view();
    const std::array<net::const_buffer, 2> buffers{net::buffer(head_), net::buffer(body.data(), body.size())};
    net::async_write(stream_, buffers, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->onWrite(ec);
    });
  }

  void onWrite(beast::error_code ec) {
    if (ec) return close();
    if (mustClose_ || !reply_.keep_alive()) return linger();
    reply_ = {};
    first_ = false;
    readRequest();
  }

  // Ends the reply with a FIN, then reads and drops whatever the client
  // still sends for a short while: closing with unread data would reset the
  // connection, and the client could lose the reply it has not read yet.
  void linger() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(kLingerTime);
    drain();
  }

  void drain() {
    stream_.async_read_some(net::buffer(drainBuffer_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) return self->close();
                              self->drain();
                            });
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

  beast::tcp_stream stream_;
  net::steady_timer bodyTimer_;
  bool bodyTimedOut_ = false;
  const ServeSettings& settings_;
  std::atomic<std::size_t>& bodies_;
  BodySlot slot_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<RequestBody>> parser_;
  Reply reply_;
  bool first_ = true;
  bool mustClose_ = false;
  bool deadlineArmed_ = false;
  bool lineEnded_ = false;  // the current request's line has been seen whole
  std::array<char, 16384> drainBuffer_;
  std::string head_;
};

}  // namespace

Server::Server(ServeSettings settings) : acceptor_(io_), settings_(std::move(settings)) {}

Server::~Server() { stop(); }

std::error_code Server::listen(const std::string& address, std::uint16_t port) {
  boost::system::error_code ec;
  const auto ip = net::ip::make_address(address, ec);
  if (ec) return ec;
  const tcp::endpoint endpoint(ip, port);
  acceptor_.open(endpoint.protocol(), ec);
  if (ec) return ec;
  std::error_code failed = platform::prepareListener(acceptor_);
  if (!failed) acceptor_.bind(endpoint, ec);
  if (!failed && !ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
  if (!failed && !ec) settings_.port = acceptor_.local_endpoint(ec).port();
  if (!failed) failed = ec;
  if (failed) {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
  }
  return failed;
}

void Server::accept() {
  const std::size_t pick = next_++ % (more_.size() + 1);
  net::io_context& io = pick == 0 ? io_ : *more_[pick - 1];
  acceptor_.async_accept(io, [this](beast::error_code ec, tcp::socket socket) {
    if (!ec) std::make_shared<Connection>(std::move(socket), settings_, bodies_)->start();
    // A failed accept (too many open files, say) is no reason to stop serving.
    if (acceptor_.is_open()) accept();
  });
}

void Server::start(int threads) {
  for (int i = 1; i < threads; ++i) more_.push_back(std::make_unique<net::io_context>(1));
  accept();
  for (int i = 0; i < threads; ++i) {
    net::io_context& io = i == 0 ? io_ : *more_[i - 1];
    threads_.emplace_back([&io] {
      // A context with no connection yet must not return from run().
      auto keep = net::make_work_guard(io);
      // Serving never ends on a stray exception (an allocation that fails on
      // a huge request, say); the connection concerned is lost, no more.
      for (;;) {
        try {
          io.run();
          return;
        } catch (...) {
        }
      }
    });
  }
}

void Server::stop() {
  io_.stop();
  for (auto& io : more_) io->stop();
  for (auto& t : threads_) t.join();
  // Serving ends cleanly: the changes waiting in a journal go into
  // state.json now.
  if (!threads_.empty()) foldAllStates();
  threads_.clear();
}

int serverThreadCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 2u, 4u));
}

void tidyDataFolder(const std::filesystem::path& folder) {
  std::vector<std::string_view> names(documentFileNames().begin(), documentFileNames().end());
  const std::string program = platform::utf8(platform::installedExecutableName());
  names.push_back(program);
  names.push_back(kJournalFileName);
  names.push_back(kBackupSettingsFileName);
  names.push_back(kUploadScratchName);
  removeStrayTemporaries(folder, names);
  removeStrayHistoryTemporaries(folder);
  removeStrayPictureTemporaries(folder);
}

std::error_code runApp() {
  const std::string url = "http://127.0.0.1:28741/";
  Server server;
  if (auto ec = server.listen("127.0.0.1", 28741)) {
    // Usually an earlier instance serves the port: show its window instead.
    (void)openApp(url);
    return ec;
  }
  // Only the one serving instance gets here, so no other write is under way.
  tidyDataFolder(dataDir());
  server.start(serverThreadCount());
  prepareState(dataDir());
  startBackups(dataDir);
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  (void)openApp(url);
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

}  // namespace host
