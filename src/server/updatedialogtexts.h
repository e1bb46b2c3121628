#pragma once

#include "translation/translatabletext.h"

// The run-time texts of the update dialogs (their forms hold the static ones);
// the contexts are the dialogs' object names.
namespace uitext {

namespace advisoryUpdateDialog {
inline constexpr TranslatableText kNewVersionQuestion =
    makeTranslatableText("advisoryUpdateDialog", "A new version of %1 is available.<br/>Do you "
                                                 "want to upgrade to the latest version now?");
} // namespace advisoryUpdateDialog

namespace progressDialog {
inline constexpr TranslatableText kDownloadingUpdate = makeTranslatableText(
    "progressDialog", "Please hold while the latest version of %1 is being downloaded.");
inline constexpr TranslatableText kThanks = makeTranslatableText(
    "progressDialog", "We'd like to take this opportunity to thank you for using %1.");
} // namespace progressDialog

} // namespace uitext
