/*
 * Defines every setting object with its key, its default and the storage its type implies,
 * together with the default functions and folder helper they use. Each definition goes through a
 * macro that builds the key from the variable's name, so renaming a variable renames its stored
 * key. Definitions in this file are initialised in the order written. That order matters where one
 * setting points at another, and for the post-load check registered at the end.
 */
#include "definitions.h"

#include <algorithm>

#include <QDir>
#include <QStandardPaths>
#include <QUuid>

#include "settings/storagemanager.h"
#include "sites/sitescripts.h"
#include "utilities/utilities.h"

namespace settings {

// The order of replacements matters. "RemoteSettings_xbmc_DASH_addon" becomes
// "RemoteSettings_xbmc-addon" and then "RemoteSettings/xbmc-addon". "player__parameters" becomes
// "player//parameters" and then "player_parameters", since "//" is undone last.
QString makeKey(const char* identifier)
{
    QString key = QString::fromLatin1(identifier);
    key.replace(QLatin1String("PROJECTNAME"), utilities::productWord());
    key.replace(QLatin1String("_DASH_"), QLatin1String("-"));
    key.replace(QLatin1Char('_'), QLatin1Char('/'));
    key.replace(QLatin1String("//"), QLatin1String("_"));
    return key;
}

QString newClientId()
{
    return QUuid::createUuid().toString();
}

QString installDate()
{
    // Local date, as YYYY-MM-DD.
    return QDate::currentDate().toString(Qt::ISODate);
}

QString defaultDownloadFolder()
{
    // The trailing separator matches the form normalizeFolderPath gives folders. If Qt cannot
    // determine the location, the result is the separator alone.
    return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + QDir::separator();
}

bool isInDownloadFolders(const QString& path)
{
    // The current folder is tested first, then the earlier ones latest first; one match is enough.
    QStringList folders = LocalSettings_VideoFolder.earlierFolders();
    folders.prepend(LocalSettings_VideoFolder.value());
    return std::any_of(folders.cbegin(), folders.cend(), [&path](const QString& folder) {
        return utilities::isInsideFolder(path, folder);
    });
}

namespace {

// "%1" stands in front of the registered domain: serverUrl puts the
// environment prefix there.
const char kLoginUrl[] = "https://login.%1fennow.invalid/login";
const char kFeedbackUrl[] = "https://www.%1fennow.invalid/support/feedback";
const char kHelpUrl[] = "https://www.%1fennow.invalid/support/faq";
const char kLowSpeedUrl[] = "https://www.%1fennow.invalid/support?target=connection_slow";
const char kSiteUrl[] = "https://www.%1fennow.invalid/";
const char kStatisticsUrl[] = "https://stats.%1fennow.invalid/usage_xbmc.php";

// Comma-separated with no spaces, so splitting on ',' yields bare host names.
const char kHosters[] =
    "rapidgator.net,uploaded.net,turbobit.net,nitroflare.com,1fichier.com,"
    "uptobox.com,katfile.com,ddownload.com,filefactory.com,hitfile.net,"
    "depositfiles.com,uploadgig.com,fileboom.me,keep2share.cc,alfafile.net,"
    "rapidu.net,mega.nz,mediafire.com,4shared.com,sendspace.com,letitbit.net,"
    "bitshare.com,netload.in,extabit.com,ryushare.com,crocko.com,freakshare.com,"
    "shareflare.net,vip-file.com,filepost.com,share-online.biz,oboom.com,"
    "filesmonster.com,uploading.com,hotfile.com,megashares.com,filesflash.com,"
    "bayfiles.com,putlocker.com,sockshare.com,zippyshare.com,filejungle.com,"
    "fileserve.com,wupload.com,easybytez.com,datafile.com,tusfiles.net,"
    "userscloud.com,clicknupload.org,mexashare.com,wushare.com,filerio.in,"
    "salefiles.com,upstore.net,novafile.com,filenext.com,dropapk.to";

// The first name of each group is the site's canonical name.
const char kKnownSiteAliases[] = "uploaded.net,ul.to,uploaded.to;"
                                 "keep2share.cc,k2s.cc;"
                                 "depositfiles.com,dfiles.eu;"
                                 "youtube.com,youtu.be,youtube-nocookie.com";

// Each entry keeps its leading dot, and entries are separated by commas only.
const char kVideoFileExts[] =
    ".264,.3g2,.3gp,.3gp2,.3gpp,.3gpp2,.3mm,.3p2,.60d,.787,.aaf,.aep,.aepx,.aet,"
    ".aetx,.ajp,.ale,.amv,.amx,.anim,.arf,.asf,.asx,.avb,.avd,.avi,.avp,.avs,.avs,"
    ".axm,.bdm,.bdmv,.bik,.bin,.bix,.bmk,.bnp,.box,.bs4,.bsf,.byu,.camproj,.camrec,"
    ".clpi,.cmmp,.cmmtpl,.cmproj,.cmrec,.cpi,.cst,.cvc,.d2v,.d3v,.dat,.dav,.dce,"
    ".dck,.ddat,.dif,.dir,.divx,.dlx,.dmb,.dmsd,.dmsd3d,.dmsm,.dmsm3d,.dmss,.dnc,"
    ".dpa,.dpg,.dream,.dsy,.dv,.dv-avi,.dv4,.dvdmedia,.dvr,.dvr-ms,.dvx,.dxr,.dzm,"
    ".dzp,.edl,.evo,.eye,.f4p,.f4v,.fbr,.fbr,.fbz,.fcp,.fcproject,.flc,.flh,.fli,"
    ".flv,.flx,.gfp,.gl,.grasp,.gts,.gvi,.gvp,.h264,.hdmov,.hkm,.ifo,.imovieproj,"
    ".imovieproject,.irf,.ism,.ismc,.ismv,.iva,.ivf,.ivr,.ivs,.izz,.izzy,.jts,.jtv,"
    ".k3g,.lrec,.lsf,.lsx,.m15,.m1pg,.m1v,.m21,.m21,.m2a,.m2p,.m2t,.m2ts,.m2v,.m4e,"
    ".m4u,.m4v,.m75,.meta,.mgv,.mj2,.mjp,.mjpg,.mkv,.mmv,.mnv,.mob,.mod,.modd,"
    ".moff,.moi,.moov,.mov,.movie,.mp21,.mp21,.mp2v,.mp4,.mp4v,.mpe,.mpeg,.mpeg4,"
    ".mpf,.mpg,.mpg2,.mpgindex,.mpl,.mpls,.mpv,.mpv2,.mqv,.msdvd,.mse,.msh,.mswmm,"
    ".mts,.mtv,.mvb,.mvc,.mvd,.mve,.mvp,.mvp,.mvy,.mxf,.mys,.ncor,.nsv,.nuv,.nvc,"
    ".ogm,.ogv,.ogx,.osp,.par,.pds,.pgi,.photoshow,.piv,.playlist,.pmf,.pmv,.pns,"
    ".ppj,.prel,.pro,.prproj,.psh,.pssd,.pva,.pvr,.pxv,.qt,.qtch,.qtl,.qtm,.qtz,"
    ".r3d,.rcproject,.rdb,.rec,.rm,.rmd,.rmd,.rmp,.rms,.rmvb,.roq,.rp,.rsx,.rts,"
    ".rts,.rv,.sbk,.scc,.scm,.scm,.scn,.screenflow,.sec,.seq,.sfd,.sfvidcap,.smi,"
    ".smil,.smk,.sml,.smv,.spl,.sqz,.ssm,.str,.stx,.svi,.swf,.swi,.swt,.tda3mt,"
    ".tdx,.tivo,.tix,.tod,.tp,.tp0,.tpd,.tpr,.trp,.ts,.tsp,.tvs,.vc1,.vcpf,.vcr,"
    ".vcv,.vdo,.vdr,.veg,.vem,.vep,.vf,.vft,.vfw,.vfz,.vgz,.vid,.video,.viewlet,"
    ".viv,.vivo,.vlab,.vob,.vp3,.vp6,.vp7,.vpj,.vro,.vs4,.vse,.vsp,.wcp,.webm,"
    ".wlmp,.wm,.wmd,.wmmp,.wmv,.wmx,.wot,.wp3,.wpl,.wtv,.wvx,.xej,.xel,.xesc,.xfl,"
    ".xlmv,.xvid,.yuv,.zm1,.zm2,.zm3,.zmv";

// "--no-qt-updates-notif" is left out: only the Windows and macOS builds of
// VLC know it, and Linux builds refuse to start with it.
// The key that site accounts have always been written with.
const char kAccountCipherKey[] = "3c5b01f48d2e7a60";

// One string holding all default player options; it becomes the default of player__parameters
// below.
const char kPlayerParameters[] = "--one-instance --no-qt-privacy-ask --avi-index=2";

} // namespace

// The key of every setting is made from its identifier.
#define FENNOW_SETTING(Type, identifier, ...) Type identifier(makeKey(#identifier), __VA_ARGS__)

// Each line expands to a definition such as PlayerProperty<QString>
// player__parameters(makeKey("player__parameters"), ...), whose key is player_parameters.
FENNOW_SETTING(PlayerProperty<QString>, player__parameters, QString::fromLatin1(kPlayerParameters));
FENNOW_SETTING(PlayerProperty<QString>, player__path, QString());

FENNOW_SETTING(RegistryProperty<QString>, Home, QString());
FENNOW_SETTING(RegistryProperty<QString>, sysid, QStringLiteral("406"));
// The function itself is passed, not its result, so no UUID is created while statics are being
// initialised.
FENNOW_SETTING(RegistryProperty<QString>, clid, &newClientId);
// Set by hand in the registry; the program only reads them.
FENNOW_SETTING(RegistryProperty<int>, DebugLog, 0, true);
FENNOW_SETTING(RegistryProperty<QString>, env, QString(), true);
FENNOW_SETTING(RegistryProperty<QString>, AccountCipherKey, QString::fromLatin1(kAccountCipherKey),
               true);
FENNOW_SETTING(RegistryProperty<QString>, itime, &installDate);
FENNOW_SETTING(RegistryProperty<QString>, ln, QStringLiteral("en"));

FENNOW_SETTING(Property<bool>, LocalSettings_AutoPlay, true);
FENNOW_SETTING(Property<int>, LocalSettings_PlayAfter, 3);
// Made before the download folder, which keeps its earlier folders in it.
FENNOW_SETTING(Property<QVariantMap>, LocalSettings_EarlierVideoFolders, QVariantMap());
// Takes the address of the earlier-folders setting, which must already be constructed, hence its
// definition just above. setValue writes the replaced folder into it.
FENNOW_SETTING(FolderProperty, LocalSettings_VideoFolder, &defaultDownloadFolder,
               &LocalSettings_EarlierVideoFolders);
FENNOW_SETTING(Property<bool>, LocalSettings_UnlimitedLabel, false);
FENNOW_SETTING(Property<int>, LocalSettings_MaximumNumberLoads, 5);
FENNOW_SETTING(Property<int>, LocalSettings_TrafficLimitKbs, 0);
FENNOW_SETTING(Property<bool>, LocalSettings_IsTrafficLimited, false);
FENNOW_SETTING(Property<bool>, LocalSettings_ShowCancelWarning, true);
FENNOW_SETTING(Property<bool>, LocalSettings_ShowWelcomeDialog, true);
FENNOW_SETTING(Property<bool>, LocalSettings_ShowExitWarning, true);
FENNOW_SETTING(Property<QString>, LocalSettings_ZippedCookies, QString());
FENNOW_SETTING(Property<QString>, LocalSettings_Cookies, QString());
FENNOW_SETTING(Property<QString>, LocalSettings_ZippedStats, QString());

// These start as the address templates with their "%1" still in place.
FENNOW_SETTING(MemoryProperty<QString>, LocalSettings_UpdateURL, QString::fromLatin1(kLoginUrl));
FENNOW_SETTING(MemoryProperty<QString>, LocalSettings_FeedbackURL,
               QString::fromLatin1(kFeedbackUrl));
FENNOW_SETTING(MemoryProperty<QString>, LocalSettings_HelpURL, QString::fromLatin1(kHelpUrl));
FENNOW_SETTING(MemoryProperty<QString>, LocalSettings_LowSpeedURL,
               QString::fromLatin1(kLowSpeedUrl));
FENNOW_SETTING(MemoryProperty<QString>, LocalSettings_SiteURL, QString::fromLatin1(kSiteUrl));

FENNOW_SETTING(Property<bool>, RemoteSettings_CollectStats, true);
FENNOW_SETTING(Property<QString>, RemoteSettings_StatisticsURL,
               QString::fromLatin1(kStatisticsUrl));
FENNOW_SETTING(Property<QString>, RemoteSettings_SampleURLs, QString());
FENNOW_SETTING(Property<int>, RemoteSettings_ReconectTime, 840);
FENNOW_SETTING(Property<QString>, RemoteSettings_Hosters, QString::fromLatin1(kHosters));
FENNOW_SETTING(Property<QString>, RemoteSettings_VideoFileExts,
               QString::fromLatin1(kVideoFileExts));
FENNOW_SETTING(Property<QString>, RemoteSettings_ArchiveFileExts,
               QStringLiteral(".rar,.zip,.7z,.gz"));
FENNOW_SETTING(Property<QString>, RemoteSettings_StreamableArchiveFileExts, QStringLiteral(".rar"));
FENNOW_SETTING(Property<QString>, RemoteSettings_KnownSiteAliases,
               QString::fromLatin1(kKnownSiteAliases));
FENNOW_SETTING(Property<bool>, RemoteSettings_xbmc_DASH_addon, true);
FENNOW_SETTING(Property<int>, RemoteSettings_TimeoutForStrategy, 30);
FENNOW_SETTING(Property<QString>, RemoteSettings_HeadersPerHost, QString());

FENNOW_SETTING(Property<QVariantMap>, SiteSettings, QVariantMap());
FENNOW_SETTING(MemoryProperty<QVariantMap>, TempSiteSettings, QVariantMap());
// siteScripts() is called during static initialisation, before main, to build this default.
FENNOW_SETTING(Property<QVariantMap>, SiteStrategies, siteScripts());

// QDate::currentDate() is evaluated once during static initialisation, so the default is the date
// the program started.
FENNOW_SETTING(Property<QDate>, ServerCommunicationsSettings_NextUpdateTime, QDate::currentDate());
FENNOW_SETTING(Property<int>, ServerCommunicationsSettings_UpdatePeriod, 3);

#undef FENNOW_SETTING

namespace {

// A hand-edited limit of 0, below 0 or not a number would stop every
// download for good.
void keepLoadLimitUsable()
{
    // Nothing stored means the default of 5 applies and needs no check. Any stored value whose
    // reading is below 1 is reported and replaced: a stored "0" reads as 0 and is set to 1.
    const QVariant stored = LocalSettings_MaximumNumberLoads.storedValue();
    if (!stored.isValid() || LocalSettings_MaximumNumberLoads.value() >= 1) {
        return;
    }
    // The note names the key and the stored text, for example: settings:
    // LocalSettings/MaximumNumberLoads "0" is read as 1.
    StorageManager::instance()->noteLoadProblem(
        QStringLiteral("settings: %1 \"%2\" is read as 1")
            .arg(LocalSettings_MaximumNumberLoads.key(), stored.toString()));
    LocalSettings_MaximumNumberLoads.setValue(1);
}

// Registered after the settings above, before main, so that the first
// StorageManager::loadAll runs it.
const bool loadLimitCheckRegistered = [] {
    // The lambda runs once during static initialisation; the flag exists only to make that happen.
    StorageManager::instance()->registerPostLoadCallback(&keepLoadLimitUsable);
    return true;
}();

} // namespace

} // namespace settings
