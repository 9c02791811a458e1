#pragma once

#include <webkit2/webkit2.h>

#include "framework/context.h"
#include "framework/decoded_assets.h"

namespace velorn::framework {

// Serves the embedded front end over the context's custom scheme, as a secure, CORS-enabled origin.
// `context` and `decoded` (the decoder of `context`'s assets) must outlive the web context.
void register_asset_scheme(WebKitWebContext* web_context, const Context& context, DecodedAssets& decoded);

}  // namespace velorn::framework
