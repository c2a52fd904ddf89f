// Resource libraries by file name, and the process-wide table of the ones open.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/resources/resources.h"

// Where a library named by file name is looked for, in order: the program's
// folder, the data folder of the installation the program belongs to (from
// <prefix>/bin to <prefix>/share/orvessa), $XDG_DATA_HOME/orvessa (else
// ~/.local/share/orvessa), each of $XDG_DATA_DIRS/orvessa (else /usr/local/share
// and /usr/share), and the build tree's data folder when the program runs from
// the build tree.
std::vector<std::string> ResourceLibraryFolders();

// The same list for a given program path and environment (empty strings for
// unset variables).
struct ResourceLibraryPlaces {
    std::string program;
    std::string dataHome;   // $XDG_DATA_HOME
    std::string home;       // $HOME
    std::string dataDirs;   // $XDG_DATA_DIRS
};
std::vector<std::string> ResourceLibraryFolders(const ResourceLibraryPlaces& places);

// The file that a library path names: an absolute path as it stands, anything
// else (a bare name, a relative or Windows path) by its file-name part in the
// folders above, matched exactly first, then without regard to case as Windows
// file names are. Never the current directory.
std::optional<std::string> FindResourceLibraryFile(WStringView path);

// The module of the library that path names, loaded once as a data file and kept
// for the life of the process under the path's file-name part: two paths with
// one file name share the module loaded first. A library that cannot be loaded
// gives null and is tried again on the next call; the first failure for a file
// name is told on stderr, with the folders searched, since whatever the scene
// takes from the library (pictures, effects, meshes) is then left out.
HMODULE GetResourceLibrary(WStringView path);
