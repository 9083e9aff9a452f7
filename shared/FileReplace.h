// Replacing a file whole, so that a reader never sees it half written: the
// new content goes to a file in a private folder beside it, which is then
// renamed over the old file. A rename is atomic: whoever opens the file gets
// either the old complete file or the new one, and a reader that still has
// the old file open reads it to its end undisturbed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Replaces `path` with `bytes` through a file of `partFolder` (created when
// missing; it must be on the same file system as `path`). With `durable`, the
// new content and the folder entry are flushed to the disk before and after
// the rename, so that a power cut leaves the old file or the new one, never
// an empty one. Throws std::runtime_error naming the file when it cannot be
// written; the part file is then removed and `path` is left as it was.
void ReplaceFile(const std::string& path, const std::string& partFolder,
                 const std::vector<uint8_t>& bytes, bool durable = false);
