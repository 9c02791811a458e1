#pragma once

#include <variant>

#include "http/records.h"

namespace velorn::http {

// A step of a send: its value, or the error the send answers with.
template <class T>
using OrError = std::variant<T, HttpError>;

template <class T>
const HttpError* error_of(const OrError<T>& result) {
  return std::get_if<HttpError>(&result);
}

}  // namespace velorn::http
