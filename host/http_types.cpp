#include "http_types.h"

#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace host {

namespace {

// Buffers smaller than this are cheap to allocate afresh and not kept.
constexpr std::size_t kPoolMinimum = 1u << 20;
// At most this many large buffers wait for reuse: enough for the one client
// saving again and again, without holding much memory for long.
constexpr std::size_t kPoolSlots = 1;

struct Spare {
  std::unique_ptr<char[]> data;
  std::size_t capacity = 0;
};

std::mutex poolMutex;
std::vector<Spare>& pool() {
  static std::vector<Spare> spares;
  return spares;
}

// A spooled body is written out in pieces of this size.
constexpr std::size_t kSpoolPiece = 1u << 20;

}  // namespace

BodySpool::~BodySpool() {
  out.close();
  std::error_code ignored;
  if (!file.empty()) platform::removeFile(file, ignored);
}

BodyBytes::BodyBytes(BodyBytes&& other) noexcept
    : reachedLimit(other.reachedLimit),
      readError(std::move(other.readError)),
      spoolError(other.spoolError),
      spool_(std::move(other.spool_)),
      data_(std::move(other.data_)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

BodyBytes& BodyBytes::operator=(BodyBytes&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    reachedLimit = other.reachedLimit;
    readError = std::move(other.readError);
    spoolError = other.spoolError;
    spool_ = std::move(other.spool_);
  }
  return *this;
}

BodyBytes::~BodyBytes() { release(); }

std::error_code BodyBytes::spoolTo(const std::filesystem::path& file) {
  auto spool = std::make_unique<BodySpool>();
  if (auto ec = spool->out.create(file)) return ec;
  spool->file = file;
  // What came before stays first in the file.
  if (size_ > 0) {
    if (auto ec = spool->out.write(view())) return ec;
    spool->written = size_;
    size_ = 0;
  }
  spool_ = std::move(spool);
  // A piece of its own, not the room the header's length may have
  // reserved already (up to 64 MiB, never touched, back to the pool).
  release();
  data_.reset(new char[kSpoolPiece]);
  capacity_ = kSpoolPiece;
  return {};
}

std::uint64_t BodyBytes::limit() const { return spool_ ? kSpooledBodyLimit : kBodyLimit; }

std::uint64_t BodyBytes::total() const { return (spool_ ? spool_->written : 0) + size_; }

void BodyBytes::writePiece() {
  if (!spool_ || size_ == 0) return;
  // After a failed write the rest is counted but goes nowhere: the
  // handler answers with the error.
  if (!spoolError) spoolError = spool_->out.write(view());
  spool_->written += size_;
  size_ = 0;
}

void BodyBytes::finish() {
  if (!spool_) return;
  writePiece();
  spool_->out.close();
}

std::filesystem::path BodyBytes::spooledFile() const { return spool_ ? spool_->file : std::filesystem::path{}; }

void BodyBytes::commit(std::size_t n) {
  size_ += std::min(n, roomSize());
  if (spool_ && size_ == capacity_) writePiece();
}

void BodyBytes::reserve(std::size_t n) {
  if (capacity_ >= n) return;
  Spare next;
  if (n >= kPoolMinimum) {
    std::lock_guard lock(poolMutex);
    auto& spares = pool();
    for (auto it = spares.begin(); it != spares.end(); ++it) {
      if (it->capacity >= n) {
        next = std::move(*it);
        spares.erase(it);
        break;
      }
    }
  }
  if (!next.data) {
    // Growing step by step (a chunked body) doubles, so appends stay linear.
    next.capacity = std::max(n, capacity_ * 2);
    next.data.reset(new char[next.capacity]);
  }
  const std::size_t kept = size_;
  if (kept > 0) std::memcpy(next.data.get(), data_.get(), kept);
  release();
  data_ = std::move(next.data);
  capacity_ = next.capacity;
  size_ = kept;
}

void BodyBytes::append(const char* data, std::size_t n) {
  if (n == 0) return;
  if (spool_) {
    while (n > 0) {
      const std::size_t take = std::min(n, roomSize());
      std::memcpy(data_.get() + size_, data, take);
      commit(take);
      data += take;
      n -= take;
    }
    return;
  }
  reserve(size_ + n);
  std::memcpy(data_.get() + size_, data, n);
  size_ += n;
}

void BodyBytes::release() {
  Spare spare{std::move(data_), std::exchange(capacity_, 0)};
  size_ = 0;
  if (spare.capacity < kPoolMinimum) return;
  std::lock_guard lock(poolMutex);
  auto& spares = pool();
  if (spares.size() < kPoolSlots) {
    spares.push_back(std::move(spare));
    return;
  }
  // Keep the largest buffers: they are the expensive ones to remake.
  for (auto& s : spares) {
    if (s.capacity < spare.capacity) {
      std::swap(s, spare);
      return;
    }
  }
}

void setErrorReply(Reply& reply, http::status status, std::string_view message) {
  reply.result(status);
  reply.set(http::field::content_type, "text/plain; charset=utf-8");
  reply.set("X-Content-Type-Options", "nosniff");
  std::string text(message);
  text.push_back('\n');
  reply.body().own(std::move(text));
}

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> decodePath(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      out.push_back(raw[i]);
      continue;
    }
    if (i + 2 >= raw.size()) return std::nullopt;
    const int hi = hexValue(raw[i + 1]);
    const int lo = hexValue(raw[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

}  // namespace host
