#pragma once

#include "framework/acl.h"

namespace velorn::lib {

// The permission table granted to the window "main".
framework::Acl permission_table();

}  // namespace velorn::lib
