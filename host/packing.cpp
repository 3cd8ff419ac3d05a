#include "packing.h"

#include <boost/beast/zlib/deflate_stream.hpp>

#include <stdexcept>

namespace host {

bool asksPacked(std::string_view target) {
  const auto mark = target.find('?');
  if (mark == std::string_view::npos) return false;
  std::string_view query = target.substr(mark + 1);
  while (!query.empty()) {
    const auto amp = query.find('&');
    if (query.substr(0, amp) == "packed=deflate-raw") return true;
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return false;
}

std::string deflateRaw(std::string_view bytes) {
  namespace zlib = boost::beast::zlib;
  zlib::deflate_stream stream;
  // Level 1: most of the gain at a fraction of the time.
  stream.reset(1, 15, 8, zlib::Strategy::normal);
  std::string out(stream.upper_bound(bytes.size()), '\0');
  zlib::z_params z;
  z.next_in = bytes.data();
  z.avail_in = bytes.size();
  z.next_out = out.data();
  z.avail_out = out.size();
  boost::system::error_code ec;
  stream.write(z, zlib::Flush::finish, ec);
  // The output has room for the worst case, so one call ends the stream.
  if (ec != zlib::error::end_of_stream) throw std::runtime_error("deflate: " + ec.message());
  out.resize(z.total_out);
  return out;
}

}  // namespace host
