#pragma once

#include <functional>
#include <optional>
#include <string_view>

struct sqlite3;

// The clip search's test of one text: does `text` hold `needle` anywhere, ASCII letters in
// either case, every other character only as itself. That is exactly what SQLite selects with
// `text LIKE '%' || needle || '%' ESCAPE '\'` once "%", "_" and "\" in the needle are escaped
// (the text is read up to its first U+0000, as LIKE reads it), only without LIKE's character by
// character walk: the bytes are compared directly (UTF-8 keeps ASCII bytes out of every other
// character's encoding) with a skip table, so a search over a history of long texts costs about
// what reading them costs.
namespace ClipTextMatch {

// The SQL function install() adds: clip_text_contains(text, needle) gives 1 or 0, NULL when
// either is NULL. The needle must hold no U+0000 (LIKE would end the pattern there).
inline constexpr const char* functionName = "clip_text_contains";

// Absent when `shouldStop` said so before the answer was known (it is asked every few MiB).
std::optional<bool> contains(
    std::string_view text, std::string_view needle, const std::function<bool()>& shouldStop = {});

// Adds the function to the connection. A statement whose call is stopped by `shouldStop` fails
// with SQLITE_INTERRUPT; `shouldStop` must outlive the connection.
bool install(sqlite3* db, const std::function<bool()>* shouldStop = nullptr);

} // namespace ClipTextMatch
