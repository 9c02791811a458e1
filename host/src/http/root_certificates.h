#pragma once

#include <string_view>

namespace velorn::http {

// The PEM bundle of public root certificates compiled into the program. Requests trust these and
// nothing else: not the system's store, not SSL_CERT_FILE or SSL_CERT_DIR.
std::string_view root_certificates_pem();

}  // namespace velorn::http
