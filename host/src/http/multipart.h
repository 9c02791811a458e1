#pragma once

#include <string>
#include <vector>

#include "http/body_source.h"
#include "http/http_result.h"

namespace velorn::http {

struct MultipartForm {
  std::string boundary;
  BodySource body;  // its size is the exact length of the encoded form
  std::string content_type() const { return "multipart/form-data; boundary=" + boundary; }
};

// A fresh boundary: four random 64-bit values as 16 lower-case hexadecimal digits each, joined by
// "-".
std::string make_boundary();

// Encodes `parts` as multipart/form-data with `boundary`. The files of file parts are opened now,
// so a missing file fails before anything is sent; their contents stream when the body is read.
OrError<MultipartForm> build_multipart_form(const std::vector<MultipartPart>& parts, std::string boundary);

}  // namespace velorn::http
