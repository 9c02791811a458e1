/*
 * Builds a small certificate chain by running openssl through the shell: a self-signed CA, a
 * server key with its signing request, then a certificate for that request signed by the CA. Each
 * step reads files that earlier ones wrote into one temporary folder, so the order matters, and a
 * command that exits with non-zero stops the chain with an exception.
 */
#include "test_certificates.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "../../files/temp_dir.h"

namespace velorn::testing {

namespace {

void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
    throw std::runtime_error("test certificates: failed: " + command);
  }
}

}  // namespace

const TestCertificates& test_certificates() {
  static TempDir dir;
  static const TestCertificates made = [] {
    auto at = [](const char* name) { return (dir / name).string(); };
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj '/CN=Velorn Test CA'"
        " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign"
        " -keyout " + at("ca.key") + " -out " + at("ca.crt"));
    run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=127.0.0.1'"
        " -keyout " + at("server.key") + " -out " + at("server.csr"));
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // openssl reads it through -extfile.
    std::ofstream(at("server.ext")) << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                       "extendedKeyUsage=serverAuth\n";
    run("openssl x509 -req -in " + at("server.csr") + " -CA " + at("ca.crt") + " -CAkey " + at("ca.key") +
        " -CAcreateserial -days 2 -extfile " + at("server.ext") + " -out " + at("server.crt"));
    return TestCertificates{at("ca.crt"), TlsIdentity{at("server.crt"), at("server.key")}};
  }();
  return made;
}

}  // namespace velorn::testing
