// A read for request/response connections that tells the event loop when it
// emptied the socket, so that the next read waits for the socket's next
// readiness instead of first trying a receive that can only find nothing.
//
// Asio's reactor tries every read at once ("speculatively") unless the last
// one reported the socket exhausted, which its own reads do only at the end
// of the stream. A keep-alive peer sends its next request only after our
// response, so that first try failed with EAGAIN on every request: two
// receives per request where one does. A read that returns less than it asked
// for has taken all the socket held (TCP hands over everything queued, up to
// the size asked); data arriving later raises a new edge on the loop's
// edge-triggered epoll, which makes the reactor try again. This is the rule
// nginx follows too.
//
// Linux's epoll reactor only; elsewhere, or built with
// -DBREVALON_PLAIN_SOCKET_READ, it is the socket's own async_read_some.
//
// The operation is built on Asio's private reactor interface (reactor_op,
// handler_work, BOOST_ASIO_DEFINE_HANDLER_PTR, reactor::start_op), which any
// Boost release may change, so it is fenced to the versions it was checked
// against: with any other, CMake (cmake/SocketRead.cmake) defines
// BREVALON_PLAIN_SOCKET_READ and says so. For another version: read it
// against that version's reactive_socket_recv_op and
// epoll_reactor::start_op/perform_io, run tests/receive_count (one receive
// per keep-alive request), then widen the range there and below. Public Asio
// cannot do the same: async_wait re-arms the descriptor with an epoll_ctl on
// every wait, a system call in place of the receive.
#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/query.hpp>
#include <boost/version.hpp>

#if defined(BOOST_ASIO_HAS_EPOLL) && !defined(BOOST_ASIO_HAS_IO_URING_AS_DEFAULT) && \
    !defined(BREVALON_PLAIN_SOCKET_READ)
#if BOOST_VERSION < 108100 || BOOST_VERSION > 108100
// Only a build that bypassed cmake/SocketRead.cmake, or a range widened
// there and not here, gets this far.
#error "server/drained_read.hpp was checked against Boost 1.81 only: see its first comment"
#endif
#define BREVALON_DRAINED_READ 1
#include <boost/asio/detail/bind_handler.hpp>
#include <boost/asio/detail/fenced_block.hpp>
#include <boost/asio/detail/handler_alloc_helpers.hpp>
#include <boost/asio/detail/handler_cont_helpers.hpp>
#include <boost/asio/detail/handler_work.hpp>
#include <boost/asio/detail/memory.hpp>
#include <boost/asio/detail/reactor.hpp>
#include <boost/asio/detail/reactor_op.hpp>

#include <sys/socket.h>

#include <cerrno>
#endif

#include <cstddef>
#include <utility>

namespace brevalon::server::web {

#if BREVALON_DRAINED_READ
namespace drained_detail {

namespace adetail = boost::asio::detail;

class RecvOpBase : public adetail::reactor_op {
 public:
  RecvOpBase(int fd, boost::asio::mutable_buffer buffer, func_type complete)
      : reactor_op(boost::system::error_code(), &RecvOpBase::do_perform, complete), fd_(fd), buffer_(buffer) {}

  static status do_perform(reactor_op* base) {
    auto* o = static_cast<RecvOpBase*>(base);
    for (;;) {
      const ssize_t n = ::recv(o->fd_, o->buffer_.data(), o->buffer_.size(), MSG_DONTWAIT);
      if (n > 0) {
        o->bytes_transferred_ = static_cast<std::size_t>(n);
        o->ec_ = {};
        return o->bytes_transferred_ < o->buffer_.size() ? done_and_exhausted : done;
      }
      if (n == 0) {
        o->bytes_transferred_ = 0;
        o->ec_ = boost::asio::error::eof;
        return done_and_exhausted;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return not_done;
      o->bytes_transferred_ = 0;
      o->ec_ = boost::system::error_code(errno, boost::asio::error::get_system_category());
      return done;
    }
  }

 private:
  int fd_;
  boost::asio::mutable_buffer buffer_;
};

template <class Handler, class IoExecutor>
class RecvOp : public RecvOpBase {
 public:
  BOOST_ASIO_DEFINE_HANDLER_PTR(RecvOp);

  RecvOp(int fd, boost::asio::mutable_buffer buffer, Handler& handler, const IoExecutor& io_ex)
      : RecvOpBase(fd, buffer, &RecvOp::do_complete), handler_(std::move(handler)), work_(handler_, io_ex) {}

  static void do_complete(void* owner, adetail::operation* base, const boost::system::error_code&, std::size_t) {
    auto* o = static_cast<RecvOp*>(base);
    ptr p = {adetail::addressof(o->handler_), o, o};
    adetail::handler_work<Handler, IoExecutor> w(std::move(o->work_));
    // The handler is moved out before the operation's memory goes back.
    adetail::binder2<Handler, boost::system::error_code, std::size_t> handler(o->handler_, o->ec_,
                                                                              o->bytes_transferred_);
    p.h = adetail::addressof(handler.handler_);
    p.reset();
    if (owner) {
      adetail::fenced_block b(adetail::fenced_block::half);
      w.complete(handler, handler.handler_);
    }
  }

 private:
  Handler handler_;
  adetail::handler_work<Handler, IoExecutor> work_;
};

}  // namespace drained_detail
#endif

// A TCP socket with that read.
class DrainingSocket : public boost::asio::ip::tcp::socket {
 public:
  explicit DrainingSocket(boost::asio::ip::tcp::socket&& s) : boost::asio::ip::tcp::socket(std::move(s)) {}

  // As async_read_some with one buffer (completion: error_code, bytes).
  template <class Token>
  auto async_read_some_drained(boost::asio::mutable_buffer buffer, Token&& token) {
#if BREVALON_DRAINED_READ
    return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this, buffer](auto handler) {
          using Handler = decltype(handler);
          using Executor = boost::asio::ip::tcp::socket::executor_type;
          using Op = drained_detail::RecvOp<Handler, Executor>;
          namespace adetail = boost::asio::detail;
          const bool is_continuation = boost_asio_handler_cont_helpers::is_continuation(handler);
          auto& impl = impl_.get_implementation();
          // Looked up once: the lookup takes the context's registry lock.
          if (!reactor_)
            reactor_ = &boost::asio::use_service<adetail::reactor>(
                boost::asio::query(get_executor(), boost::asio::execution::context));
          typename Op::ptr p = {adetail::addressof(handler), Op::ptr::allocate(handler), nullptr};
          p.p = new (p.v) Op(impl.socket_, buffer, handler, get_executor());
          reactor_->start_op(adetail::reactor::read_op, impl.socket_, impl.reactor_data_, p.p, is_continuation, true);
          p.v = p.p = nullptr;
        },
        token);
#else
    return async_read_some(buffer, std::forward<Token>(token));
#endif
  }

#if BREVALON_DRAINED_READ
 private:
  boost::asio::detail::reactor* reactor_ = nullptr;
#endif
};

}  // namespace brevalon::server::web
