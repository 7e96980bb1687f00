#pragma once
// Opens the desktop's mail client on a new message.

#include <string>
#include <vector>

// Starts "xdg-email" with an argument vector (never a shell) through the platform's launch hook: subject,
// body and each attachment (relative paths below the Documents folder) as options, then the address as a
// "mailto:" link, so no text can pass for an option. 0 when the client was started, -1 otherwise.
int openEmailWithAttachments(const char* address, const char* subject, const char* body,
                             const std::vector<std::string>& attachments);
