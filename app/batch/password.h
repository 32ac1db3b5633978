#pragma once

#include "options.h"
#include "saved_login.h"

#include <QString>

#include <optional>

namespace varnel::batch {

// The password: the saved login's when it holds one for this mobile number, else one line of
// standard input (--password-stdin), else typed on the terminal unseen. Never an argument.
// None, with the reason said and the exit code in *exitCode, when there is none to be had.
std::optional<QString> ObtainPassword(const Options& options, const QString& mobile,
                                      const std::optional<SavedLogin>& saved, int* exitCode);

} // namespace varnel::batch
