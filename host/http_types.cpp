#include "http_types.h"

#include <mutex>
#include <vector>

namespace host {

namespace {

// Buffers smaller than this are cheap to allocate afresh and not kept.
constexpr std::size_t kPoolMinimum = 1u << 20;
// At most this many large buffers wait for reuse.
constexpr std::size_t kPoolSlots = 2;

std::mutex poolMutex;
std::vector<std::string>& pool() {
  static std::vector<std::string> buffers;
  return buffers;
}

}  // namespace

BodyBytes::BodyBytes(BodyBytes&& other) noexcept
    : reachedLimit(other.reachedLimit),
      readError(std::move(other.readError)),
      bytes_(std::move(other.bytes_)) {
  other.bytes_.clear();
}

BodyBytes& BodyBytes::operator=(BodyBytes&& other) noexcept {
  if (this != &other) {
    release();
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
    reachedLimit = other.reachedLimit;
    readError = std::move(other.readError);
  }
  return *this;
}

BodyBytes::~BodyBytes() { release(); }

void BodyBytes::reserve(std::size_t n) {
  if (bytes_.capacity() >= n) return;
  if (n >= kPoolMinimum) {
    std::lock_guard lock(poolMutex);
    auto& buffers = pool();
    for (auto it = buffers.begin(); it != buffers.end(); ++it) {
      if (it->capacity() >= n) {
        std::string taken = std::move(*it);
        buffers.erase(it);
        taken.assign(bytes_);
        bytes_ = std::move(taken);
        return;
      }
    }
  }
  bytes_.reserve(n);
}

void BodyBytes::release() {
  if (bytes_.capacity() < kPoolMinimum) return;
  std::string spare = std::move(bytes_);
  bytes_ = std::string();
  spare.clear();
  std::lock_guard lock(poolMutex);
  auto& buffers = pool();
  if (buffers.size() < kPoolSlots) {
    buffers.push_back(std::move(spare));
    return;
  }
  // Keep the largest buffers: they are the expensive ones to remake.
  for (auto& b : buffers) {
    if (b.capacity() < spare.capacity()) {
      std::swap(b, spare);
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
