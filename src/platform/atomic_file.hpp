// Crash-safe file writes: the new content goes to a temporary file beside the
// target, is flushed to disk and then renamed over the target, so a reader (or
// a crash at any moment) sees the old file or the new one, never a torn one.
#pragma once

#include "platform/result.hpp"

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace brevalon::files {

// The step of a write that failed.
enum class WriteStep { Folder, Create, Write, Mode, Replace };

struct WriteError {
  WriteStep step;
  int code;  // errno
  // "<system text> (os error N)"
  std::string text() const;
};

struct AtomicWrite {
  // Permission bits of the new file.
  mode_t mode = 0600;
  // Missing folders are made and the file's folder is made private (0700).
  // Off: the folder must exist and keeps its mode.
  bool private_folder = true;
  // Off: a file already at the path wins, and the write fails at Replace
  // with EEXIST (for a file that must be made only once).
  bool replace = true;
  // Temporary files are named "." + file name + tag + six random characters.
  std::string_view temp_tag = ".";
};

using WriteResult = Result<std::monostate, WriteError>;

// Writes every byte of content to a temporary file beside path, flushes it,
// sets its mode, renames it to path and flushes the folder. A failed write
// removes its temporary file. The temporary file is locked while it is being
// written, so a sweep never takes the file of a write still in progress.
WriteResult write_atomically(const std::filesystem::path& path, std::string_view content,
                             const AtomicWrite& options = {});

// Removes temporary files of path (as write_atomically names them with this
// tag) that writers killed mid-write left behind: unlocked ones last changed
// over a minute ago. Looks once per path and tag in a run; write_atomically
// calls it before its first write to a path.
void sweep_stale_temporaries(const std::filesystem::path& path, std::string_view temp_tag = ".");

}  // namespace brevalon::files
