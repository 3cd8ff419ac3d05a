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

}  // namespace

BodyBytes::BodyBytes(BodyBytes&& other) noexcept
    : reachedLimit(other.reachedLimit),
      readError(std::move(other.readError)),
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
  }
  return *this;
}

BodyBytes::~BodyBytes() { release(); }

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

}  // namespace host
