/*
 * Turns one HTTP request into one JSON or picture response. BuildRoutes lists the endpoints with
 * their access and body rules, and Handle passes each request to Dispatch, which finds the route,
 * applies the address limit, size and text checks, access check and body parsing, and then runs
 * the route's handler on the shared ServiceContext. Handlers refuse by throwing ApiError, which
 * Handle turns into an error body before it records metrics and logs the request. A route's index
 * in the table is also its metric slot, so routes, labels and slots must keep the same order.
 */
#include "services/backend/backend_service.h"

#include <chrono>
#include <functional>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "services/backend/accounts.h"
#include "services/backend/avatars.h"
#include "services/backend/cloud_functions.h"
#include "services/backend/content_store.h"
#include "services/backend/economy.h"
#include "services/backend/errors.h"
#include "services/backend/friends.h"
#include "services/backend/json_args.h"
#include "services/backend/log_text.h"
#include "services/backend/messages.h"
#include "services/backend/metrics.h"
#include "services/backend/password_hasher.h"
#include "services/backend/play_records.h"
#include "services/backend/player_data.h"
#include "services/backend/rate_limiter.h"
#include "services/backend/request_once.h"
#include "services/backend/service_context.h"
#include "services/backend/service_key.h"
#include "services/backend/storage/migrations.h"

namespace tavro::backendsvc {

using nlohmann::json;

namespace {

// The limit for a route that sets none of its own: 65536 bytes pass, 65537 are refused.
constexpr std::size_t kMaxBodyBytes = 64 * 1024;

// Cuts a path at its slashes, for patterns and request paths alike, so both sides of a match
// follow the same rules. "/v1/players/me" gives v1, players, me; a path that is empty or lacks the
// leading slash gives no segments.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> segments;
  std::size_t start = 1;
  if (path.empty() || path.front() != '/') return segments;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    segments.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  // Drops the empty piece after one trailing slash, so "/v1/players/" equals "/v1/players". An
  // empty piece in the middle, as in "/v1//odds", stays and can't fill a "{}".
  if (!segments.empty() && segments.back().empty()) segments.pop_back();
  return segments;
}

// What a handler gets of one request. It holds references into Dispatch's locals, so a handler
// must not keep it after returning. The session is null unless the route's access is Player, and
// the body is JSON null on a Body::None route.
struct Call {
  const HttpRequest& request;
  const std::vector<std::string>& params;  // the "{}" segments of the route, in order
  const Session* session;
  const json& body;
};

// Open to anyone, for a player with a session ticket, or for the room service with the service key.
enum class Access { Open, Player, Service };

// What a route reads from the request's body: nothing, a JSON object, or a
// JSON object that may be left out (the route then sees an empty object).
enum class Body { None, Object, OptionalObject };

// One endpoint. The pattern doubles as the label in metrics and logs, and the segments are the
// pattern already split, so matching needn't split it again for each request.
struct Route {
  std::string method;
  std::string pattern;  // segments; "{}" matches any one segment
  Access access;
  Body body;
  std::function<HttpResponse(ServiceContext&, const Call&)> run;
  std::vector<std::string> segments;
  std::size_t maxBodyBytes = kMaxBodyBytes;
};

// Writes compact JSON. The replace handler puts a substitute character where a string holds
// invalid UTF-8; the default handler would throw here, and that could happen while an error is
// being answered.
HttpResponse JsonResponse(int status, const json& value) {
  HttpResponse response;
  response.status = status;
  response.body = value.dump(-1, ' ', false, json::error_handler_t::replace);
  return response;
}

HttpResponse Ok(const json& value) { return JsonResponse(200, value); }

json ApiErrorBody(ErrorCode code, const std::string& message) {
  return json{{"code", static_cast<int>(code)}, {"error", ErrorName(code)}, {"message", message}};
}

// Takes the status from the code. Dispatch overwrites that status for 404 and 405, where the code
// alone would not tell the two apart.
HttpResponse ErrorResponse(ErrorCode code, const std::string& message) {
  return JsonResponse(HttpStatusFor(code), ApiErrorBody(code, message));
}

// A refusal that passes later also says when, in the body and as Retry-After.
HttpResponse ErrorResponse(const ApiError& error) {
  json body = ApiErrorBody(error.code(), error.what());
  const auto seconds = error.retryAfterSeconds();
  if (seconds) body["retryAfterSeconds"] = *seconds;
  HttpResponse response = JsonResponse(HttpStatusFor(error.code()), body);
  if (seconds) response.headers.emplace_back("Retry-After", std::to_string(*seconds));
  return response;
}

// Reads an optional integer from the query: absent gives the fallback, while present but
// unreadable is refused rather than replaced by it. Empty text and numbers beyond long long make
// stoll throw, which ends in the same InvalidParams.
std::int64_t QueryInteger(const HttpRequest& request, const char* name, std::int64_t fallback) {
  auto text = request.QueryValue(name);
  if (!text) return fallback;
  try {
    std::size_t used = 0;
    long long value = std::stoll(*text, &used);
    // stoll stops at the first character it can't use, so "12x" yields 12 with used at 2 of 3
    // characters; comparing the lengths refuses it.
    if (used == text->size()) return value;
  } catch (const std::exception&) {
  }
  throw ApiError(ErrorCode::InvalidParams, std::string("query parameter ") + name + " must be an integer");
}

// Where players reach this service: the configured address, else the
// request's Host when it is a plain host name or address with a port.
std::string PublicUrl(ServiceContext& ctx, const HttpRequest& request) {
  if (!ctx.settings.publicUrl.empty()) return ctx.settings.publicUrl;
  const std::string host = request.Header("Host").value_or("");
  // The allowed characters leave out the slash, "@" and blanks, so the value can't bring a path or
  // user part into the address. Brackets and colons let "[::1]:8080" through.
  const bool plain = !host.empty() && host.size() <= 255 &&
                     host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:[]") ==
                         std::string::npos;
  return "http://" + (plain ? host : std::string("localhost"));
}

// Builds the table that Dispatch searches from the top, taking the first entry whose path and
// method both fit. A fixed path must therefore stand before a "{}" pattern that would also match
// it.
std::vector<Route> BuildRoutes() {
  std::vector<Route> routes;
  auto add = [&](std::string method, std::string pattern, Access access, Body body, auto run) {
    routes.push_back(Route{std::move(method), std::move(pattern), access, body, std::move(run), {}});
    // Splits the stored copy, because the local pattern has been moved from by now.
    routes.back().segments = SplitPath(routes.back().pattern);
  };
  add("POST", "/v1/accounts", Access::Open, Body::Object,
      [](ServiceContext& ctx, const Call& c) { return Ok(Register(ctx, c.body, c.request.remoteAddress)); });
  add("POST", "/v1/sessions", Access::Open, Body::Object,
      [](ServiceContext& ctx, const Call& c) { return Ok(Login(ctx, c.body, c.request.remoteAddress)); });
  add("POST", "/v1/sessions/device", Access::Open, Body::Object,
      [](ServiceContext& ctx, const Call& c) { return Ok(LoginWithDevice(ctx, c.body, c.request.remoteAddress)); });
  // A DELETE often carries no body; Logout then sees an empty object.
  add("DELETE", "/v1/sessions/device", Access::Player, Body::OptionalObject,
      [](ServiceContext& ctx, const Call& c) { return Ok(Logout(ctx, *c.session, c.body)); });
  add("POST", "/v1/accounts/recovery", Access::Open, Body::Object,
      [](ServiceContext& ctx, const Call& c) { return Ok(RequestRecovery(ctx, c.body)); });
  add("POST", "/v1/accounts/recovery/reset", Access::Open, Body::Object,
      [](ServiceContext& ctx, const Call& c) { return Ok(ResetPassword(ctx, c.body)); });
  // Hands out only the public half of the key pair, enough to verify a ticket's signature but not
  // to make one.
  add("GET", "/v1/keys/session", Access::Open, Body::None, [](ServiceContext& ctx, const Call&) {
    return Ok(json{{"algorithm", "Ed25519"}, {"publicKey", protocol::EncodeTicketKey(ctx.keys.publicKey)}});
  });
  add("GET", "/v1/players/me", Access::Player, Body::None,
      [](ServiceContext& ctx, const Call& c) { return Ok(GetMe(ctx, *c.session)); });
  add("PATCH", "/v1/players/me", Access::Player, Body::Object,
      [](ServiceContext& ctx, const Call& c) { return Ok(UpdateMe(ctx, *c.session, c.body)); });
  // Declared as Body::None because the body is picture bytes, not JSON; the handler reads it
  // straight from the request.
  add("PUT", kAvatarUploadPath, Access::Player, Body::None, [](ServiceContext& ctx, const Call& c) {
    return Ok(UploadAvatar(ctx, *c.session, c.request.body, PublicUrl(ctx, c.request)));
  });
  // Changes the route added last, so this line must stay directly below the avatar route.
  routes.back().maxBodyBytes = kAvatarMaxBytes;
  // ServeAvatar builds the whole response itself, so it isn't wrapped in Ok, which would make it
  // JSON.
  add("GET", "/v1/avatars/{}", Access::Open, Body::None,
      [](ServiceContext& ctx, const Call& c) { return ServeAvatar(ctx, c.params[0]); });
  add("GET", "/v1/players/me/inventory", Access::Player, Body::None,
      [](ServiceContext& ctx, const Call& c) { return Ok(GetInventory(ctx, *c.session)); });
  add("GET", "/v1/players/me/readonly-data", Access::Player, Body::None, [](ServiceContext& ctx, const Call& c) {
    return Ok(GetReadOnlyData(ctx, *c.session, c.request.QueryValue("keys")));
  });
  add("GET", "/v1/players/me/friends", Access::Player, Body::None,
      [](ServiceContext& ctx, const Call& c) { return Ok(GetFriends(ctx, *c.session)); });
  // Must come after "/v1/players/me": both patterns fit that path, and if this one stood first,
  // "me" would be looked up as a player id.
  add("GET", "/v1/players/{}", Access::Player, Body::None,
      [](ServiceContext& ctx, const Call& c) { return Ok(GetPlayer(ctx, *c.session, c.params[0])); });
  // Has one segment fewer than "/v1/players/{}", so the two never compete for a path.
  add("GET", "/v1/players", Access::Player, Body::None, [](ServiceContext& ctx, const Call& c) {
    auto name = c.request.QueryValue("displayName");
    if (!name) throw ApiError(ErrorCode::InvalidParams, "query parameter displayName is required");
    return Ok(FindPlayer(ctx, *c.session, *name));
  });
  add("GET", "/v1/title-data", Access::Player, Body::None, [](ServiceContext& ctx, const Call& c) {
    return Ok(GetTitleData(ctx, *c.session, c.request.QueryValue("keys")));
  });
  add("GET", "/v1/stores/{}", Access::Player, Body::None,
      [](ServiceContext& ctx, const Call& c) { return Ok(GetStore(ctx, c.params[0])); });
  add("POST", "/v1/purchases", Access::Player, Body::Object,
      [](ServiceContext& ctx, const Call& c) { return Ok(Purchase(ctx, *c.session, c.body)); });
  add("GET", "/v1/containers/{}/odds", Access::Player, Body::None,
      [](ServiceContext& ctx, const Call& c) { return Ok(ContainerOdds(ctx, c.params[0])); });
  // The body is {"requestId": ...} or nothing.
  add("POST", "/v1/containers/{}/unlock", Access::Player, Body::OptionalObject,
      [](ServiceContext& ctx, const Call& c) { return Ok(UnlockContainer(ctx, *c.session, c.params[0], c.body)); });
  // The body is the function's argument object, so the requestId travels in the query.
  add("POST", "/v1/functions/{}", Access::Player, Body::Object, [](ServiceContext& ctx, const Call& c) {
    return Ok(json{{"result", RunCloudFunction(ctx, *c.session, c.params[0], c.body,
                                               CheckedRequestId(c.request.QueryValue("requestId")))}});
  });
  add("POST", "/service/v1/play-records", Access::Service, Body::Object,
      [](ServiceContext& ctx, const Call& c) { return Ok(IngestPlayRecords(ctx, c.body)); });
  // Without a query the board is asked for from start 0 with a max of 20.
  add("GET", "/v1/leaderboards/{}", Access::Player, Body::None, [](ServiceContext& ctx, const Call& c) {
    return Ok(GetLeaderboard(ctx, *c.session, c.params[0], QueryInteger(c.request, "start", 0),
                             QueryInteger(c.request, "max", 20)));
  });
  add("POST", "/v1/messages", Access::Player, Body::Object,
      [](ServiceContext& ctx, const Call& c) { return Ok(PostMessage(ctx, *c.session, c.body)); });
  add("GET", "/v1/messages", Access::Player, Body::None,
      [](ServiceContext& ctx, const Call& c) { return Ok(DrainMessages(ctx, *c.session)); });
  return routes;
}

// Compares segment by segment and collects what the "{}" places hold. When it returns false,
// params may hold leftovers of a partial match, so they count only after true.
bool Matches(const Route& route, const std::vector<std::string>& segments, std::vector<std::string>& params) {
  const std::vector<std::string>& pattern = route.segments;
  if (pattern.size() != segments.size()) return false;
  params.clear();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == "{}") {
      if (segments[i].empty()) return false;
      params.push_back(segments[i]);
    } else if (pattern[i] != segments[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The state behind the service, shared by all requests. Members are initialised in the order they
// are declared, whatever the initialiser list says: ctx is built from db, clock, hasher and
// settings, and the slots and metrics from routes and ctx, so the order must stay.
struct BackendService::Impl {
  std::unique_ptr<Database> db;
  std::shared_ptr<const Clock> clock;
  BackendSettings settings;
  PasswordHasher hasher;
  ServiceContext ctx;
  RateLimiter addressLimiter;
  RateLimiter playerLimiter;
  std::vector<Route> routes = BuildRoutes();
  // Metric slots: one per route, then health and unmatched requests. The
  // metrics themselves are served on a listener of their own (MetricsServer).
  const std::size_t healthSlot = routes.size(), unmatchedSlot = routes.size() + 1;
  // The labels are indexed by slot: with 26 routes these are 0 to 25, health is 26 and unmatched
  // 27.
  Metrics metrics{MetricLabels(routes), ctx.play};

  // Must append health before unmatched, as healthSlot and unmatchedSlot number them.
  static std::vector<Metrics::RouteLabel> MetricLabels(const std::vector<Route>& all) {
    std::vector<Metrics::RouteLabel> labels;
    for (const auto& route : all) labels.push_back({route.method, route.pattern});
    labels.insert(labels.end(), {{"GET", "/healthz"}, {"", "unmatched"}});
    return labels;
  }

  // A null clock is replaced by the system clock. The message limiter's first argument turns a
  // rate per minute into one per second: 30 messages a minute become 0.5, and dividing by 60.0
  // keeps the fraction.
  Impl(std::unique_ptr<Database> database, protocol::TicketKeyPair keys, BackendSettings s,
       std::shared_ptr<const Clock> c)
      : db(std::move(database)),
        clock(c ? std::move(c) : std::make_shared<SystemClock>()),
        settings(s),
        hasher(settings.hashCost, settings.hashParallel, settings.hashQueue),
        ctx{*db,      *clock, hasher,
            settings, keys,   {},
            {},       {},     RateLimiter(settings.messagesPerMinute / 60.0, settings.messagesPerMinute)},
        addressLimiter(settings.rateLimitPerSecond),
        playerLimiter(settings.rateLimitPerSecond) {}

  // Answers by returning or by throwing ApiError. The slot and playerId are output arguments,
  // filled as soon as they are known, so Handle can still log and count a request that is refused
  // further down.
  HttpResponse Dispatch(const HttpRequest& request, std::size_t& slot, std::string& playerId) {
    // Answered ahead of routing and rate limits, so a health probe is never turned away for asking
    // too often.
    if (request.method == "GET" && request.path == "/healthz") {
      slot = healthSlot;
      return Ok(json{{"status", "ok"}});
    }
    std::vector<std::string> segments = SplitPath(request.path);
    std::vector<std::string> params;
    const Route* route = nullptr;
    bool pathKnown = false;
    for (const Route& candidate : routes) {
      // Each matching candidate rewrites params, so after the break they belong to the chosen
      // route.
      if (!Matches(candidate, segments, params)) continue;
      pathKnown = true;
      if (candidate.method == request.method) {
        route = &candidate;
        break;
      }
    }
    // A path that fits some route under another method gives 405, any other path 404. Both return
    // with the slot still unmatched, so the log line includes the path.
    if (!route) {
      if (pathKnown) {
        HttpResponse response =
            ErrorResponse(ErrorCode::InvalidParams, request.method + " is not allowed on " + request.path);
        response.status = 405;
        return response;
      }
      HttpResponse response =
          ErrorResponse(ErrorCode::InvalidParams, "no such endpoint: " + request.method + " " + request.path);
      response.status = 404;
      return response;
    }
    // The route's position in the vector is its metric slot. This holds because the table isn't
    // changed after construction.
    slot = static_cast<std::size_t>(route - routes.data());
    // Counted before the ticket is checked, so requests with bad tickets use up the address's
    // allowance too.
    if (!addressLimiter.Allow("addr:" + request.remoteAddress, clock->NowMillis())) {
      throw ApiError(ErrorCode::TooManyRequests, "too many requests from this address");
    }
    if (request.body.size() > route->maxBodyBytes) {
      throw ApiError(ErrorCode::InvalidParams,
                     fmt::format("request body is too large: at most {} bytes", route->maxBodyBytes));
    }
    for (const auto& param : params) {
      if (!IsCleanText(param)) throw ApiError(ErrorCode::InvalidParams, "the path is not valid UTF-8 text");
    }
    for (const auto& [name, value] : request.query) {
      if (!IsCleanText(name) || !IsCleanText(value)) {
        throw ApiError(ErrorCode::InvalidParams, "query parameter " + name + " is not valid UTF-8 text");
      }
    }
    std::optional<Session> session;
    // The player id is stored before the second limiter is asked, so a refusal there is logged
    // with the player. This limit follows the player across addresses; the one above covers
    // everyone behind one address.
    if (route->access == Access::Player) {
      session = Authenticate(ctx, request.Header("Authorization"));
      playerId = session->playerId;
      if (!playerLimiter.Allow("player:" + session->playerId, clock->NowMillis())) {
        throw ApiError(ErrorCode::TooManyRequests, "too many requests for this player");
      }
    } else if (route->access == Access::Service &&
               !ServiceKeyMatches(settings.serviceKey, request.Header("Authorization"))) {
      throw ApiError(ErrorCode::NotAuthenticated, "the service key is required (Authorization: Service <key>)");
    }
    // Stays JSON null for Body::None. For OptionalObject only a body of zero bytes may stand in
    // for an object; anything else is parsed like a required one.
    json body;
    if (route->body == Body::OptionalObject && request.body.empty()) {
      body = json::object();
    } else if (route->body != Body::None) {
      body = ParseObjectBody(request.body);
    }
    return route->run(ctx, Call{request, params, session ? &*session : nullptr, body});
  }
};

// The migrations must run before the stored content is loaded, since loading reads tables they may
// have to create or alter.
BackendService::BackendService(std::unique_ptr<Database> db, protocol::TicketKeyPair keys, BackendSettings settings,
                               std::shared_ptr<const Clock> clock)
    : impl_(std::make_unique<Impl>(std::move(db), keys, settings, std::move(clock))) {
  ApplyMigrations(*impl_->db);
  impl_->ctx.content.Set(LoadStoredContent(*impl_->db));
}

// Defined here, where Impl is complete; unique_ptr can't delete a type that is only declared, as
// it is in the header.
BackendService::~BackendService() = default;

// Uses the pattern instead of the requested path, so "/v1/players/{}" stays one label however many
// ids are asked for.
std::string BackendService::RouteLabel(std::size_t slot) const {
  if (slot < impl_->routes.size()) return impl_->routes[slot].pattern;
  if (slot == impl_->healthSlot) return "/healthz";
  return "unmatched";
}

// Turns any std::exception from Dispatch into a response, so metrics and the request log cover
// failures as well. The duration comes from the steady clock, which doesn't jump when the wall
// time is set.
HttpResponse BackendService::Handle(const HttpRequest& request) {
  const auto started = std::chrono::steady_clock::now();
  std::size_t slot = impl_->unmatchedSlot;
  std::string playerId;
  HttpResponse response;
  // Stays 0 unless an exception was caught, so a 404 or 405, which Dispatch returns, is logged
  // with code 0.
  int code = 0;
  try {
    response = impl_->Dispatch(request, slot, playerId);
  } catch (const ApiError& error) {
    code = static_cast<int>(error.code());
    response = ErrorResponse(error);
  } catch (const std::exception& error) {
    // The exception's text goes to the log only; the caller gets a fixed message that reveals
    // nothing of the cause.
    code = static_cast<int>(ErrorCode::InternalServerError);
    spdlog::error(R"({{"event":"request_failed","route":{},"error":{}}})", LogText(RouteLabel(slot)),
                  LogText(error.what()));
    response = ErrorResponse(ErrorCode::InternalServerError, "the service failed to answer, try again");
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  impl_->metrics.Record(slot, response.status, seconds);
  // Skips building the log strings when the info level is off.
  if (spdlog::should_log(spdlog::level::info)) {
    // A request no route took is logged with its path, to show what was asked for.
    const std::string path =
        slot == impl_->unmatchedSlot ? std::string(R"(,"path":)") + LogText(request.path) : std::string();
    // Doubled braces print as single ones. The last placeholder takes either nothing or a whole
    // path member with its leading comma, so the line stays valid JSON both ways.
    spdlog::info(R"({{"event":"request","method":{},"route":{},"status":{},"code":{},"ms":{:.3f},"player":{},)"
                 R"("address":{}{}}})",
                 LogText(request.method), LogText(RouteLabel(slot)), response.status, code, seconds * 1000.0,
                 LogText(playerId), LogText(request.remoteAddress), path);
  }
  return response;
}

void BackendService::DropExpiredReports() { DropExpiredPlayReports(impl_->ctx); }

// The namespace is spelled out because the plain name would find this member function and hide the
// free one.
void BackendService::PurgeExpiredMessages() { backendsvc::PurgeExpiredMessages(impl_->ctx); }

// Reads the content back after storing it, so what is served is what a restart would load. A
// request that already holds the earlier content keeps it alive through its shared pointer and
// finishes with it.
void BackendService::Seed(const ContentDocuments& documents) {
  StoreContent(*impl_->db, documents, impl_->clock->NowSeconds());
  impl_->ctx.content.Set(LoadStoredContent(*impl_->db));
}

// An empty catalog counts as no content, even if other parts were stored.
bool BackendService::HasContent() const { return !impl_->ctx.content.Get()->catalog.empty(); }

// The references returned here and below are valid only while the service lives; content() shares
// ownership, so its result may outlive a later Seed.
Database& BackendService::database() { return *impl_->db; }
std::shared_ptr<const ServerContent> BackendService::content() const { return impl_->ctx.content.Get(); }
const Metrics& BackendService::metrics() const { return impl_->metrics; }
const protocol::TicketPublicKey& BackendService::publicKey() const { return impl_->ctx.keys.publicKey; }

}  // namespace tavro::backendsvc
