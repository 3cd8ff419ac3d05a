#pragma once
#include <boost/asio/ip/tcp.hpp>

#include <system_error>

namespace host::platform {

// Sets the options an opened, not yet bound, listening socket needs for one
// instance per port: on POSIX a port in TIME_WAIT may be reused but a live
// listener is never shared; on Windows the port is taken exclusively, so a
// second instance cannot bind it too. Sockets are not inherited by started
// programs.
std::error_code prepareListener(boost::asio::ip::tcp::acceptor& acceptor);

}  // namespace host::platform
