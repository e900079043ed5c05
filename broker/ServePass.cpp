#include "broker/ServePass.h"

#include "DiskIO/protocol/BrokerProtocol.h"
#include "broker/BrokerOutput.h"
#include "broker/BrokerSystem.h"
#include "broker/DiskSearch.h"
#include "broker/RequestHandler.h"

#include <cstdlib>
#include <memory>

namespace {

// A client that connects and sends nothing holds the one-request-at-a-time server: it waits
// this long for the first request of a connection, and an idle kept-alive connection is
// closed after a second, so that the next client is served soon.
constexpr unsigned REQUEST_TIMEOUT_SECONDS = 10;
constexpr unsigned KEEPALIVE_TIMEOUT_SECONDS = 1;

// The HTTP server on a listening socket, freed with the object.
class HttpServer {
  public:
    HttpServer(BrokerSystem::Listener& listener, RequestContext& context) {
        const char* failure = nullptr;
        ServerCreateSwitch(&server_, listener.chanSwitch(), &failure);
        if (failure)
            fail(failure);
        created_ = true;
        ServerSetAdvertise(&server_, false);
        ServerSetTimeout(&server_, REQUEST_TIMEOUT_SECONDS);
        ServerSetKeepaliveTimeout(&server_, KEEPALIVE_TIMEOUT_SECONDS);
        ServerReqHandler3 handler{};
        handler.handleReq = &handleBrokerRequest;
        handler.userdata = &context;
        abyss_bool added = false;
        ServerAddHandler3(&server_, &handler, &added);
        ServerInit2(&server_, &failure);
        if (failure)
            fail(failure);
        if (!added)
            throw std::runtime_error("Cannot install the request handler");
    }
    ~HttpServer() {
        if (created_)
            ServerFree(&server_);
    }
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    TServer* get() { return &server_; }

  private:
    [[noreturn]] static void fail(const char* failure) {
        const std::string text = failure;
        std::free(const_cast<char*>(failure)); // the library allocates its error texts with malloc
        throw std::runtime_error("Cannot start the HTTP server: " + text);
    }

    TServer server_{};
    bool created_ = false;
};

} // namespace

void servePass(const std::string& key, BrokerControl& control) {
    BrokerSystem::Listener listener(BROKER_PORT);
    RequestContext context{nullptr, key};
    HttpServer server(listener, context);

    ExampleService service(findBrokerDisk(), control);
    BrokerMethods methods(service, control);
    context.methods = &methods;
    control.server = server.get();
    BrokerOutput::out() << "Serving XML-RPC on localhost port " << BROKER_PORT << std::endl;

    while (!control.quit) {
        if (!listener.waitForConnection()) {
            BrokerOutput::out() << "\nKeyboard interrupt received, exiting." << std::endl;
            break;
        }
        ServerRunOnce(server.get());
    }
    control.server = nullptr;
    service.closeDisk();
}
