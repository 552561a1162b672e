/*
 * Serves HTTP over TCP: it accepts sockets, reads each request under size and time limits, passes
 * it to one handler and writes the answer, then waits for the next request or closes. Bind must
 * come before Run, which blocks until the io contexts end; Stop starts the shutdown and may come
 * from another thread. A connection is a chain of asynchronous steps, each holding a shared_ptr to
 * it, so it lives as long as a step is pending. Its own state is touched on its own context, while
 * the tables of open connections are shared under a mutex.
 */
#include "services/backend/http_listener.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// Beast's string_view is the standard one here, so header values and targets
// pass to the service without copies through another string type.
#define BOOST_BEAST_USE_STD_STRING_VIEW
#include <spdlog/spdlog.h>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "services/backend/request_target.h"

namespace tavro::backendsvc {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using NetError = beast::error_code;

// The first read of a request asks for little, so an idle connection holds a small buffer.
constexpr std::size_t kFirstRead = 1024;
constexpr std::size_t kDrainRead = 16 * 1024;
// After refusing a request, what the client already sent is read and dropped
// for a moment, so that closing does not reset the connection before the
// client has read the refusal.
constexpr std::size_t kDrainBytes = 1024 * 1024;
constexpr std::chrono::seconds kDrainTime{1};
constexpr std::chrono::milliseconds kAcceptPause{50};
// Has static lifetime because async_write refers to these bytes without copying them.
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

class Connection;

using Contexts = std::vector<std::unique_ptr<net::io_context>>;

// Makes one context even for a thread count of zero or less, since the acceptor and the timers are
// built on the first one. The argument 1 tells Asio that a single thread runs each context.
Contexts MakeContexts(int threads) {
  Contexts contexts;
  for (int i = 0; i < std::max(1, threads); ++i) contexts.push_back(std::make_unique<net::io_context>(1));
  return contexts;
}

// One io context for each io thread, and each connection on one of them: a
// connection's handlers never change threads, and no thread waits on another's
// wake-up to go on.
struct Listener {
  Listener(HttpListenerOptions o, HttpListener::Handler h)
      : options(std::move(o)), handler(std::move(h)), contexts(MakeContexts(options.threads)) {
    // A context without pending work would return from run() at once; the guard keeps it running
    // until Stop resets it.
    for (auto& context : contexts) work.push_back(net::make_work_guard(*context));
  }
  // Set before the members go: connections destroyed along with the contexts still call Forget,
  // which must not touch the grace timer by then.
  ~Listener() { ended = true; }

  HttpListenerOptions options;
  HttpListener::Handler handler;
  // Guards sessions, perAddress and stopping, which are reached from the io threads and from
  // whichever thread calls Stop.
  std::mutex mutex;
  // Weak, so the table keeps no connection alive. The raw pointer is the key because a connection
  // erases itself from its destructor, when the weak_ptr has already expired.
  std::map<Connection*, std::weak_ptr<Connection>> sessions;
  std::map<net::ip::address, std::size_t> perAddress;
  bool stopping = false;
  std::atomic<bool> ended = false;  // no context runs any more: nothing to tell the grace timer
  // Declared after what the sessions use: destroying a context destroys the
  // sessions its pending handlers still hold.
  Contexts contexts;
  std::vector<net::executor_work_guard<net::io_context::executor_type>> work;
  // Needs no lock: only Accept uses it, and that runs on the first context.
  std::size_t nextContext = 0;
  tcp::acceptor acceptor{*contexts.front()};
  net::steady_timer acceptPause{*contexts.front()};
  net::steady_timer grace{*contexts.front()};

  void Accept();
  void Admit(tcp::socket socket);
  void Forget(Connection* session, const net::ip::address& address);
  void Stop();
};

// True for errors of Beast's HTTP category, except the two that mean the client closed between
// requests or in the middle of one, where an answer has no use.
bool IsParseError(const NetError& ec) {
  return ec.category() == http::make_error_code(http::error::bad_method).category() &&
         ec != http::error::end_of_stream && ec != http::error::partial_message;
}

bool IsServedMethod(http::verb verb) {
  switch (verb) {
    case http::verb::get:
    case http::verb::head:
    case http::verb::post:
    case http::verb::put:
    case http::verb::patch:
    case http::verb::delete_: return true;
    default: return false;
  }
}

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // The buffer's maximum holds a full header, the larger of the two body limits and one drain
  // read. With 16 KiB of header, 64 KiB for both bodies and 16 KiB to drain, that is 96 KiB; a
  // read that needs more ends in buffer_overflow.
  Connection(Listener& listener, tcp::socket socket, net::ip::address address)
      : listener_(listener),
        stream_(std::move(socket)),
        buffer_(listener.options.limits.headerBytes +
                std::max(listener.options.limits.bodyBytes, listener.options.uploadBodyBytes) + kDrainRead),
        address_(std::move(address)),
        remote_(address_.to_string()) {}

  ~Connection() { listener_.Forget(this, address_); }

  void Start() {
    NetError ignored;
    stream_.socket().set_option(tcp::no_delay(true), ignored);  // small answers must not wait for delayed ACKs
    WaitForRequest();
  }

  net::any_io_executor executor() { return stream_.get_executor(); }

  // A stop closes a connection at once unless a request on it is being
  // answered; that one is answered, then the connection closes.
  void OnStop() {
    stopping_ = true;
    // Cancelling makes the pending read or write complete with an error, and its handler then
    // closes the connection.
    if (phase_ != Phase::Answering) stream_.cancel();
  }

 private:
  // Waiting also covers reading a request and draining after a refusal; Answering lasts from
  // Dispatch or Refuse until the write is done.
  enum class Phase { Waiting, Answering };

  const HttpLimits& limits() const { return listener_.options.limits; }

  void WaitForRequest() {
    phase_ = Phase::Waiting;
    if (stopping_) return Close();
    if (buffer_.size() > 0) return ReadHeader();  // the next request came with the last one
    stream_.expires_after(limits().idleTimeout);
    stream_.async_read_some(buffer_.prepare(kFirstRead),
                            [self = shared_from_this()](const NetError& ec, std::size_t n) {
                              self->buffer_.commit(n);
                              if (ec) return self->Close();
                              self->ReadHeader();
                            });
  }

  void ReadHeader() {
    // A cancel does not reach a read that has already completed with its handler still queued.
    // This check, and the one in ReadBody, stops the chain in that case.
    if (stopping_) return Close();
    // A parser takes a single message, so each request gets a new one.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits().headerBytes));
    parser_->body_limit(limits().bodyBytes);
    // One deadline for the whole header: sending it a few bytes at a time does not extend it.
    stream_.expires_after(limits().headerTimeout);
    http::async_read_header(stream_, buffer_, *parser_, [self = shared_from_this()](const NetError& ec, std::size_t) {
      if (ec) return self->Fail(ec, http::status::request_header_fields_too_large);
      self->OnHeader();
    });
  }

  void OnHeader() {
    const auto& header = parser_->get();
    if (static_cast<std::size_t>(std::distance(header.begin(), header.end())) > limits().headerCount) {
      return Refuse(http::status::request_header_fields_too_large);
    }
    const std::string_view target = header.target();
    const auto& options = listener_.options;
    // Compares the raw path without its query, so "/a?x=1" matches "/a". A percent-encoded
    // spelling does not match and keeps the ordinary body limit.
    if (!options.uploadPath.empty() && target.substr(0, target.find('?')) == options.uploadPath) {
      parser_->body_limit(options.uploadBodyBytes);
    }
    // Such a client may hold its body back until it gets this interim answer. A request without a
    // body is already done here and needs none.
    if (!parser_->is_done() && beast::iequals(header[http::field::expect], "100-continue")) {
      stream_.expires_after(limits().writeTimeout);
      net::async_write(stream_, net::buffer(kContinue.data(), kContinue.size()),
                       [self = shared_from_this()](const NetError& ec, std::size_t) {
                         if (ec) return self->Close();
                         self->ReadBody();
                       });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    if (stopping_) return Close();
    if (parser_->is_done()) return Dispatch();
    stream_.expires_after(limits().bodyTimeout);
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](const NetError& ec, std::size_t) {
      if (ec) return self->Fail(ec, http::status::payload_too_large);
      self->Dispatch();
    });
  }

  // `overflow` answers a request that filled the read buffer.
  void Fail(const NetError& ec, http::status overflow) {
    // The limit errors belong to the same category as parse errors, so they must be tested before
    // IsParseError, which would turn them into 400. Timeouts, disconnects and cancelled reads fall
    // through to Close without an answer.
    if (ec == http::error::body_limit) return Refuse(http::status::payload_too_large);
    if (ec == http::error::header_limit) return Refuse(http::status::request_header_fields_too_large);
    if (ec == http::error::buffer_overflow) return Refuse(overflow);
    if (IsParseError(ec) && !stopping_) return Refuse(http::status::bad_request);
    Close();
  }

  void Dispatch() {
    phase_ = Phase::Answering;
    auto& in = parser_->get();
    const bool head = in.method() == http::verb::head;
    // Settled before the handler runs. If a stop arrives during the answer, WaitForRequest sees
    // stopping_ and closes even though this is true.
    const bool keepAlive = listener_.options.keepAlive && in.keep_alive() && !stopping_;
    HttpResponse response;
    if (!IsServedMethod(in.method())) {
      response.status = 400;
    } else {
      HttpRequest request;
      request.method = head ? std::string("GET") : std::string(in.method_string());
      const std::string_view target = in.target();
      const auto question = target.find('?');
      // Splits at the first '?'. The test for npos matters: npos + 1 wraps to 0, so a target
      // without a '?' would otherwise be passed whole as its own query.
      DecodeRequestTarget(target.substr(0, question),
                          question == std::string_view::npos ? std::string_view() : target.substr(question + 1),
                          request);
      for (const auto& field : in) request.headers.emplace(field.name_string(), field.value());
      request.body = std::move(in.body());
      request.remoteAddress = remote_;
      try {
        // Runs on the connection's io thread, so other connections on the same context wait until
        // it returns. With several contexts, the handler can be running on several threads at
        // once.
        response = listener_.handler(request);
      } catch (const std::exception& error) {
        spdlog::error(R"({{"event":"http_handler_failed","error":"{}"}})", error.what());
        // The exception text goes to the log alone; Answer fills the empty body with the
        // configured error body.
        response = HttpResponse{500, "application/json", "", {}};
      }
    }
    Answer(std::move(response), in.version(), keepAlive, head);
  }

  void Answer(HttpResponse response, unsigned version, bool keepAlive, bool head) {
    if (response.status >= 400 && response.body.empty()) {
      response.body = listener_.options.errorBody;
      response.contentType = "application/json";
    }
    // Held in a member because async_write refers to the message until its handler runs. Starting
    // from an empty one drops the headers of the previous answer.
    response_ = {};
    response_.version(version);
    response_.result(static_cast<unsigned>(response.status));
    if (!response.contentType.empty()) response_.set(http::field::content_type, response.contentType);
    // Set after contentType, so a Content-Type among the handler's headers replaces it.
    for (const auto& [name, value] : response.headers) response_.set(name, value);
    // Must follow version(): HTTP/1.0 and 1.1 have opposite defaults, so the Connection header
    // written here depends on it.
    response_.keep_alive(keepAlive);
    response_.body() = std::move(response.body);
    response_.prepare_payload();
    if (head) response_.body().clear();  // the length of the answer a GET would get, and no body
    stream_.expires_after(limits().writeTimeout);
    http::async_write(stream_, response_, [self = shared_from_this(), keepAlive](const NetError& ec, std::size_t) {
      if (ec) return self->Close();
      if (!keepAlive) return self->Close();
      self->WaitForRequest();
    });
  }

  // Answers a request the listener will not pass on, then closes the connection.
  void Refuse(http::status status) {
    phase_ = Phase::Answering;
    HttpResponse response;
    response.status = static_cast<int>(status);
    // Before the header is complete the client's version is not known; 11 stands for HTTP/1.1.
    const unsigned version = parser_ && parser_->is_header_done() ? parser_->get().version() : 11;
    response_ = {};
    response_.version(version);
    response_.result(status);
    response_.set(http::field::content_type, "application/json");
    // The rest of a refused request may still be unread and would be taken for the start of the
    // next one if the connection were reused.
    response_.keep_alive(false);
    response_.body() = listener_.options.errorBody;
    response_.prepare_payload();
    stream_.expires_after(limits().writeTimeout);
    http::async_write(stream_, response_, [self = shared_from_this()](const NetError& ec, std::size_t) {
      if (ec) return self->Close();
      self->Linger();
    });
  }

  void Linger() {
    phase_ = Phase::Waiting;
    NetError ignored;
    // Ends only the sending side: the client sees that the answer is complete, while its remaining
    // bytes can still be read.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    parser_.reset();
    buffer_.clear();
    // Set once for the whole drain and not renewed in DrainSome, so the drain ends after one
    // second or 1 MiB, whichever comes first.
    stream_.expires_after(kDrainTime);
    DrainSome();
  }

  void DrainSome() {
    stream_.async_read_some(buffer_.prepare(kDrainRead),
                            [self = shared_from_this()](const NetError& ec, std::size_t n) {
                              self->drained_ += n;
                              self->buffer_.clear();
                              if (ec || self->drained_ >= kDrainBytes || self->stopping_) return self->Close();
                              self->DrainSome();
                            });
  }

  // Starts no further step, so the connection is destroyed once the last handler holding it is
  // gone, and its destructor then frees its place in the listener's tables.
  void Close() {
    NetError ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  Listener& listener_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::string_body> response_;
  net::ip::address address_;
  std::string remote_;
  Phase phase_ = Phase::Waiting;
  bool stopping_ = false;
  std::size_t drained_ = 0;
};

void Listener::Accept() {
  // Deals connections out in turn: with three contexts they go to 0, 1, 2, 0. The socket is bound
  // to the chosen context, but the handler below still runs on the acceptor's.
  net::io_context& context = *contexts[nextContext++ % contexts.size()];
  acceptor.async_accept(context, [this](const NetError& ec, tcp::socket socket) {
    // Stop closes the acceptor, and this is where the accept loop then ends.
    if (!acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors, or a connection reset before it was taken: try again shortly.
      acceptPause.expires_after(kAcceptPause);
      acceptPause.async_wait([this](const NetError& waited) {
        if (!waited) Accept();
      });
      return;
    }
    Admit(std::move(socket));
    Accept();
  });
}

void Listener::Admit(tcp::socket socket) {
  NetError ec;
  const auto remote = socket.remote_endpoint(ec);
  if (ec) return;
  std::shared_ptr<Connection> session;
  {
    std::lock_guard lock(mutex);
    auto& fromAddress = perAddress[remote.address()];
    if (stopping || sessions.size() >= options.limits.connectionsTotal ||
        fromAddress >= options.limits.connectionsPerAddress) {
      // The lookup above created an entry of 0 for a new address; without this, refused addresses
      // would pile up in the map.
      if (fromAddress == 0) perAddress.erase(remote.address());
      return;  // the socket closes as it goes
    }
    ++fromAddress;
    session = std::make_shared<Connection>(*this, std::move(socket), remote.address());
    sessions.emplace(session.get(), session);
  }
  // Admit runs on the first context, so Start is handed over to the context that owns the socket.
  net::dispatch(session->executor(), [session] { session->Start(); });
}

void Listener::Forget(Connection* session, const net::ip::address& address) {
  std::lock_guard lock(mutex);
  sessions.erase(session);
  auto found = perAddress.find(address);
  if (found != perAddress.end() && --found->second == 0) perAddress.erase(found);
  if (stopping && sessions.empty() && !ended) {
    // Ends the grace early once the last connection is gone. It is posted because this may run on
    // any io thread, while the timer belongs to the first context.
    net::post(grace.get_executor(), [this] { grace.cancel(); });
  }
}

void Listener::Stop() {
  // Declared outside the locked block: releasing the last reference to a connection runs Forget,
  // which takes the same mutex.
  std::vector<std::shared_ptr<Connection>> open;
  {
    std::lock_guard lock(mutex);
    if (stopping) return;
    stopping = true;
    for (const auto& [key, weak] : sessions) {
      if (auto session = weak.lock()) open.push_back(std::move(session));
    }
  }
  // The acceptor and timers are not thread-safe, so they are touched only on their own context,
  // whichever thread calls Stop.
  net::post(acceptor.get_executor(), [this] {
    NetError ignored;
    acceptor.close(ignored);
    acceptPause.cancel();
  });
  for (auto& session : open) net::post(session->executor(), [session] { session->OnStop(); });
  net::post(grace.get_executor(), [this] {
    {
      std::lock_guard lock(mutex);
      // Either the table is already empty here, or the last Forget comes later and its cancel is
      // queued behind this handler, after the timer is armed. The cancel therefore cannot be
      // missed.
      if (sessions.empty()) return;
    }
    // Requests that outlast the grace are cut off with everything else.
    grace.expires_after(options.limits.shutdownGrace);
    grace.async_wait([this](const NetError& ec) {
      // An error means the timer was cancelled because all connections ended in time.
      if (ec) return;
      for (auto& context : contexts) context->stop();
    });
  });
  // Each context's run ends once its connections are gone; released only now,
  // so that what was posted above still runs.
  for (auto& guard : work) guard.reset();
}

}  // namespace

struct HttpListener::Impl {
  Impl(HttpListenerOptions options, Handler handler) : listener(std::move(options), std::move(handler)) {}
  Listener listener;
};

HttpListener::HttpListener(HttpListenerOptions options, Handler handler)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(handler))) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
HttpListener::~HttpListener() = default;

int HttpListener::Bind() {
  auto& listener = impl_->listener;
  auto& options = listener.options;
  const std::string where = options.host + ":" + std::to_string(options.port);
  NetError ec;
  tcp::resolver resolver(*listener.contexts.front());
  // Only the first address found is used. Each later step runs only if the one before succeeded,
  // so the error thrown is that of the first failure.
  const auto found = resolver.resolve(options.host, std::to_string(options.port), tcp::resolver::passive, ec);
  if (ec || found.empty()) throw std::runtime_error("cannot resolve " + where + ": " + ec.message());
  const tcp::endpoint endpoint = found.begin()->endpoint();
  auto& acceptor = listener.acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) throw std::runtime_error("cannot listen on " + where + ": " + ec.message());
  // With port 0 the system picks a free port, so the real one is read back, stored and returned.
  options.port = acceptor.local_endpoint().port();
  return options.port;
}

void HttpListener::Run() {
  auto& listener = impl_->listener;
  if (!listener.acceptor.is_open()) throw std::runtime_error("HttpListener::Run before Bind");
  // Posted rather than called, so that accepting starts on the first context's thread.
  net::post(listener.acceptor.get_executor(), [&listener] { listener.Accept(); });
  auto work = [&listener](net::io_context& context) {
    for (;;) {
      try {
        context.run();
        return;
      } catch (const std::exception& error) {
        // An exception from a handler leaves the context usable, so the loop enters run() again
        // for the remaining handlers. Uncaught in a started thread, it would end the process.
        spdlog::error(R"({{"event":"http_io_failed","error":"{}"}})", error.what());
      }
    }
  };
  std::vector<std::thread> threads;
  // Starts at 1 because the calling thread runs the first context: four contexts need three extra
  // threads.
  for (std::size_t i = 1; i < listener.contexts.size(); ++i) {
    threads.emplace_back(work, std::ref(*listener.contexts[i]));
  }
  work(*listener.contexts.front());
  for (auto& thread : threads) thread.join();
  listener.ended = true;
}

void HttpListener::Stop() { impl_->listener.Stop(); }

}  // namespace tavro::backendsvc
