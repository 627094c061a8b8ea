// Help libraries: finding the file and reading its panels.
//
// A help library is UTF-8 text in a small markup of its own:
//
//   .* a comment line, ignored anywhere
//   .panel <number> <title>
//   text of the panel ...
//
// ".panel" starts a panel with a number from 1 to 65535 (each number once)
// and a title; the text runs to the next ".panel" or the end of the file.
// Within the text, consecutive lines form a paragraph and are joined with
// blanks; an empty line ends a paragraph. A line that begins with "- " is
// a list item, continued by the following lines that begin with a blank.
// Any other line that begins with '.' and a letter is an error, as is text
// before the first panel, invalid UTF-8 or a library without panels.
//
// The panel text handed to a viewer is plain: paragraphs separated by an
// empty line, list items one a line, each starting with "• ".
#pragma once

#include <map>
#include <optional>
#include <string>

#include "pm/pmbase.h"

namespace pm::internal {

struct HelpPanel {
    std::string title;
    std::string text;
};

struct HelpLibrary {
    std::map<ULONG, HelpPanel> panels;
};

// The panels of a library, or nullopt with *error set (line and reason).
std::optional<HelpLibrary> ParseHelpLibrary(const std::string& text, std::string* error = nullptr);

// Where a library is found: a name with a '/' as it is; a bare name in the
// program's folder, then in each folder of the HELP variable (separated by
// ';' or ':'), then in the installed data folder. Within a folder a file
// whose name differs only in case is taken too. Empty when not found.
std::string FindHelpLibrary(const std::string& name);

}  // namespace pm::internal
