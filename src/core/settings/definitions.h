#pragma once

#include <QDate>
#include <QString>
#include <QVariantMap>

#include "settings/property.h"

// Every setting of the program. The key of each comes from its identifier
// (settings::makeKey): "_" separates key components, "__" stands for a "_"
// inside a component and "_DASH_" for a "-". Settings are read on demand with
// their defaults and changed in memory; only StorageManager::saveAll writes
// them out.
namespace settings {

// "PROJECTNAME" becomes the product word, then "_DASH_" -> "-", "_" -> "/"
// and "//" -> "_".
QString makeKey(const char* identifier);

// Default functions, called at most once per run (at the first read).
QString newClientId();           // a braced random UUID
QString installDate();           // today in ISO form
QString defaultDownloadFolder(); // the Movies folder with a trailing separator

// Whether the existing file at path lies in the download folder or an
// earlier one (at any depth, links resolved). Files elsewhere are never
// resumed or deleted, whatever a saved list names.
bool isInDownloadFolders(const QString& path);

// Player registry key (~/.config/Fennow/Player.conf).
extern PlayerProperty<QString> player__parameters; // player_parameters
extern PlayerProperty<QString> player__path;       // player_path

// Main registry key (~/.config/Fennow/Fennow.conf).
extern RegistryProperty<QString> Home;
extern RegistryProperty<QString> sysid;
extern RegistryProperty<QString> clid;
extern RegistryProperty<int> DebugLog; // loaded, never saved
extern RegistryProperty<QString> env;  // loaded, never saved
// 16 hexadecimal digits: the DES key of the stored site accounts. Loaded,
// never saved; accounts written under one key are readable only under it.
extern RegistryProperty<QString> AccountCipherKey;
extern RegistryProperty<QString> itime;
extern RegistryProperty<QString> ln;

// config.xml
extern Property<bool> LocalSettings_AutoPlay;
extern Property<int> LocalSettings_PlayAfter;
// The download folder; a change keeps the folder it held before among the
// earlier ones, where unfinished downloads may still have their files.
extern FolderProperty LocalSettings_VideoFolder;
extern Property<QVariantMap> LocalSettings_EarlierVideoFolders; // folder -> its place in time
extern Property<bool> LocalSettings_UnlimitedLabel;
extern Property<int> LocalSettings_MaximumNumberLoads;
extern Property<int> LocalSettings_TrafficLimitKbs;
extern Property<bool> LocalSettings_IsTrafficLimited;
extern Property<bool> LocalSettings_ShowCancelWarning;
extern Property<bool> LocalSettings_ShowWelcomeDialog;
extern Property<bool> LocalSettings_ShowExitWarning;
extern Property<QString> LocalSettings_ZippedCookies;
extern Property<QString> LocalSettings_Cookies; // old cookie key, migrated at start
extern Property<QString> LocalSettings_ZippedStats;

// Memory only: server address templates with "%1" for serverUrl.
extern MemoryProperty<QString> LocalSettings_UpdateURL;
extern MemoryProperty<QString> LocalSettings_FeedbackURL;
extern MemoryProperty<QString> LocalSettings_HelpURL;
extern MemoryProperty<QString> LocalSettings_LowSpeedURL;
extern MemoryProperty<QString> LocalSettings_SiteURL; // the maker's web site (About)

// config.xml; the login reply replaces any of them it names.
extern Property<bool> RemoteSettings_CollectStats;
extern Property<QString> RemoteSettings_StatisticsURL;
extern Property<QString> RemoteSettings_SampleURLs;
extern Property<int> RemoteSettings_ReconectTime;
extern Property<QString> RemoteSettings_Hosters;
extern Property<QString> RemoteSettings_VideoFileExts;
extern Property<QString> RemoteSettings_ArchiveFileExts;
extern Property<QString> RemoteSettings_StreamableArchiveFileExts;
extern Property<QString> RemoteSettings_KnownSiteAliases;
extern Property<bool> RemoteSettings_xbmc_DASH_addon; // RemoteSettings/xbmc-addon
extern Property<int> RemoteSettings_TimeoutForStrategy;
extern Property<QString> RemoteSettings_HeadersPerHost;

extern Property<QVariantMap> SiteSettings;           // kept site accounts
extern MemoryProperty<QVariantMap> TempSiteSettings; // site accounts of this run
extern Property<QVariantMap> SiteStrategies;         // host -> strategy link

extern Property<QDate> ServerCommunicationsSettings_NextUpdateTime;
extern Property<int> ServerCommunicationsSettings_UpdatePeriod;

} // namespace settings
