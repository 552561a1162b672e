/*
 * Runs calls to the game's service on worker threads and brings each answer back through the post
 * function. A public method builds a Call; Dispatch queues it; State::Run attaches a ticket,
 * sends, renews or resends where allowed and parses the answer; Deliver then posts the
 * continuation. The workers share one session, which they copy under a mutex, so no lock on it is
 * held during a request. Renewals run one at a time. Jobs and posted answers share ownership of
 * State, and the alive flag tells them when the client is gone.
 */
#include "platform/backend/backend_client.h"

#include <sodium.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "platform/backend/worker_pool.h"
#include "protocol/random_hex.h"
#include "protocol/request_ids.h"

namespace tavro::backend {

namespace {

using nlohmann::json;

// A device token that has just replaced an older one. Calls collect these on the worker, and
// Deliver raises them on the client's event before the call's own callback.
struct TokenChange {
  std::string username;
  std::string deviceToken;
};

// The fields belong together and are replaced together under `sessionMutex`. An empty ticket means
// there is no session, and `expires` is 0 when the ticket does not tell its end.
struct Session {
  std::string username;
  std::string playerId;
  std::string ticket;
  std::string deviceToken;
  std::int64_t expires = 0;
};

// Whole seconds since the Unix epoch, the unit that a ticket's expiry is compared in.
std::int64_t SystemNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

json ParseBody(const std::string& body) {
  // An answer without a body becomes a null value, which callers that need no data accept. Text
  // that is not JSON throws instead.
  if (body.empty()) return json();
  return json::parse(body);
}

BackendError ErrorFromAnswer(const TransportResponse& response) {
  BackendError error;
  error.httpStatus = response.status;
  try {
    const json body = ParseBody(response.body);
    // An integer `code` is what makes the body a service error; the other members are optional and
    // are skipped when their type is wrong. A 503 with an HTML page fails to parse and ends as
    // "HTTP 503 without an error object".
    if (body.is_object() && body.contains("code") && body["code"].is_number_integer()) {
      error.code = body["code"].get<int>();
      if (body.contains("error") && body["error"].is_string()) error.error = body["error"].get<std::string>();
      if (body.contains("message") && body["message"].is_string()) {
        error.message = body["message"].get<std::string>();
      }
      if (body.contains("retryAfterSeconds") && body["retryAfterSeconds"].is_number_integer()) {
        error.retryAfterSeconds = body["retryAfterSeconds"].get<std::int64_t>();
      }
      return error;
    }
  } catch (const json::exception&) {
    // Falls through: an error answer that is not the service's JSON.
  }
  error.code = error_code::kInvalidAnswer;
  error.error = "InvalidAnswer";
  error.message = "HTTP " + std::to_string(response.status) + " without an error object";
  return error;
}

std::string JoinKeys(const std::vector<std::string>& keys) {
  std::string joined;
  for (const auto& key : keys) {
    if (!joined.empty()) joined += ',';
    // Keys are encoded one by one, so a comma inside a key cannot be taken for the separator. The
    // keys "a,b" and "c" become "a%2Cb,c".
    joined += UrlEncode(key);
  }
  return joined;
}

// Names one balance-changing request, so that the service runs it once.
std::string NewRequestId() { return protocol::RandomHex(16); }

TransportRequest MakeRequest(std::string method, std::string path, std::string query = {}, std::string body = {}) {
  TransportRequest request;
  request.method = std::move(method);
  request.path = std::move(path);
  request.query = std::move(query);
  request.body = std::move(body);
  return request;
}

}  // namespace

std::string UrlEncode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Works on bytes, so a UTF-8 letter gives several escapes: "a/é" becomes "a%2Fé" with the é
  // written as %C3%A9. The bytes are unsigned because a negative char would give a negative table
  // index below.
  for (const unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '_' || c == '.' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

// Reads the expiry from the part of the ticket before its first dot, which is JSON in unpadded
// URL-safe base64. What follows the dot is not looked at. A ticket in another form gives no expiry
// instead of an error.
std::optional<std::int64_t> TicketExpiry(const std::string& ticket) {
  const auto dot = ticket.find('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  // Base64 turns four characters into three bytes, so a buffer as long as the encoded text is
  // large enough. It is cut to the decoded length afterwards.
  std::string payload(dot, '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(payload.data()), payload.size(), ticket.data(), dot, nullptr,
                        &length, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
    return std::nullopt;
  }
  payload.resize(length);
  // With exceptions turned off, broken JSON gives a discarded value, which the object test below
  // rejects.
  const json parsed = json::parse(payload, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("expires") || !parsed["expires"].is_number_integer()) {
    return std::nullopt;
  }
  return parsed["expires"].get<std::int64_t>();
}

// One request together with what Run has to do around it. The flags are set by the public method
// and only read on the worker.
struct BackendClient::Call {
  Call(std::string callName, TransportRequest callRequest, bool needsTicket = true)
      : name(std::move(callName)), request(std::move(callRequest)), authenticated(needsTicket) {}

  std::string name;
  TransportRequest request;
  bool authenticated = true;
  std::optional<std::string> startsSessionFor;  // username of a sign-in call
  bool renewsAfter = false;                     // the ticket's contents changed
  bool endsSession = false;                     // the service revoked ticket and token
  bool resendWhenAnswerLost = false;            // carries a request id: a repeat is harmless
};

// What the workers and posted answers need from the client. They hold it through a shared pointer,
// so it can outlive the client. The locks have separate jobs: `renewMutex` is held across a
// request, while `sessionMutex` covers brief copies and changes.
struct BackendClient::State {
  // Not owning; it must not be followed before `alive` has been checked, because State may outlast
  // the client.
  BackendClient* owner = nullptr;
  std::shared_ptr<Transport> transport;
  Post post;
  Options options;

  mutable std::mutex sessionMutex;
  Session session;
  // One renewal at a time: presenting a device token twice revokes its chain.
  std::mutex renewMutex;
  // Held while handing a continuation to `post`, so posts keep answer order.
  std::mutex postMutex;
  std::atomic<bool> alive{true};
  // Raised when a job is queued and lowered in Deliver, so a job has to reach Deliver exactly once
  // on each of its paths.
  std::atomic<std::size_t> pending{0};
  // Wakes a worker pausing before a resend when the client goes away.
  std::mutex pauseMutex;
  std::condition_variable pauseWake;

  // Waits before a resend; false when the client is being destroyed.
  bool PauseBeforeResend(std::chrono::milliseconds pause) {
    std::unique_lock lock(pauseMutex);
    // `wait_for` returns the value of the test, which is true when the client is stopping; hence
    // the negation. A spurious wake-up goes back to waiting for the rest of the pause.
    return !pauseWake.wait_for(lock, pause, [this] { return !alive.load(); });
  }

  void Stop() {
    {
      std::lock_guard lock(pauseMutex);
      // Changed under the mutex, because a worker between testing the flag and falling asleep
      // would otherwise miss the notification and sleep out its whole pause.
      alive = false;
    }
    pauseWake.notify_all();
  }

  std::int64_t Now() const { return options.clock ? options.clock() : SystemNow(); }

  Session Snapshot() const {
    // Copying the whole session at once keeps the ticket, token and username from one and the same
    // sign-in.
    std::lock_guard lock(sessionMutex);
    return session;
  }

  void Start(const std::string& username, const LoginResult& login, std::vector<TokenChange>& changes) {
    std::lock_guard lock(sessionMutex);
    session.username = username;
    session.playerId = login.playerId;
    session.ticket = login.sessionTicket;
    session.deviceToken = login.deviceToken;
    // A ticket without a readable expiry is stored as 0, and FreshTicket then renews before using
    // it.
    session.expires = TicketExpiry(login.sessionTicket).value_or(0);
    changes.push_back({username, login.deviceToken});
  }

  // Renews the session unless another thread already replaced `staleTicket`.
  // Returns the ticket to use afterwards; on failure, the error.
  std::optional<BackendError> Renew(const std::string& staleTicket, std::vector<TokenChange>& changes,
                                    std::optional<LoginResult>* renewed = nullptr) {
    // Taken before the snapshot, so a thread that waited here sees what the previous renewal left
    // behind.
    std::lock_guard renewLock(renewMutex);
    const Session current = Snapshot();
    // If two calls are both refused with ticket T1, the first renews to T2. The second then gets
    // the lock, finds T2 in place of its T1 and returns without presenting a token. An empty
    // result means success.
    if (current.ticket != staleTicket && !current.ticket.empty()) {
      if (renewed) *renewed = LoginResult{current.playerId, current.ticket, current.deviceToken};
      return std::nullopt;
    }
    // A renewal signs in with the username and the device token, so without either there is
    // nothing to send.
    if (current.deviceToken.empty() || current.username.empty()) {
      return BackendError{error_code::kNotAuthenticated, "NotAuthenticated", "no session to renew", 0, {}};
    }
    const json body = {{"username", current.username}, {"deviceToken", current.deviceToken}};
    TransportResponse response;
    try {
      response = transport->Send(MakeRequest("POST", "/v1/sessions/device", {}, body.dump()));
    } catch (const std::exception& error) {
      return BackendError{error_code::kConnectionError, "ConnectionError", error.what(), 0, {}};
    }
    // A refusal leaves the stored session as it was; the caller decides what to do with the error.
    if (response.status < 200 || response.status >= 300) {
      BackendError error = ErrorFromAnswer(response);
      spdlog::warn("session renewal for {} refused: {} {}", current.username, error.code, error.message);
      return error;
    }
    LoginResult login;
    try {
      login = ParseLoginResult(ParseBody(response.body));
    } catch (const std::exception& error) {
      return BackendError{error_code::kInvalidAnswer, "InvalidAnswer", error.what(), response.status, {}};
    }
    {
      std::lock_guard lock(sessionMutex);
      // A sign-in that replaced the session meanwhile wins over this renewal,
      // and its session is the one the caller now holds.
      if (session.username != current.username || session.deviceToken != current.deviceToken) {
        if (renewed) *renewed = LoginResult{session.playerId, session.ticket, session.deviceToken};
        return std::nullopt;
      }
    }
    Start(current.username, login, changes);
    if (renewed) *renewed = login;
    return std::nullopt;
  }

  // The ticket for an authenticated call, renewed first when it is about to expire.
  std::string FreshTicket(std::vector<TokenChange>& changes) {
    const Session current = Snapshot();
    // Without a ticket or a device token a renewal is impossible, so the ticket goes out as it is,
    // even when empty, and the service decides.
    if (current.ticket.empty() || current.deviceToken.empty()) return current.ticket;
    // With an expiry of 10000 and a margin of 300 seconds, the ticket is used up to 9699 and
    // renewed from 9700 on.
    if (current.expires != 0 && Now() < current.expires - options.renewBeforeExpirySeconds) {
      return current.ticket;
    }
    // A value returned here is an error. The old ticket is still tried, as it may be valid for the
    // rest of the margin.
    if (Renew(current.ticket, changes)) return current.ticket;
    return Snapshot().ticket;
  }

  void Deliver(std::shared_ptr<State> self, std::string name, bool ok, std::vector<TokenChange> changes,
               std::function<void()> continuation) {
    std::lock_guard lock(postMutex);
    // Lowers the count when Deliver ends, also if `post` throws. It is declared after the lock and
    // so runs before the lock is released.
    struct Delivered {
      std::atomic<std::size_t>& count;
      ~Delivered() { --count; }
    } done{pending};
    // The posted function owns a reference to State, which keeps the alive flag readable even if
    // the client is destroyed before it runs.
    post([self = std::move(self), name = std::move(name), ok, changes = std::move(changes),
          continuation = std::move(continuation)] {
      // Once the client is gone the answer is dropped: neither callback runs and no event is
      // raised.
      if (!self->alive) return;
      BackendClient& client = *self->owner;
      // Raised before the continuation, so a listener that stores the token has the new one before
      // the caller reacts to the answer.
      for (const auto& change : changes) client.OnDeviceTokenChanged.Raise(change.username, change.deviceToken);
      if (continuation) continuation();
      // Tested again because the continuation may have destroyed the client, and `client` would
      // then refer to nothing.
      if (self->alive) client.OnAnswer.Raise(name, ok);
    });
  }

  void Run(std::shared_ptr<State> self, const Call& call, const Parse& parse, const OnFailure& failed) {
    std::vector<TokenChange> changes;
    // Moves the collected token changes out, so it may run once and each use is followed by a
    // return. They are delivered with a failure too, since a renewal can succeed although the call
    // itself does not.
    const auto fail = [&](BackendError error) {
      Deliver(self, call.name, false, std::move(changes), [failed, error = std::move(error)] {
        if (failed) failed(error);
      });
    };

    TransportRequest request = call.request;
    TransportResponse response;
    std::chrono::milliseconds pause = options.lostAnswerPause;
    // With two retries allowed and a first pause of 500 ms, a call that gets no answer is sent
    // three times, with pauses of 500 and 1000 ms between, and then fails.
    for (int resends = 0;; ++resends) {
      try {
        // Asked for on each round, because the ticket may have come close to its end during the
        // pause.
        request.bearer = call.authenticated ? FreshTicket(changes) : std::string();
        response = transport->Send(request);
        // The tests run left to right, so Renew, which sends a request, is reached only for a
        // refused ticket that was really presented. It returns no value on success, which is why
        // the negation leads to the retry.
        if (call.authenticated && response.status >= 400 &&
            ErrorFromAnswer(response).code == error_code::kNotAuthenticated && !request.bearer.empty() &&
            !Renew(request.bearer, changes)) {
          // The ticket was refused before its time (service restart, clock skew): renewed once, retried once.
          request.bearer = Snapshot().ticket;
          // If this answer is a refusal as well, it is not retried and falls through to the status
          // check below.
          response = transport->Send(request);
        }
        break;
      } catch (const TransportError& error) {
        // No answer: the service may or may not have run the call. Only a
        // call with a request id is sent again, since the service runs that
        // one at most once.
        if (!call.resendWhenAnswerLost || resends >= options.lostAnswerRetries || !PauseBeforeResend(pause)) {
          fail(BackendError{error_code::kConnectionError, "ConnectionError", error.what(), 0, {}});
          return;
        }
        spdlog::warn("{}: no answer ({}), sending it again", call.name, error.what());
        pause *= 2;
      } catch (const std::exception& error) {
        // Anything else that broke the exchange: the caller hears of it.
        fail(BackendError{error_code::kConnectionError, "ConnectionError", error.what(), 0, {}});
        return;
      }
    }

    if (response.status < 200 || response.status >= 300) {
      fail(ErrorFromAnswer(response));
      return;
    }
    std::function<void()> continuation;
    try {
      const json body = ParseBody(response.body);
      // The session is stored before the answer is delivered, so the caller's callback can already
      // make authenticated calls. An answer that is not a login result throws before the session
      // is touched.
      if (call.startsSessionFor) Start(*call.startsSessionFor, ParseLoginResult(body), changes);
      // Parsed on the worker, so a malformed answer ends in the catch below and reaches the caller
      // as a failure, not as an exception on the main thread.
      continuation = parse(body);
    } catch (const std::exception& error) {
      fail(BackendError{
          error_code::kInvalidAnswer, "InvalidAnswer", call.name + ": " + error.what(), response.status, {}});
      return;
    }
    // Reached after a successful answer only; a failed call leaves the session in place.
    if (call.endsSession) {
      std::lock_guard lock(sessionMutex);
      session = Session{};
    }
    // The change itself has been made by now, so a failed renewal is logged and the call still
    // reports success. The ticket that was sent is passed as the stale one, which avoids a second
    // renewal if another thread has replaced it.
    if (call.renewsAfter && !request.bearer.empty()) {
      if (const auto error = Renew(request.bearer, changes)) {
        spdlog::warn("{}: ticket not renewed after the change: {}", call.name, error->message);
      }
    }
    Deliver(self, call.name, true, std::move(changes), std::move(continuation));
  }
};

BackendClient::BackendClient(std::shared_ptr<Transport> transport, Post post)
    : BackendClient(std::move(transport), std::move(post), Options{}) {}

BackendClient::BackendClient(std::shared_ptr<Transport> transport, Post post, Options options)
    : state_(std::make_shared<State>()) {
  if (!transport) throw std::invalid_argument("BackendClient needs a transport");
  if (!post) throw std::invalid_argument("BackendClient needs a main-thread post function");
  // Needed before TicketExpiry uses libsodium. It answers 1 when the library is already
  // initialised, so a further client in the process passes this test.
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  state_->owner = this;
  state_->transport = std::move(transport);
  state_->post = std::move(post);
  state_->options = std::move(options);
  // Created last, so a constructor that throws above has made no pool and the workers find State
  // filled in.
  pool_ = std::make_unique<WorkerPool>(state_->options.workers);
}

BackendClient::~BackendClient() {
  // Comes before the pool is released, so that a worker pausing before a resend wakes up and gives
  // up. Answers that were posted but have not run yet find `alive` false and do nothing.
  state_->Stop();
  pool_.reset();
}

// Tells that a ticket is held, not that the service would still accept it.
bool BackendClient::HasSession() const { return !state_->Snapshot().ticket.empty(); }
std::string BackendClient::PlayerId() const { return state_->Snapshot().playerId; }
std::string BackendClient::Username() const { return state_->Snapshot().username; }
std::string BackendClient::SessionTicket() const { return state_->Snapshot().ticket; }
std::string BackendClient::DeviceToken() const { return state_->Snapshot().deviceToken; }
bool BackendClient::TicketExpiresSoon() const {
  const Session current = state_->Snapshot();
  // Uses the same margin as FreshTicket but answers false for an unknown expiry, where FreshTicket
  // would renew.
  return !current.ticket.empty() && current.expires != 0 &&
         state_->Now() >= current.expires - state_->options.renewBeforeExpirySeconds;
}

// A call stops counting once its answer is handed to `post`, which can be before its callback has
// run.
std::size_t BackendClient::PendingRequests() const { return state_->pending; }

void BackendClient::Dispatch(Call call, Parse parse, OnFailure failed) {
  // Counted before the job is queued: a fast worker could otherwise lower the count first, and an
  // unsigned zero would wrap round.
  ++state_->pending;
  pool_->Submit([state = state_, call = std::move(call), parse = std::move(parse), failed = std::move(failed)] {
    state->Run(state, call, parse, failed);
  });
}

// Splits the work between threads. The outer lambda runs on the worker and parses the body as it
// builds the inner one, which carries the finished value to the main thread.
template <class T>
void BackendClient::Enqueue(Call call, T (*parse)(const nlohmann::json&), OnSuccess<T> done, OnFailure failed) {
  Dispatch(
      std::move(call),
      [parse, done = std::move(done)](const json& body) -> std::function<void()> {
        return [value = parse(body), done]() mutable {
          // The value is moved to the caller, so the continuation is good for one run.
          if (done) done(std::move(value));
        };
      },
      std::move(failed));
}

// The body's content is ignored, but Run has still parsed it: an empty body is accepted, while
// text that is not JSON makes the call fail.
void BackendClient::EnqueueDone(Call call, OnDone done, OnFailure failed) {
  Dispatch(
      std::move(call),
      [done = std::move(done)](const json&) -> std::function<void()> {
        return [done] {
          if (done) done();
        };
      },
      std::move(failed));
}

// --- Sign-in ---------------------------------------------------------------

void BackendClient::SignIn(const char* name, const char* path, const json& body, const std::string& username,
                           OnSuccess<LoginResult> done, OnFailure failed) {
  // Signing in must work without a session, so the last argument turns the ticket off.
  Call call(name, MakeRequest("POST", path, {}, body.dump()), false);
  // Makes Run store the new session under this username. The login result is then parsed a second
  // time for the caller's callback.
  call.startsSessionFor = username;
  Enqueue<LoginResult>(std::move(call), &ParseLoginResult, std::move(done), std::move(failed));
}

void BackendClient::Register(const std::string& username, const std::string& password, const std::string& email,
                             const std::string& displayName, OnSuccess<LoginResult> done, OnFailure failed) {
  const json body = {{"username", username}, {"password", password}, {"email", email}, {"displayName", displayName}};
  SignIn("Register", "/v1/accounts", body, username, std::move(done), std::move(failed));
}

void BackendClient::Login(const std::string& username, const std::string& password, OnSuccess<LoginResult> done,
                          OnFailure failed) {
  const json body = {{"username", username}, {"password", password}};
  SignIn("Login", "/v1/sessions", body, username, std::move(done), std::move(failed));
}

void BackendClient::LoginWithDevice(const std::string& username, const std::string& deviceToken,
                                    OnSuccess<LoginResult> done, OnFailure failed) {
  const json body = {{"username", username}, {"deviceToken", deviceToken}};
  SignIn("LoginWithDevice", "/v1/sessions/device", body, username, std::move(done), std::move(failed));
}

void BackendClient::RenewSession(OnSuccess<LoginResult> done, OnFailure failed) {
  ++state_->pending;
  // Goes straight to Renew instead of through Run, so there is no resend and no ticket is
  // attached. It still has to end in Deliver, which lowers the pending count.
  pool_->Submit([state = state_, done = std::move(done), failed = std::move(failed)] {
    std::vector<TokenChange> changes;
    std::optional<LoginResult> renewed;
    // The ticket is read when the job runs, so the renewal starts from the session of that moment.
    // If another thread replaces it while this one waits, Renew returns that session as the
    // result.
    const auto error = state->Renew(state->Snapshot().ticket, changes, &renewed);
    if (error || !renewed) {
      const BackendError reported = error.value_or(BackendError{});
      state->Deliver(state, "RenewSession", false, std::move(changes), [failed, reported] {
        if (failed) failed(reported);
      });
      return;
    }
    state->Deliver(state, "RenewSession", true, std::move(changes), [done, login = *renewed] {
      if (done) done(login);
    });
  });
}

void BackendClient::ForgetDevice(OnDone done, OnFailure failed) {
  const json body = {{"deviceToken", DeviceToken()}};
  Call call = Call("ForgetDevice", MakeRequest("DELETE", "/v1/sessions/device", {}, body.dump()));
  // The local session is cleared once the service has answered with success.
  call.endsSession = true;
  EnqueueDone(std::move(call), std::move(done), std::move(failed));
}

void BackendClient::SendAccountRecoveryEmail(const std::string& email, OnDone done, OnFailure failed) {
  const json body = {{"email", email}};
  // Sent without a ticket, since a player who needs recovery cannot sign in.
  Call call = Call("SendAccountRecoveryEmail", MakeRequest("POST", "/v1/accounts/recovery", {}, body.dump()), false);
  EnqueueDone(std::move(call), std::move(done), std::move(failed));
}

// --- Account ---------------------------------------------------------------

void BackendClient::GetAccountInfo(OnSuccess<AccountInfo> done, OnFailure failed) {
  Enqueue<AccountInfo>(Call("GetAccountInfo", MakeRequest("GET", "/v1/players/me")), &ParseAccountInfo, std::move(done),
                       std::move(failed));
}

void BackendClient::GetPlayer(const std::string& playerId, OnSuccess<PublicPlayer> done, OnFailure failed) {
  // Encoding keeps the id within one path segment, because a slash in it becomes %2F.
  Enqueue<PublicPlayer>(Call("GetPlayer", MakeRequest("GET", "/v1/players/" + UrlEncode(playerId))), &ParsePublicPlayer,
                        std::move(done), std::move(failed));
}

void BackendClient::FindPlayerByDisplayName(const std::string& displayName, OnSuccess<PublicPlayer> done,
                                            OnFailure failed) {
  // A name such as "A&B" is sent as "A%26B", so the ampersand does not begin another query
  // parameter.
  Enqueue<PublicPlayer>(Call("FindPlayer", MakeRequest("GET", "/v1/players", "displayName=" + UrlEncode(displayName))),
                        &ParsePublicPlayer, std::move(done), std::move(failed));
}

namespace {
// PATCH answers carry only the changed values; the id may be absent.
PublicPlayer ParsePlayerUpdate(const json& answer) {
  PublicPlayer player;
  // The answer must be an object, but its members are optional. One that is missing or not a
  // string leaves its field empty, so an empty field means "not told" and not "cleared".
  if (!answer.is_object()) throw InvalidAnswerError("backend answer: expected object");
  if (answer.contains("playerId") && answer["playerId"].is_string()) player.playerId = answer["playerId"];
  if (answer.contains("displayName") && answer["displayName"].is_string()) player.displayName = answer["displayName"];
  if (answer.contains("avatarUrl") && answer["avatarUrl"].is_string()) player.avatarUrl = answer["avatarUrl"];
  return player;
}
}  // namespace

void BackendClient::UpdateDisplayName(const std::string& displayName, OnSuccess<PublicPlayer> done, OnFailure failed) {
  const json body = {{"displayName", displayName}};
  Call call = Call("UpdateDisplayName", MakeRequest("PATCH", "/v1/players/me", {}, body.dump()));
  call.renewsAfter = true;  // the ticket carries the display name
  Enqueue<PublicPlayer>(std::move(call), &ParsePlayerUpdate, std::move(done), std::move(failed));
}

void BackendClient::UpdateAvatarUrl(const std::string& avatarUrl, OnSuccess<PublicPlayer> done, OnFailure failed) {
  const json body = {{"avatarUrl", avatarUrl}};
  Enqueue<PublicPlayer>(Call("UpdateAvatarUrl", MakeRequest("PATCH", "/v1/players/me", {}, body.dump())),
                        &ParsePlayerUpdate, std::move(done), std::move(failed));
}

void BackendClient::UploadAvatar(const std::string& picture, OnSuccess<PublicPlayer> done, OnFailure failed) {
  // The body is the picture's bytes as given, not wrapped in JSON.
  Enqueue<PublicPlayer>(Call("UploadAvatar", MakeRequest("PUT", "/v1/players/me/avatar", {}, picture)),
                        &ParsePlayerUpdate, std::move(done), std::move(failed));
}

// --- Data ------------------------------------------------------------------

void BackendClient::GetTitleData(const std::vector<std::string>& keys, OnSuccess<DataMap> done, OnFailure failed) {
  Enqueue<DataMap>(Call("GetTitleData", MakeRequest("GET", "/v1/title-data", "keys=" + JoinKeys(keys))), &ParseDataMap,
                   std::move(done), std::move(failed));
}

void BackendClient::GetReadOnlyData(const std::vector<std::string>& keys, OnSuccess<DataMap> done, OnFailure failed) {
  Enqueue<DataMap>(
      Call("GetReadOnlyData", MakeRequest("GET", "/v1/players/me/readonly-data", "keys=" + JoinKeys(keys))),
      &ParseDataMap, std::move(done), std::move(failed));
}

// --- Economy ---------------------------------------------------------------

void BackendClient::GetInventory(OnSuccess<Inventory> done, OnFailure failed) {
  Enqueue<Inventory>(Call("GetInventory", MakeRequest("GET", "/v1/players/me/inventory")), &ParseInventory,
                     std::move(done), std::move(failed));
}

void BackendClient::GetStore(const std::string& storeId, OnSuccess<std::vector<StoreItem>> done, OnFailure failed) {
  Enqueue<std::vector<StoreItem>>(Call("GetStore", MakeRequest("GET", "/v1/stores/" + UrlEncode(storeId))), &ParseStore,
                                  std::move(done), std::move(failed));
}

namespace {
// The member name is a parameter because purchases and unlocks list their items under different
// names. A missing member throws, and Run reports it as an invalid answer.
std::vector<ItemInstance> ParseGranted(const json& answer, const char* member) {
  if (!answer.is_object() || !answer.contains(member)) {
    throw InvalidAnswerError(std::string("backend answer: /") + member + ": missing member");
  }
  return ParseItemInstances(answer[member]);
}
// Enqueue takes a plain function pointer, which cannot carry the member name along, so each answer
// form has its own small function.
std::vector<ItemInstance> ParsePurchase(const json& answer) { return ParseGranted(answer, "items"); }
std::vector<ItemInstance> ParseUnlock(const json& answer) { return ParseGranted(answer, "grantedItems"); }
json ParseFunctionResult(const json& answer) {
  if (!answer.is_object() || !answer.contains("result")) {
    throw InvalidAnswerError("backend answer: /result: missing member");
  }
  // The result may be any JSON value, including null; only a missing member counts as a malformed
  // answer.
  return answer["result"];
}
}  // namespace

void BackendClient::Purchase(const std::string& storeId, const std::string& itemId, std::uint32_t price,
                             const std::string& currency, const std::optional<std::string>& requestId,
                             OnSuccess<std::vector<ItemInstance>> done, OnFailure failed) {
  const json body = {{"storeId", storeId},
                     {"itemId", itemId},
                     {"price", price},
                     {"currency", currency},
                     {"requestId", requestId ? *requestId : NewRequestId()}};
  Call call("Purchase", MakeRequest("POST", "/v1/purchases", {}, body.dump()));
  call.resendWhenAnswerLost = true;
  Enqueue<std::vector<ItemInstance>>(std::move(call), &ParsePurchase, std::move(done), std::move(failed));
}

void BackendClient::UnlockContainer(const std::string& itemInstanceId, OnSuccess<std::vector<ItemInstance>> done,
                                    OnFailure failed) {
  // The id is part of the stored body, so a resend repeats it and the service can tell it from a
  // second unlock.
  const json body = {{"requestId", NewRequestId()}};
  Call call("UnlockContainer",
            MakeRequest("POST", "/v1/containers/" + UrlEncode(itemInstanceId) + "/unlock", {}, body.dump()));
  call.resendWhenAnswerLost = true;
  Enqueue<std::vector<ItemInstance>>(std::move(call), &ParseUnlock, std::move(done), std::move(failed));
}

void BackendClient::GetContainerOdds(const std::string& itemId, OnSuccess<std::vector<ContainerOdd>> done,
                                     OnFailure failed) {
  Enqueue<std::vector<ContainerOdd>>(
      Call("GetContainerOdds", MakeRequest("GET", "/v1/containers/" + UrlEncode(itemId) + "/odds")),
      &ParseContainerOdds, std::move(done), std::move(failed));
}

// --- Cloud functions -------------------------------------------------------

void BackendClient::ExecuteFunction(const std::string& name, const nlohmann::json& arguments,
                                    OnSuccess<nlohmann::json> done, OnFailure failed) {
  // The argument object is the body, so the request id travels in the query.
  const bool takesRequestId = protocol::FunctionTakesRequestId(name);
  Call call(name, MakeRequest("POST", "/v1/functions/" + UrlEncode(name),
                              takesRequestId ? "requestId=" + UrlEncode(NewRequestId()) : "", arguments.dump()));
  // A function that takes no request id is not sent again after a lost answer, because it might
  // then run twice. The caller gets the connection error instead.
  call.resendWhenAnswerLost = takesRequestId;
  Enqueue<json>(std::move(call), &ParseFunctionResult, std::move(done), std::move(failed));
}

// --- Friends and leaderboards ----------------------------------------------

void BackendClient::GetFriends(OnSuccess<std::vector<FriendEntry>> done, OnFailure failed) {
  Enqueue<std::vector<FriendEntry>>(Call("GetFriends", MakeRequest("GET", "/v1/players/me/friends")), &ParseFriends,
                                    std::move(done), std::move(failed));
}

void BackendClient::GetLeaderboard(const std::string& statistic, int start, int max,
                                   OnSuccess<std::vector<LeaderboardEntry>> done, OnFailure failed) {
  // The numbers go out as given, without a range check, and decimal digits and a minus sign need
  // no encoding.
  const std::string query = "start=" + std::to_string(start) + "&max=" + std::to_string(max);
  Enqueue<std::vector<LeaderboardEntry>>(
      Call("GetLeaderboard", MakeRequest("GET", "/v1/leaderboards/" + UrlEncode(statistic), query)), &ParseLeaderboard,
      std::move(done), std::move(failed));
}

void BackendClient::SendMailboxMessage(const std::string& toPlayerId, const std::string& text, OnDone done,
                                       OnFailure failed) {
  const nlohmann::json body{{"to", toPlayerId}, {"text", text}};
  // Carries no request id, so a lost answer is reported as a failure and not resent, although the
  // message may have arrived.
  EnqueueDone(Call("SendMailboxMessage", MakeRequest("POST", "/v1/messages", {}, body.dump())), std::move(done),
              std::move(failed));
}

void BackendClient::DrainMailbox(OnSuccess<std::vector<MailboxMessage>> done, OnFailure failed) {
  Enqueue<std::vector<MailboxMessage>>(Call("DrainMailbox", MakeRequest("GET", "/v1/messages")), &ParseMailbox,
                                       std::move(done), std::move(failed));
}

}  // namespace tavro::backend
