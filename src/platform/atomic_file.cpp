/*
 * Replaces or creates a file by way of a locked temporary in the same folder, and clears out
 * temporaries that dead writers left there. A write goes through folder, sweep, temporary,
 * content, mode, flush and only then the rename or link that makes it visible; the first step to
 * fail is reported with its errno. The sweep recognises leftovers by the name pattern the writer
 * uses, so both build it with temp_prefix.
 */
#include "platform/atomic_file.hpp"

#include "platform/os_error.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <set>
#include <utility>

namespace brevalon::files {
namespace {

// A writer that has not touched its temporary file for this long is gone
// (its lock tells for sure); a save takes milliseconds.
constexpr auto kStaleAfter = std::chrono::minutes(1);

// The six characters mkstemp puts in place of "XXXXXX".
bool random_part(std::string_view s) {
  if (s.size() != 6) return false;
  for (const char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

std::string temp_prefix(const std::filesystem::path& path, std::string_view tag) {
  return "." + path.filename().string() + std::string(tag);
}

// Flushing the folder makes the changed directory entry itself durable. A failure here is not
// reported, as the file is already in place.
void sync_folder(const std::filesystem::path& dir) {
  if (const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace

std::string WriteError::text() const { return os_error_text(code); }

void sweep_stale_temporaries(const std::filesystem::path& path, std::string_view temp_tag) {
  static std::mutex m;
  static std::set<std::pair<std::string, std::string>> swept;
  {
    std::lock_guard lock(m);
    // emplace tells whether this path and tag are new, so the first caller sweeps and later ones
    // return at once. The mutex covers just this check, not the scan.
    if (!swept.emplace(path.string(), std::string(temp_tag)).second) return;
  }
  const std::string prefix = temp_prefix(path, temp_tag);
  const auto now = std::chrono::system_clock::now();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    // For "a.json" with tag "." the prefix is ".a.json.": ".a.json.x1Y2z3" is a candidate,
    // ".a.json.bak" is left alone because its tail isn't six characters.
    if (!name.starts_with(prefix) || !random_part(std::string_view(name).substr(prefix.size()))) continue;
    // O_NOFOLLOW refuses a symbolic link under that name, and O_NONBLOCK keeps the open from
    // hanging on a FIFO without a writer.
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    const auto changed =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    // A writer still at work holds the lock; the age spares one that has
    // just made its file and not yet locked it.
    if (ours && now - changed > kStaleAfter && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(entry.path().c_str());
    ::close(fd);
  }
}

WriteResult write_atomically(const std::filesystem::path& path, std::string_view content, const AtomicWrite& options) {
  const std::filesystem::path dir = path.parent_path();
  if (options.private_folder) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return WriteError{WriteStep::Folder, ec.value()};
    ::chmod(dir.c_str(), 0700);
  }
  sweep_stale_temporaries(path, options.temp_tag);

  // The temporary sits in the target's own folder because rename and link can't cross file
  // systems. mkostemp overwrites the X's in place, so tmp then holds the real name.
  std::string tmp = (dir / (temp_prefix(path, options.temp_tag) + "XXXXXX")).string();
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return WriteError{WriteStep::Create, errno};
  (void)::flock(fd, LOCK_EX | LOCK_NB);
  // Callers pass errno as an argument, so it is read before close and unlink can change it.
  const auto fail = [&](WriteStep step, int err, bool open) {
    if (open) ::close(fd);
    ::unlink(tmp.c_str());
    return WriteError{step, err};
  };
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(WriteStep::Write, errno, true);
    }
    // write may take less than asked: if 4 of 10 bytes go out, the next round sends the other 6.
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // Set on the descriptor, so the umask does not apply, and before the rename, so the target never
  // shows up with the temporary's mode.
  if (::fchmod(fd, options.mode) != 0) return fail(WriteStep::Mode, errno, true);
  // The new content is on disk before it takes the old one's place.
  if (::fsync(fd) != 0) return fail(WriteStep::Write, errno, true);
  // open is false here: the descriptor must not be closed a second time after a failed close.
  if (::close(fd) != 0) return fail(WriteStep::Write, errno, false);

  if (options.replace) {
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(WriteStep::Replace, errno, false);
  } else {
    // Unlike rename, link fails when the name already exists. On success the file has two names,
    // so the temporary one is removed either way, after errno is saved from that unlink.
    const int rc = ::link(tmp.c_str(), path.c_str());
    const int err = errno;
    ::unlink(tmp.c_str());
    if (rc != 0) return WriteError{WriteStep::Replace, err};
  }
  sync_folder(dir);
  return std::monostate{};
}

}  // namespace brevalon::files
