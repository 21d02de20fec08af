// Checks of the files a run names before it reads or replaces any: a folder or a device
// read as a file would fail late or never end, and an output that is its own input would
// destroy the input.
#pragma once

#include "common/LibFile.h"

#include <string>

// Raises EFileError when Name (UTF-8, links followed) is a folder, a device or a socket,
// and a named pipe unless PipeAllowed (an input the user names may be one: it is read
// once). A missing file passes: it is made or reported by whoever opens it.
void RequireOrdinaryFile(const std::string& Name, bool PipeAllowed = false);

// True when both names lead (links followed) to one existing file.
bool SameFile(const std::string& A, const std::string& B);

// Raises EFileError naming Output when it is the same file as Input.
void RefuseSameFile(const std::string& Output, const std::string& Input);

// A file the user names for a run that is the program's settings file: the settings
// written at the end would go into the user's file, or the user's file over them.
class ESettingsFileClash : public EFileError {
public:
    using EFileError::EFileError;
};

// True when A and B lead to one file, or, where no file is yet, to one place (both names
// made absolute, links in their folders followed).
bool SameFileOrPlace(const std::string& A, const std::string& B);

// Raises ESettingsFileClash naming Name when it is SettingsFile or would be made in its
// place; Input says whether the run reads Name or writes it.
void RefuseSettingsFile(const std::string& Name, const std::string& SettingsFile, bool Input);
