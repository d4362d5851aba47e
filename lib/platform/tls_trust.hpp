#pragma once
// Trust for the program's TLS connections: the system's authorities plus, when the variable
// TAVELUND_CA_DATEI names a PEM file, the authorities in it (test servers on loopback).
// Verification always stays on.
#include <string>

struct ssl_ctx_st;

namespace platform {

// The extra PEM file, or the empty text.
std::string extra_ca_file();

// Adds the extra authorities to the certificate store of `ctx`, which already holds the
// system's. True when there were none or they loaded.
bool add_extra_ca(ssl_ctx_st* ctx);

// Lets a libcurl handle (a CURL*) trust the extra authorities too.
void curl_trust_extra_ca(void* curl);

// Gives `ctx` the system's and the extra authorities from one store read once per extra
// file and shared by every connection (reading the system bundle costs tens of
// milliseconds). False when the authorities could not be read.
bool use_shared_trust(ssl_ctx_st* ctx);

// The same for a libcurl handle (a CURL*): it reads no bundle of its own.
void curl_use_shared_trust(void* curl);

}  // namespace platform
