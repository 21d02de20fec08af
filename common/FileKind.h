// Checks of the files a run names before it reads or replaces any: a folder or a device
// read as a file would fail late or never end, and an output that is its own input would
// destroy the input.
#pragma once

#include <string>

// Raises EFileError when Name (UTF-8, links followed) is a folder, a device or a socket,
// and a named pipe unless PipeAllowed (an input the user names may be one: it is read
// once). A missing file passes: it is made or reported by whoever opens it.
void RequireOrdinaryFile(const std::string& Name, bool PipeAllowed = false);

// True when both names lead (links followed) to one existing file.
bool SameFile(const std::string& A, const std::string& B);

// Raises EFileError naming Output when it is the same file as Input.
void RefuseSameFile(const std::string& Output, const std::string& Input);
