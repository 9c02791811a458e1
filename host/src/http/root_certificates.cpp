/*
 * Forms a view over the bytes between two externally defined symbols, taking the length from their
 * distance and copying nothing.
 */
#include "http/root_certificates.h"

extern "C" const char velorn_root_certificates_begin[];
extern "C" const char velorn_root_certificates_end[];

namespace velorn::http {

std::string_view root_certificates_pem() {
  return std::string_view(velorn_root_certificates_begin,
                          static_cast<std::size_t>(velorn_root_certificates_end - velorn_root_certificates_begin));
}

}  // namespace velorn::http
