/*
 * Answers backend requests by calling the service object directly on the caller's thread. Send
 * rebuilds what a server would have read off the wire: path and query are percent-decoded, the
 * session ticket becomes a bearer header, and the reply's status and body are handed back. Apart
 * from the shared service, an instance keeps no state between calls.
 */
#include "platform/backend/in_process_transport.h"

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "services/backend/backend_service.h"
#include "services/backend/http_types.h"

namespace tavro::backend {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// As the HTTP server decodes them: %XX everywhere, '+' as a space in queries only.
std::string PercentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two hex digits after it; a cut-off or malformed one such as "%4" or
        // "%zz" is kept as plain text.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += plusIsSpace && text[i] == '+' ? ' ' : text[i];
    }
    return out;
}

// Splits on '&' and '=' before decoding, so an escaped separator stays inside its value:
// "a=1%262&b" gives a = "1&2" and b = "". When a key repeats, the last value wins.
std::map<std::string, std::string> ParseQuery(std::string_view query) {
    std::map<std::string, std::string> values;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const auto eq = pair.find('=');
        values[PercentDecode(pair.substr(0, eq), true)] =
            eq == std::string_view::npos ? std::string() : PercentDecode(pair.substr(eq + 1), true);
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return values;
}

}  // namespace

InProcessTransport::InProcessTransport(std::shared_ptr<backendsvc::BackendService> service)
    : service_(std::move(service)) {
    // Send dereferences the service without checking it, so null is refused here.
    if (!service_) throw std::invalid_argument("InProcessTransport needs a backend service");
}

TransportResponse InProcessTransport::Send(const TransportRequest& request) {
    backendsvc::HttpRequest call;
    call.method = request.method;
    call.path = PercentDecode(request.path, false);
    call.query = ParseQuery(request.query);
    if (!request.bearer.empty()) call.headers["Authorization"] = "Bearer " + request.bearer;
    if (!request.body.empty()) call.headers["Content-Type"] = "application/json";
    call.body = request.body;
    call.remoteAddress = "127.0.0.1";
    const backendsvc::HttpResponse response = service_->Handle(call);
    return TransportResponse{response.status, response.body};
}

}  // namespace tavro::backend
