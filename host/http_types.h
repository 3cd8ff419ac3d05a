#pragma once
// The request and reply types the handlers work on, and the decoding of a
// target's escapes that the router and the backup requests both take from
// here. Handlers are plain functions from a Request to a Reply; only
// server.cpp touches sockets.

#include "platform/platform.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace host {

namespace beast = boost::beast;
namespace http = boost::beast::http;

// The most of a posted body that is ever read into memory: 64 MiB.
inline constexpr std::size_t kBodyLimit = 64u * 1024 * 1024;
// The most of a body that goes to a scratch file instead (a backup sent
// back for a restore, its pictures inside): 2 GiB.
inline constexpr std::uint64_t kSpooledBodyLimit = std::uint64_t{2} << 30;

// A body's scratch file, removed with it.
struct BodySpool {
  std::filesystem::path file;
  platform::ScratchFile out;
  std::uint64_t written = 0;
  BodySpool() = default;
  BodySpool(const BodySpool&) = delete;
  BodySpool& operator=(const BodySpool&) = delete;
  ~BodySpool();
};

// A request body, read up to kBodyLimit. Large buffers are reused between
// requests, since touching fresh pages of a 64 MiB allocation costs more than
// the loopback copy itself.
class BodyBytes {
 public:
  BodyBytes() = default;
  BodyBytes(BodyBytes&& other) noexcept;
  BodyBytes& operator=(BodyBytes&& other) noexcept;
  BodyBytes(const BodyBytes&) = delete;
  BodyBytes& operator=(const BodyBytes&) = delete;
  ~BodyBytes();

  // Makes room for at least n bytes in all, taking a pooled buffer when one
  // fits. Never shrinks; keeps the bytes held so far.
  void reserve(std::size_t n);
  void append(const char* data, std::size_t n);
  // The reserved room after the bytes held, for a read to fill; commit(n)
  // then counts n of those bytes as part of the body.
  char* room() { return data_.get() + size_; }
  std::size_t roomSize() const { return capacity_ - size_; }
  void commit(std::size_t n);
  std::string_view view() const { return {data_.get(), size_}; }
  std::size_t size() const { return size_; }
  void assign(std::string_view s) {
    size_ = 0;
    append(s.data(), s.size());
  }

  // The body goes to a fresh scratch file at `file` instead of memory, up
  // to kSpooledBodyLimit bytes, through a piece of memory written out each
  // time it fills. The file goes with the body, whatever the outcome.
  std::error_code spoolTo(const std::filesystem::path& file);
  bool spooling() const { return spool_ != nullptr; }
  // The most this body takes, and how much it has taken so far (in memory
  // and in its file).
  std::uint64_t limit() const;
  std::uint64_t total() const;
  // Writes out what is held of a spooled body and closes its file, once
  // the body is whole; nothing for a body held in memory.
  void finish();
  // The scratch file holding the whole body; empty for a body in memory.
  std::filesystem::path spooledFile() const;

  // The body went on past its limit; only the first bytes up to it were read.
  bool reachedLimit = false;
  // The platform's text for a body that could not be read (broken
  // connection, malformed framing); empty when the read succeeded.
  std::string readError;
  // A spooled body's file could not take it (the disk full, say).
  std::error_code spoolError;

 private:
  void release();
  void writePiece();
  std::unique_ptr<BodySpool> spool_;
  // Uninitialised storage: a fresh 64 MiB body is not zeroed before the
  // socket fills it.
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

struct RequestBody {
  using value_type = BodyBytes;

  static std::uint64_t size(const value_type& v) { return v.size(); }

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    void init(const boost::optional<std::uint64_t>& length, beast::error_code& ec) {
      ec = {};
      if (length && !body_.spooling())
        body_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*length, kBodyLimit)));
    }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, beast::error_code& ec) {
      ec = {};
      std::size_t taken = 0;
      for (auto it = boost::asio::buffer_sequence_begin(buffers);
           it != boost::asio::buffer_sequence_end(buffers); ++it) {
        boost::asio::const_buffer b = *it;
        const std::uint64_t room = body_.limit() - body_.total();
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(room, b.size()));
        body_.append(static_cast<const char*>(b.data()), n);
        taken += n;
        if (n < b.size()) {
          // Bytes past the limit stay unread. The parser's own body limit is
          // switched off, so this code means exactly "the cap was reached".
          body_.reachedLimit = true;
          ec = http::error::body_limit;
          return taken;
        }
      }
      return taken;
    }

    void finish(beast::error_code& ec) {
      ec = {};
      body_.finish();
    }

   private:
    value_type& body_;
  };
};

using Request = http::request<RequestBody>;

// A reply body: either bytes of its own, or a view of bytes that outlive the
// reply (the embedded site), sent without a copy. The server writes replies
// itself, so the body needs no serializer.
struct ReplyBody {
  class value_type {
   public:
    void own(std::string s) {
      owned_ = std::move(s);
      fixed_ = {};
      isFixed_ = false;
    }
    void share(std::string_view s) {
      owned_.clear();
      fixed_ = s;
      isFixed_ = true;
    }
    void clear() { own({}); }
    std::string_view view() const { return isFixed_ ? fixed_ : std::string_view(owned_); }

   private:
    std::string owned_;
    std::string_view fixed_;
    bool isFixed_ = false;
  };

  static std::uint64_t size(const value_type& v) { return v.view().size(); }
};

using Reply = http::response<ReplyBody>;

// Turns the reply into an error reply: the status, a plain-text type that
// browsers may not second-guess, and the message with a line feed. Headers
// set before (such as Cache-Control) stay.
void setErrorReply(Reply& reply, http::status status, std::string_view message);

// Decodes the %XX escapes of a target's path or query value; nullopt for a
// malformed escape.
std::optional<std::string> decodePath(std::string_view raw);

}  // namespace host
