#pragma once

#include <webkit2/webkit2.h>

#include "framework/context.h"
#include "framework/decoded_assets.h"
#include "framework/large_replies.h"

namespace velorn::framework {

// Serves the embedded front end over the context's custom scheme, as a secure, CORS-enabled origin,
// and the large answers kept for the page. `context`, `decoded` (the decoder of `context`'s assets)
// and `large_replies` must outlive the web context.
void register_asset_scheme(WebKitWebContext* web_context, const Context& context, DecodedAssets& decoded,
                           LargeReplies& large_replies);

}  // namespace velorn::framework
