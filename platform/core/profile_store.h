// The file behind a profile: a keyed store (application, key, bytes).
//
// File format, version 1: UTF-8 text, one record a line, each line ended
// by '\n':
//
//   TASKWART-PROFILE 1
//   <application> <key> <value> <crc>
//   ...
//   END <number of entries>
//
// <application> and <key> are the names' bytes with every byte outside
// '!'..'~' and every '%' written as %XX (two upper-case hex digits); names
// are never empty. <value> is the stored bytes in lower-case hex, or "-"
// for no bytes. <crc> is the CRC-32 (IEEE 802.3) of the line's text before
// the blank that precedes it, as 8 lower-case hex digits. Entries are
// sorted by application, then key, byte-wise. The END line makes a
// truncated file detectable; the checksums find damaged entries.
//
// Lines ended by CR LF are read as well (a file that went through an editor
// or a copy that changed its line ends); files are always written with LF.
//
// A file is rewritten whole at every change: written to a temporary file
// ".<name>.tmp-XXXXXX" in the same folder, flushed to disk, then renamed
// over the old one, so the file on disk is always either the old or the
// new profile. The writer holds a lock (flock) on the temporary file while
// it exists. A profile that is a symbolic link stays one: the file it leads
// to is the one replaced.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pm::internal {

using ProfileKey = std::pair<std::string, std::string>;    // application, key
using ProfileEntries = std::map<ProfileKey, std::string>;  // value bytes

struct ProfileParse {
    bool intact = false;     // the whole file is a valid profile
    ProfileEntries entries;  // every entry whose line is valid, even when not intact
};

std::string SerializeProfile(const ProfileEntries& entries);
ProfileParse ParseProfile(const std::string& text);

// Replaces the file at `path` atomically with `contents`. False (and the
// old file untouched, no temporary file left) on any failure; then *error,
// if given, holds the errno of the step that failed.
bool WriteFileAtomically(const std::string& path, const std::string& contents, int* error = nullptr);

// The file that a path leads to through any symbolic links (even one that
// does not exist yet); the path itself when it is no link.
std::string FollowLinks(const std::string& path);

// Removes the temporary files that writes of the profile at `path` left
// behind when they were cut short (the process killed): ours by name and
// owner, not locked by a writer, unchanged for `minimumAgeSeconds`. Returns
// how many went.
int RemoveStaleTemporaries(const std::string& path, int minimumAgeSeconds);

}  // namespace pm::internal
