#pragma once

#include <string>

#include "test_server.h"

namespace velorn::testing {

// A certificate authority made for this test run, and a server identity it signed for 127.0.0.1 and
// localhost. None of it is among the roots the engine trusts.
struct TestCertificates {
  std::string ca_certificate_file;
  TlsIdentity server;
};

// Made once per test process with the openssl tool, in a folder removed when the process ends.
const TestCertificates& test_certificates();

}  // namespace velorn::testing
