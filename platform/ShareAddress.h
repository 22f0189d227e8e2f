#pragma once

#include "ResolvedPath.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// SMB's own port; an address or a mount without a port means this one.
constexpr unsigned kSmbPort = 445;

// A network share the way people write it: \\server\share\folder (either
// separator) or smb://[domain;][user[:password]@]server[:port]/share/folder.
struct ShareAddress {
    bool typedAsUrl = false;
    // Percent-escapes decoded (smb:// only); an IPv6 address keeps its brackets.
    std::string server;
    std::optional<unsigned> port;
    // Who mounted the share, not where it is: kept for the mount command only.
    std::string user;
    std::string share;
    // The folders below the share, with "." and ".." already applied: like
    // Windows, ".." never climbs above the share.
    std::vector<std::string> folders;

    bool operator==(const ShareAddress&) const = default;

    // "\\server\share" or "smb://server/share", to name the share in messages.
    std::string shareName() const;
    // smb://[user@]server[:port]/share, escaped so it can be pasted into a
    // command line or a file manager's location bar.
    std::string shareUri() const;
};

// %XX escapes undone; a '%' that starts none stays: people type "100%".
std::string percentDecode(std::string_view text);

// The text with the password of every smb:// address in it removed
// (smb://alice:secret@nas/x becomes smb://alice@nas/x), however the address
// was spaced or its separators turned. The password is all that follows
// the first ':' of the server part up to the last '@' before the next
// address: a password holding a separator or an '@' stays out whole, and
// where a port is followed by a folder with an '@', more is left out, never
// less. Whatever quotes a typed path to a person goes through this.
std::string withoutPassword(std::string_view text);

// Where withoutPassword() cuts: each password as byte offsets, from its ':'
// up to (not including) the '@' after it.
std::vector<std::pair<std::size_t, std::size_t>> passwordSpans(std::string_view text);

// Nothing when `path` is a local path. Exactly two leading separators make an
// address, as on Windows; three or more are a local path, as POSIX says.
// Throws Error for an address without a server or a share, for a server that
// is neither a host name nor an IP address, for a server, share or folder
// name that could lead anywhere else once decoded ("." or ".." as a server
// or share, a separator, a NUL or another control character), and for an
// smb:// address whose password may hold a separator.
std::optional<ShareAddress> parseShareAddress(std::string_view path);

// The Windows path of an address: \\server\share\folder. Throws Error for a
// port other than 445, which a UNC path cannot carry.
std::string uncPath(const ShareAddress& address);

// What a person typed, as the path the file operations open; the only way
// from typed text to a ResolvedPath. On Linux a share address becomes the
// folder where that share is mounted right now (see ShareMounts.h), or
// throws ShareNotMounted naming what was tried, and any other text is a
// local path as it stands (a backslash is part of a name there). On Windows
// smb:// becomes a UNC path, and anything else is left to the system with
// its separators normalized.
ResolvedPath resolvePath(std::string_view path);

} // namespace platform
