/*
 * Declares constant translation records for code that sets texts at run time. Each record holds a
 * context, an English source text and, for some, a third string. Nothing is translated here: a
 * record is looked up only when it is handed to translate or bind, so these constants need no
 * running application. Records with the same source text in different contexts, such as
 * MainWindow::kUnknown and PluginsNode::kUnknown, stay separate entries for translators. A %1
 * marks where a caller's value goes, and a translation may move it.
 */
#pragma once

#include "translation/translatabletext.h"

// The texts that code sets at run time, one namespace per translation
// context (the class whose screen shows them). Hand a record to
// TranslatableText::translate for the text once, or to utilities::Tr::bind so
// that it follows language switches. Static texts of the window forms are
// translated by the forms and are not here.
namespace uitext {

namespace AboutDialog {
// Being inline constexpr, each record is a single object shared by every file that includes this
// header, and it is built at compile time.
inline constexpr TranslatableText kVersion = makeTranslatableText("AboutDialog", "Version %1");
// Only %1 varies; the rest, the year included, is part of the source text.
inline constexpr TranslatableText kRightsNotice =
    makeTranslatableText("AboutDialog", "Copyright (C) 2013 %1. All rights reserved.");
// The only record of this context with a third string, which here names where the text appears.
inline constexpr TranslatableText kHeader =
    makeTranslatableText("AboutDialog", "About %1", "About dialog header");
} // namespace AboutDialog

namespace AddLinks {
// kAddLinks and kPasteLinks have no placeholder, so no arguments are needed to complete them.
inline constexpr TranslatableText kAddLinks = makeTranslatableText("AddLinks", "Add links");
inline constexpr TranslatableText kPasteLinks = makeTranslatableText("AddLinks", "Paste links");
// The two adjacent literals join at compile time into one source text, so translators see a single
// sentence with %1 inside it.
inline constexpr TranslatableText kPlayOrderHint =
    makeTranslatableText("AddLinks", "To allow %1 to play the video while it's downloading, make "
                                     "sure the files are in the correct order");
// The source text holds HTML: a styled span, then a line break before the second sentence. A
// translation must keep the tags so that a rich-text display lays it out the same way.
inline constexpr TranslatableText kNoLinksInClipboard = makeTranslatableText(
    "AddLinks",
    "<span style=\"color:#2C637D;\">No valid links were found in clipboard.</span><br/>Copy "
    "links and click 'Paste' again.",
    "No links in clipboard error message text");
// Move Up and Move Down are separate records, so a language can word the two directions
// independently.
inline constexpr TranslatableText kMoveUp = makeTranslatableText("AddLinks", "Move Up");
inline constexpr TranslatableText kMoveDown = makeTranslatableText("AddLinks", "Move Down");
} // namespace AddLinks

namespace CategoriesWidget {
// Both records of this context pass a third string that names the text's role.
inline constexpr TranslatableText kPluginError =
    makeTranslatableText("CategoriesWidget", "Plugin error", "Plugin error text");
inline constexpr TranslatableText kHome =
    makeTranslatableText("CategoriesWidget", "Home", "Home label");
} // namespace CategoriesWidget

namespace ChannelModel {
// The context is a model class, not a screen; the record is still looked up under its name like
// every other context.
inline constexpr TranslatableText kAddedToDownloads = makeTranslatableText(
    "ChannelModel", "Added to your downloads", "Added to downloads message text");
} // namespace ChannelModel

namespace CredsDialog {
inline constexpr TranslatableText kAddAccount = makeTranslatableText("CredsDialog", "Add account");
// Only the add header takes a value through %1; the edit header below has none.
inline constexpr TranslatableText kAddAccountHeader =
    makeTranslatableText("CredsDialog", "Add a new account %1", "Creds dialog header");
inline constexpr TranslatableText kEditAccountHeader =
    makeTranslatableText("CredsDialog", "Edit account", "Edit account dialog header");
// Here %1 sits inside the sentence, and where it goes in a translation is the translator's choice.
inline constexpr TranslatableText kEditAccountText = makeTranslatableText(
    "CredsDialog", "Please update your %1 account details:", "Edit account dialog text");
// Header and text records come in pairs, one pair for each dialog kind: add, edit and purchase.
inline constexpr TranslatableText kAddAccountText =
    makeTranslatableText("CredsDialog", "Website you are a member of:", "Add account dialog text");
inline constexpr TranslatableText kPurchaseAccountHeader =
    makeTranslatableText("CredsDialog", "Purchase account", "Purchase account dialog header");
// The two leading spaces belong to the source text, so they are part of what is looked up and of
// what is shown unless a translation drops them.
inline constexpr TranslatableText kPurchaseAccountText = makeTranslatableText(
    "CredsDialog", "  Which website are you interested in?", "Purchase account dialog text");
} // namespace CredsDialog

namespace ExtractThread {
// Shown nowhere.
inline constexpr TranslatableText kUnknownRarHeaderError = makeTranslatableText(
    "ExtractThread", "Unknown RAR header error (%1)", "RAR header error message text");
} // namespace ExtractThread

namespace InstallProgressDialog {
// The text starts with a space and has no placeholder, so any number shown with it is not part of
// this record.
inline constexpr TranslatableText kPercentComplete =
    makeTranslatableText("InstallProgressDialog", " % Complete", "Completeness label");
} // namespace InstallProgressDialog

namespace MainWindow {
// The title and the question of this confirmation are separate records; only the question below
// carries formatting.
inline constexpr TranslatableText kCancelDownloadTitle =
    makeTranslatableText("MainWindow", "Cancel Download", "Cancel Download dialog header");
// The HTML styles the first sentence and breaks the rest over lines, one break with its own font
// size; translators must keep the tags for that layout.
inline constexpr TranslatableText kCancelDownloadQuestion = makeTranslatableText(
    "MainWindow",
    "<span style=\"color:#2C637D;\">Are you sure you wish to cancel this download?</span><br/>"
    "Canceling will stop the download and remove the<br style=\"font-size:20px\"/>item from the "
    "list.");
inline constexpr TranslatableText kExitTitle = makeTranslatableText("MainWindow", "Exit");
// %1 sits inside the styled span, so the filled-in value takes the span's style too.
inline constexpr TranslatableText kExitQuestion = makeTranslatableText(
    "MainWindow",
    "<span style=\"color:#2C637D;margin-bottom:14px;\">Are you sure you wish to exit %1?</span>"
    "<br/>Video playback and download will be stopped when <br style=\"font-size:20px\"/>closing "
    "this window.");
inline constexpr TranslatableText kPlayAutomatically =
    makeTranslatableText("MainWindow", "Play videos automatically");
// Repeats kPlayAutomatically with a reason appended. As a separate record, its shared wording has
// to be kept in line with that one by translators.
inline constexpr TranslatableText kPlayAutomaticallyUnavailable =
    makeTranslatableText("MainWindow", "Play videos automatically (Auto play is not available "
                                       "when downloading multiple files)");
inline constexpr TranslatableText kCriticalErrorTitle =
    makeTranslatableText("MainWindow", "Critical error", "Critical error message header");
inline constexpr TranslatableText kConfigureAccounts =
    makeTranslatableText("MainWindow", "Configure accounts", "Configure accounts label");
inline constexpr TranslatableText kPremiumUser =
    makeTranslatableText("MainWindow", "Premium user?", "Download Manager label");
inline constexpr TranslatableText kInternetConnectionError = makeTranslatableText(
    "MainWindow", "Internet connection error", "Internet connection error text");
// The \n in the source text splits it into two lines; a translation needs its own \n to keep the
// first line apart.
inline constexpr TranslatableText kNoInternetForAddons =
    makeTranslatableText("MainWindow",
                         "No Internet Connection\nYou must be online in order to download and "
                         "play XBMC plugins",
                         "No Internet message text");
inline constexpr TranslatableText kPause =
    makeTranslatableText("MainWindow", "Pause", "Pause label");
inline constexpr TranslatableText kResume =
    makeTranslatableText("MainWindow", "Resume", "Resume label");
// %1 comes first, so for a value X the untranslated tooltip reads "X Player".
inline constexpr TranslatableText kPlayerToolTip =
    makeTranslatableText("MainWindow", "%1 Player", "Player label");
// In Qt menu and button text, the & marks the next letter as the keyboard mnemonic; each
// translation picks its own letter.
inline constexpr TranslatableText kShow = makeTranslatableText("MainWindow", "&Show", "Show label");
// The parenthesised %1 follows the form of a Qt file-dialog filter, with the name first and the
// patterns in brackets, so translations should keep the brackets around %1.
inline constexpr TranslatableText kVlcExecutableFilter =
    makeTranslatableText("MainWindow", "VLC Executable (%1)", "VLC executable label");
inline constexpr TranslatableText kSpecifyVlcPath =
    makeTranslatableText("MainWindow", "Please specify VLC path", "VLC path label");
// Ctrl+V is plain text here; translating it changes no key binding.
inline constexpr TranslatableText kPasteLinksHere =
    makeTranslatableText("MainWindow", "Paste links here to start downloading them (Ctrl+V)");
inline constexpr TranslatableText kOpenFolder = makeTranslatableText("MainWindow", "Open folder");
inline constexpr TranslatableText kCancel = makeTranslatableText("MainWindow", "Cancel");
// kDownloadManagerTitle, kAbout and kHelp all put a value into the text through %1.
inline constexpr TranslatableText kDownloadManagerTitle =
    makeTranslatableText("MainWindow", "%1 Download Manager");
inline constexpr TranslatableText kAbout = makeTranslatableText("MainWindow", "About %1");
inline constexpr TranslatableText kHelp = makeTranslatableText("MainWindow", "%1 help...");
// kShowAddons and kCloseAddons are the two tooltips of one button, one for each state, as their
// third strings say.
inline constexpr TranslatableText kShowAddons =
    makeTranslatableText("MainWindow", "Show Add-ons", "Add-ons button show tooltip");
inline constexpr TranslatableText kCloseAddons =
    makeTranslatableText("MainWindow", "Close Add-ons", "Add-ons button hide tooltip");

// The download list: column titles, status texts and play-column tooltips.
inline constexpr TranslatableText kColumnPlay = makeTranslatableText("MainWindow", "Play");
// The column titles carry no placeholder and no third string, so each is keyed by its context and
// text alone.
inline constexpr TranslatableText kColumnTitle = makeTranslatableText("MainWindow", "Title");
inline constexpr TranslatableText kColumnStatus = makeTranslatableText("MainWindow", "Status");
inline constexpr TranslatableText kColumnSpeed = makeTranslatableText("MainWindow", "Speed");
inline constexpr TranslatableText kColumnProgress = makeTranslatableText("MainWindow", "Progress");
inline constexpr TranslatableText kColumnSize = makeTranslatableText("MainWindow", "Size");
inline constexpr TranslatableText kColumnSource = makeTranslatableText("MainWindow", "Source");
// kStatusWaiting is the text without a count. kStatusWaitingSeconds below takes the seconds
// through %1: a value of 30 gives "Waiting (30 sec.)".
inline constexpr TranslatableText kStatusWaiting = makeTranslatableText("MainWindow", "Waiting...");
inline constexpr TranslatableText kStatusWaitingSeconds =
    makeTranslatableText("MainWindow", "Waiting (%1 sec.)");
inline constexpr TranslatableText kStatusQueued = makeTranslatableText("MainWindow", "Queued");
inline constexpr TranslatableText kStatusDownloading =
    makeTranslatableText("MainWindow", "Downloading");
inline constexpr TranslatableText kStatusConnecting =
    makeTranslatableText("MainWindow", "Connecting...");
inline constexpr TranslatableText kStatusComplete = makeTranslatableText("MainWindow", "Complete");
inline constexpr TranslatableText kStatusPaused = makeTranslatableText("MainWindow", "Paused");
inline constexpr TranslatableText kStatusFailed = makeTranslatableText("MainWindow", "Failed");
// It has the same source text as PluginsNode::kUnknown but a different context, so each language
// can translate the two differently.
inline constexpr TranslatableText kUnknown = makeTranslatableText("MainWindow", "Unknown");
// The % after %1 is literal text: with 40 as the value, the untranslated text reads "40% ready to
// play".
inline constexpr TranslatableText kReadyToPlay =
    makeTranslatableText("MainWindow", "%1% ready to play");
inline constexpr TranslatableText kPlayVideo = makeTranslatableText("MainWindow", "Play video");
inline constexpr TranslatableText kCannotPlayFile =
    makeTranslatableText("MainWindow", "%1 cannot play this file. Click here to open the "
                                       "downloads folder to access this file.");
// %1 takes a number of seconds: a value of 5 gives "Error detected, download will restart in 5
// sec.".
inline constexpr TranslatableText kErrorRestartIn =
    makeTranslatableText("MainWindow", "Error detected, download will restart in %1 sec.");
inline constexpr TranslatableText kDownloadError =
    makeTranslatableText("MainWindow", "Download error...");

// Kept for translators; no screen shows these.
inline constexpr TranslatableText kClickHereToResolve =
    makeTranslatableText("MainWindow", "click here to resolve this issue", "Click here label");
inline constexpr TranslatableText kEstablishingConnection =
    makeTranslatableText("MainWindow", "Establishing Connection...", "Connecting text");
inline constexpr TranslatableText kDone = makeTranslatableText("MainWindow", "Done", "Done label");
inline constexpr TranslatableText kPauseNotSupported =
    makeTranslatableText("MainWindow", "Pause is not supported", "Pause disabled tooltip");
inline constexpr TranslatableText kPauseDownload =
    makeTranslatableText("MainWindow", "Pause download", "Pause enabled tooltip");
// The & marks the mnemonic letter, as in kShow.
inline constexpr TranslatableText kQuit = makeTranslatableText("MainWindow", "&Quit", "Quit label");
inline constexpr TranslatableText kReconnecting =
    makeTranslatableText("MainWindow", "Reconnecting...", "Reconnection label");
inline constexpr TranslatableText kTooSlow =
    makeTranslatableText("MainWindow", "Too Slow?", "Free user tip");
inline constexpr TranslatableText kRegular =
    makeTranslatableText("MainWindow", "Regular", "Regular label");
inline constexpr TranslatableText kUnrarTitle =
    makeTranslatableText("MainWindow", "%1 Downloader - information", "UNRAR dialog header");
inline constexpr TranslatableText kWaitingOver =
    makeTranslatableText("MainWindow", "Waiting time is over", "Waiting end label");
// Unlike kStatusWaitingSeconds, this text adds no unit after %1, so the value has to carry its
// own.
inline constexpr TranslatableText kWaitingLeft =
    makeTranslatableText("MainWindow", "Waiting (%1 left)", "Waiting label");
} // namespace MainWindow

namespace PluginsGui {
inline constexpr TranslatableText kInstallationCompleted = makeTranslatableText(
    "PluginsGui", "Installation has been completed", "Installation dialog completeness text");
inline constexpr TranslatableText kInstalling =
    makeTranslatableText("PluginsGui", "Installing", "Installation dialog header");
// The apostrophe is part of the source text and needs no escaping inside the double-quoted
// literal.
inline constexpr TranslatableText kAlreadyInstalled = makeTranslatableText(
    "PluginsGui", "Plugin's already installed", "Installation not needed text");
} // namespace PluginsGui

// The add-on installer's and the main window's add-on messages; no class
// has this name.
namespace PluginsManager {
inline constexpr TranslatableText kCannotCreateFolder = makeTranslatableText(
    "PluginsManager", "Can't create addon's folder", "Addon installation error text");
// %1 is quoted in the source, so a value X appears as 'X' in the untranslated text.
inline constexpr TranslatableText kAddonNotSupported = makeTranslatableText(
    "PluginsManager", "'%1' addon is not supported - please try to install a different addon.",
    "Addon not supported error text");
inline constexpr TranslatableText kAddonNotFound =
    makeTranslatableText("PluginsManager", "Addon not found");
inline constexpr TranslatableText kSelectAddons =
    makeTranslatableText("PluginsManager", "Select one or more addons", "Add addons dialog header");
inline constexpr TranslatableText kError =
    makeTranslatableText("PluginsManager", "Error", "Error label");
inline constexpr TranslatableText kWarning =
    makeTranslatableText("PluginsManager", "Warning", "Warning label");
// The parenthesised pattern is in file-dialog filter form; a translation that alters *.zip would
// change which files such a filter lists.
inline constexpr TranslatableText kZipFiles =
    makeTranslatableText("PluginsManager", "Zip files (*.zip)", "ZIP files label");
// Three adjacent literals form one source text.
inline constexpr TranslatableText kLoadFailed =
    makeTranslatableText("PluginsManager", "Oops! There's been a problem with loading this XBMC "
                                           "add-on. Please try again later or load a different "
                                           "add-on.");
} // namespace PluginsManager

namespace PluginsManagerGui {
inline constexpr TranslatableText kAddons = makeTranslatableText("PluginsManagerGui", "Add-ons");
} // namespace PluginsManagerGui

// The add-on menu; no class has this name.
namespace PluginsMenu {
// The trailing ellipsis is part of the source text and must match for the lookup.
inline constexpr TranslatableText kInstallAddon =
    makeTranslatableText("PluginsMenu", "Install an addon...", "Install plugin label");
inline constexpr TranslatableText kManageAddons =
    makeTranslatableText("PluginsMenu", "Manage addons", "Manage plugins label");
inline constexpr TranslatableText kNoAddonsInstalled = makeTranslatableText(
    "PluginsMenu", "No addons installed", "Plugins not installed message text");
} // namespace PluginsMenu

namespace PluginsNode {
// It has the same source text as MainWindow::kUnknown and is kept apart by its context.
inline constexpr TranslatableText kUnknown =
    makeTranslatableText("PluginsNode", "Unknown", "Unknown label");
} // namespace PluginsNode

namespace PluginsWidget {
inline constexpr TranslatableText kPlugins =
    makeTranslatableText("PluginsWidget", "Plugins", "Plugins label");
// Its third string marks it as the placeholder text of an input.
inline constexpr TranslatableText kFilter =
    makeTranslatableText("PluginsWidget", "Filter...", "Filter placeholder text");
} // namespace PluginsWidget

namespace Preferences {
inline constexpr TranslatableText kDownloadTo =
    makeTranslatableText("Preferences", "Download to:", "Download to dialog header");
inline constexpr TranslatableText kPreferences =
    makeTranslatableText("Preferences", "Preferences", "Preferences label");
inline constexpr TranslatableText kRemoveAccountTitle =
    makeTranslatableText("Preferences", "Remove account", "Remove account dialog header");
// %1 fills in the account: a value X gives "Are you sure you want to delete X account?".
inline constexpr TranslatableText kRemoveAccountQuestion = makeTranslatableText(
    "Preferences", "Are you sure you want to delete %1 account?", "Remove account dialog text");
inline constexpr TranslatableText kResetWarningsTitle = makeTranslatableText(
    "Preferences", "Reset all warning dialogs", "Reset warnings dialog header");
// Two \n split the source text into three lines.
inline constexpr TranslatableText kResetWarningsQuestion =
    makeTranslatableText("Preferences",
                         "All warning dialogs you've once hidden will now appear again.\nAfter "
                         "returning them you will still be able to hide them back.\nAre you sure "
                         "you wish to continue?",
                         "Reset warnings dialog text");
// Every translation file translates this as the name of its own language.
inline constexpr TranslatableText kLanguageName =
    makeTranslatableText("Preferences", "English (English)", "Language name in preferences");
} // namespace Preferences

namespace RootPlugin {
inline constexpr TranslatableText kRootName =
    makeTranslatableText("RootPlugin", "Select Add On", "Root name text");
} // namespace RootPlugin

namespace WelcomeDialog {
// %1 sits mid-sentence in kFirstTime and at the end of kWelcome.
inline constexpr TranslatableText kFirstTime =
    makeTranslatableText("WelcomeDialog", "First time to %1 Download Manager?");
inline constexpr TranslatableText kWelcome = makeTranslatableText("WelcomeDialog", "Welcome to %1");
} // namespace WelcomeDialog

} // namespace uitext
