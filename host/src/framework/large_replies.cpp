#include "framework/large_replies.h"

#include "framework/page_bridge.h"

#include <algorithm>

namespace velorn::framework {

namespace {

// An empty answer is still read in one piece.
std::size_t pieces_of(std::size_t bytes) { return std::max<std::size_t>(1, (bytes + LargeReplies::kPieceBytes - 1) / LargeReplies::kPieceBytes); }

}  // namespace

LargeReplies::Kept LargeReplies::keep(std::shared_ptr<const Outcome> answer) {
  // As unguessable as the frame key: only the page the answer is for learns it.
  Kept kept{new_frame_key(), pieces_of(answer->json_text().size())};
  std::lock_guard lock(mutex_);
  kept_.emplace(kept.token, std::move(answer));
  return kept;
}

std::optional<LargeReplies::Piece> LargeReplies::piece(std::string_view token, std::size_t index) {
  std::lock_guard lock(mutex_);
  auto found = kept_.find(token);
  if (found == kept_.end()) return std::nullopt;
  const std::string_view text = found->second->json_text();
  const std::size_t pieces = pieces_of(text.size());
  if (index >= pieces) return std::nullopt;
  Piece piece{found->second, text.substr(index * kPieceBytes, kPieceBytes)};
  if (index + 1 == pieces) kept_.erase(found);
  return piece;
}

std::string_view large_reply_read_function() {
  // A piece may end inside a character: the decoder carries it over to the next.
  return R"JS(async (fetchPiece, at, pieces) => {
  const decoder = new TextDecoder();
  const texts = [];
  for (let index = 0; index < pieces; index++) {
    const response = await fetchPiece(`${at}/${index}`);
    if (!response.ok) throw new Error("The host's answer could not be read");
    texts.push(decoder.decode(await response.arrayBuffer(), { stream: true }));
  }
  texts.push(decoder.decode());
  return JSON.parse(texts.join(""));
})JS";
}

std::string_view large_reply_reader_script() {
  // Tens of megabytes of JSON parsed on the page's thread would hold every key typed meanwhile; here
  // only the parsed value crosses to the page.
  static const std::string script = std::string(R"JS("use strict";
const readKept = )JS") + std::string(large_reply_read_function()) + R"JS(;
self.onmessage = ({ data }) => {
  const { at, pieces } = data;
  readKept(fetch, String(at), Number(pieces)).then(
    (value) => self.postMessage({ value }),
    (e) => self.postMessage({ error: e instanceof Error ? e.message : String(e) }),
  );
};
)JS";
  return script;
}

}  // namespace velorn::framework
