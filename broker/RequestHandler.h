#pragma once

#include "broker/BrokerService.h"

#include <string>
#include <xmlrpc-c/abyss.h>

// What the HTTP handler needs: the method table and the key every request must carry.
struct RequestContext {
    BrokerMethods* methods = nullptr; // none while the disk is searched for
    std::string key;
};

// Handles every HTTP request itself: POST to "/" or "/RPC2" only (404 elsewhere, 405 for other
// methods), HTTP Basic authentication with the user "cuebench" and the key (401 otherwise,
// before anything else happens), then the XML-RPC call. Each request is logged on standard
// error with the client's address, the time, the request line and the status; never with its
// credentials.
void handleBrokerRequest(void* context, TSession* session, abyss_bool* handled);

// The credentials of an Authorization header value are the user "cuebench" and this key,
// compared in constant time.
bool basicAuthorizationMatches(const char* header, const std::string& key);
