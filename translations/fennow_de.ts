<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>AboutDialog</name>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Copyright (C) 2013 %1. All rights reserved.</source>
        <translation>Copyright (C) 2013 %1. Alle Rechte vorbehalten.</translation>
    </message>
    <message>
        <source>About %1</source>
        <comment>About dialog header</comment>
        <translation>Über %1</translation>
    </message>
</context>
<context>
    <name>AddLinks</name>
    <message>
        <source>Add links</source>
        <translation>Links hinzufügen</translation>
    </message>
    <message>
        <source>Paste links</source>
        <translation>Links einfügen</translation>
    </message>
    <message>
        <source>To allow %1 to play the video while it&apos;s downloading, make sure the files are in the correct order</source>
        <translation>Damit %1 das Video schon während des Herunterladens abspielen kann, achten Sie auf die richtige Reihenfolge der Dateien</translation>
    </message>
    <message>
        <source>&lt;span style=&quot;color:#2C637D;&quot;&gt;No valid links were found in clipboard.&lt;/span&gt;&lt;br/&gt;Copy links and click &apos;Paste&apos; again.</source>
        <comment>No links in clipboard error message text</comment>
        <translation>&lt;span style=&quot;color:#2C637D;&quot;&gt;In der Zwischenablage wurden keine gültigen Links gefunden.&lt;/span&gt;&lt;br/&gt;Kopieren Sie Links und klicken Sie erneut auf „Einfügen“.</translation>
    </message>
    <message>
        <source>Move Up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Move Down</source>
        <translation>Nach unten</translation>
    </message>
</context>
<context>
    <name>CategoriesWidget</name>
    <message>
        <source>Plugin error</source>
        <comment>Plugin error text</comment>
        <translation>Fehler im Add-on</translation>
    </message>
    <message>
        <source>Home</source>
        <comment>Home label</comment>
        <translation>Start</translation>
    </message>
</context>
<context>
    <name>ChannelModel</name>
    <message>
        <source>Added to your downloads</source>
        <comment>Added to downloads message text</comment>
        <translation>Zu Ihren Downloads hinzugefügt</translation>
    </message>
</context>
<context>
    <name>CredsDialog</name>
    <message>
        <source>Add account</source>
        <translation>Konto hinzufügen</translation>
    </message>
    <message>
        <source>Add a new account %1</source>
        <comment>Creds dialog header</comment>
        <translation>Neues Konto hinzufügen %1</translation>
    </message>
    <message>
        <source>Edit account</source>
        <comment>Edit account dialog header</comment>
        <translation>Konto bearbeiten</translation>
    </message>
    <message>
        <source>Please update your %1 account details:</source>
        <comment>Edit account dialog text</comment>
        <translation>Bitte aktualisieren Sie Ihre Kontodaten für %1:</translation>
    </message>
    <message>
        <source>Website you are a member of:</source>
        <comment>Add account dialog text</comment>
        <translation>Website, bei der Sie Mitglied sind:</translation>
    </message>
    <message>
        <source>Purchase account</source>
        <comment>Purchase account dialog header</comment>
        <translation>Konto kaufen</translation>
    </message>
    <message>
        <source>  Which website are you interested in?</source>
        <comment>Purchase account dialog text</comment>
        <translation>  Für welche Website interessieren Sie sich?</translation>
    </message>
</context>
<context>
    <name>ExtractThread</name>
    <message>
        <source>Unknown RAR header error (%1)</source>
        <comment>RAR header error message text</comment>
        <translation>Unbekannter Fehler im RAR-Kopf (%1)</translation>
    </message>
</context>
<context>
    <name>HeaderWidget</name>
    <message>
        <source>Header</source>
        <translation>Überschrift</translation>
    </message>
</context>
<context>
    <name>InstallProgressDialog</name>
    <message>
        <source> % Complete</source>
        <comment>Completeness label</comment>
        <translation> % abgeschlossen</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Cancel Download</source>
        <comment>Cancel Download dialog header</comment>
        <translation>Download abbrechen</translation>
    </message>
    <message>
        <source>&lt;span style=&quot;color:#2C637D;&quot;&gt;Are you sure you wish to cancel this download?&lt;/span&gt;&lt;br/&gt;Canceling will stop the download and remove the&lt;br style=&quot;font-size:20px&quot;/&gt;item from the list.</source>
        <translation>&lt;span style=&quot;color:#2C637D;&quot;&gt;Möchten Sie diesen Download wirklich abbrechen?&lt;/span&gt;&lt;br/&gt;Das Abbrechen beendet den Download und entfernt den&lt;br style=&quot;font-size:20px&quot;/&gt;Eintrag aus der Liste.</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>&lt;span style=&quot;color:#2C637D;margin-bottom:14px;&quot;&gt;Are you sure you wish to exit %1?&lt;/span&gt;&lt;br/&gt;Video playback and download will be stopped when &lt;br style=&quot;font-size:20px&quot;/&gt;closing this window.</source>
        <translation>&lt;span style=&quot;color:#2C637D;margin-bottom:14px;&quot;&gt;Möchten Sie %1 wirklich beenden?&lt;/span&gt;&lt;br/&gt;Videowiedergabe und Downloads werden beim Schließen &lt;br style=&quot;font-size:20px&quot;/&gt;dieses Fensters angehalten.</translation>
    </message>
    <message>
        <source>Play videos automatically</source>
        <translation>Videos automatisch abspielen</translation>
    </message>
    <message>
        <source>Play videos automatically (Auto play is not available when downloading multiple files)</source>
        <translation>Videos automatisch abspielen (beim Herunterladen mehrerer Dateien nicht verfügbar)</translation>
    </message>
    <message>
        <source>Critical error</source>
        <comment>Critical error message header</comment>
        <translation>Schwerer Fehler</translation>
    </message>
    <message>
        <source>Configure accounts</source>
        <comment>Configure accounts label</comment>
        <translation>Konten einrichten</translation>
    </message>
    <message>
        <source>Premium user?</source>
        <comment>Download Manager label</comment>
        <translation>Premium-Nutzer?</translation>
    </message>
    <message>
        <source>Internet connection error</source>
        <comment>Internet connection error text</comment>
        <translation>Fehler der Internetverbindung</translation>
    </message>
    <message>
        <source>No Internet Connection
You must be online in order to download and play XBMC plugins</source>
        <comment>No Internet message text</comment>
        <translation>Keine Internetverbindung
Sie müssen online sein, um XBMC-Add-ons herunterzuladen und abzuspielen</translation>
    </message>
    <message>
        <source>Pause</source>
        <comment>Pause label</comment>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Resume</source>
        <comment>Resume label</comment>
        <translation>Fortsetzen</translation>
    </message>
    <message>
        <source>%1 Player</source>
        <comment>Player label</comment>
        <translation>%1-Player</translation>
    </message>
    <message>
        <source>&amp;Show</source>
        <comment>Show label</comment>
        <translation>&amp;Anzeigen</translation>
    </message>
    <message>
        <source>VLC Executable (%1)</source>
        <comment>VLC executable label</comment>
        <translation>VLC-Programm (%1)</translation>
    </message>
    <message>
        <source>Please specify VLC path</source>
        <comment>VLC path label</comment>
        <translation>Bitte geben Sie den Pfad zu VLC an</translation>
    </message>
    <message>
        <source>Paste links here to start downloading them (Ctrl+V)</source>
        <translation>Links hier einfügen, um sie herunterzuladen (Strg+V)</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>%1 Download Manager</source>
        <translation>Download-Manager von %1</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>Info zu %1</translation>
    </message>
    <message>
        <source>%1 help...</source>
        <translation>Hilfe zu %1...</translation>
    </message>
    <message>
        <source>Show Add-ons</source>
        <comment>Add-ons button show tooltip</comment>
        <translation>Add-ons anzeigen</translation>
    </message>
    <message>
        <source>Close Add-ons</source>
        <comment>Add-ons button hide tooltip</comment>
        <translation>Add-ons schließen</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Abspielen</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Geschwindigkeit</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Quelle</translation>
    </message>
    <message>
        <source>Waiting...</source>
        <translation>Wartet...</translation>
    </message>
    <message>
        <source>Waiting (%1 sec.)</source>
        <translation>Wartet (%1 Sek.)</translation>
    </message>
    <message>
        <source>Queued</source>
        <translation>In der Warteschlange</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Wird heruntergeladen</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Verbindung wird aufgebaut...</translation>
    </message>
    <message>
        <source>Complete</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>%1% ready to play</source>
        <translation>Zu %1% abspielbereit</translation>
    </message>
    <message>
        <source>Play video</source>
        <translation>Video abspielen</translation>
    </message>
    <message>
        <source>%1 cannot play this file. Click here to open the downloads folder to access this file.</source>
        <translation>%1 kann diese Datei nicht abspielen. Klicken Sie hier, um den Download-Ordner mit der Datei zu öffnen.</translation>
    </message>
    <message>
        <source>Error detected, download will restart in %1 sec.</source>
        <translation>Fehler erkannt, der Download startet in %1 Sek. neu.</translation>
    </message>
    <message>
        <source>Download error...</source>
        <translation>Download-Fehler...</translation>
    </message>
    <message>
        <source>click here to resolve this issue</source>
        <comment>Click here label</comment>
        <translation>klicken Sie hier, um das Problem zu beheben</translation>
    </message>
    <message>
        <source>Establishing Connection...</source>
        <comment>Connecting text</comment>
        <translation>Verbindung wird hergestellt...</translation>
    </message>
    <message>
        <source>Done</source>
        <comment>Done label</comment>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Pause is not supported</source>
        <comment>Pause disabled tooltip</comment>
        <translation>Anhalten wird nicht unterstützt</translation>
    </message>
    <message>
        <source>Pause download</source>
        <comment>Pause enabled tooltip</comment>
        <translation>Download anhalten</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <comment>Quit label</comment>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <comment>Reconnection label</comment>
        <translation>Neue Verbindung wird aufgebaut...</translation>
    </message>
    <message>
        <source>Too Slow?</source>
        <comment>Free user tip</comment>
        <translation>Zu langsam?</translation>
    </message>
    <message>
        <source>Regular</source>
        <comment>Regular label</comment>
        <translation>Standard</translation>
    </message>
    <message>
        <source>%1 Downloader - information</source>
        <comment>UNRAR dialog header</comment>
        <translation>%1 Downloader - Information</translation>
    </message>
    <message>
        <source>Waiting time is over</source>
        <comment>Waiting end label</comment>
        <translation>Die Wartezeit ist vorbei</translation>
    </message>
    <message>
        <source>Waiting (%1 left)</source>
        <comment>Waiting label</comment>
        <translation>Wartet (noch %1)</translation>
    </message>
</context>
<context>
    <name>PluginsGui</name>
    <message>
        <source>Installation has been completed</source>
        <comment>Installation dialog completeness text</comment>
        <translation>Die Installation ist abgeschlossen</translation>
    </message>
    <message>
        <source>Installing</source>
        <comment>Installation dialog header</comment>
        <translation>Installation</translation>
    </message>
    <message>
        <source>Plugin&apos;s already installed</source>
        <comment>Installation not needed text</comment>
        <translation>Das Add-on ist bereits installiert</translation>
    </message>
</context>
<context>
    <name>PluginsManager</name>
    <message>
        <source>Can&apos;t create addon&apos;s folder</source>
        <comment>Addon installation error text</comment>
        <translation>Der Ordner des Add-ons kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>&apos;%1&apos; addon is not supported - please try to install a different addon.</source>
        <comment>Addon not supported error text</comment>
        <translation>Das Add-on „%1“ wird nicht unterstützt – bitte installieren Sie ein anderes Add-on.</translation>
    </message>
    <message>
        <source>Addon not found</source>
        <translation>Add-on nicht gefunden</translation>
    </message>
    <message>
        <source>Select one or more addons</source>
        <comment>Add addons dialog header</comment>
        <translation>Ein oder mehrere Add-ons auswählen</translation>
    </message>
    <message>
        <source>Error</source>
        <comment>Error label</comment>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Warning</source>
        <comment>Warning label</comment>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Zip files (*.zip)</source>
        <comment>ZIP files label</comment>
        <translation>ZIP-Dateien (*.zip)</translation>
    </message>
    <message>
        <source>Oops! There&apos;s been a problem with loading this XBMC add-on. Please try again later or load a different add-on.</source>
        <translation>Hoppla! Beim Laden dieses XBMC-Add-ons ist ein Problem aufgetreten. Bitte versuchen Sie es später erneut oder laden Sie ein anderes Add-on.</translation>
    </message>
</context>
<context>
    <name>PluginsManagerGui</name>
    <message>
        <source>Add-ons</source>
        <translation>Add-ons</translation>
    </message>
</context>
<context>
    <name>PluginsMenu</name>
    <message>
        <source>Install an addon...</source>
        <comment>Install plugin label</comment>
        <translation>Add-on installieren...</translation>
    </message>
    <message>
        <source>Manage addons</source>
        <comment>Manage plugins label</comment>
        <translation>Add-ons verwalten</translation>
    </message>
    <message>
        <source>No addons installed</source>
        <comment>Plugins not installed message text</comment>
        <translation>Keine Add-ons installiert</translation>
    </message>
</context>
<context>
    <name>PluginsNode</name>
    <message>
        <source>Unknown</source>
        <comment>Unknown label</comment>
        <translation>Unbekannte Version</translation>
    </message>
</context>
<context>
    <name>PluginsWidget</name>
    <message>
        <source>Plugins</source>
        <comment>Plugins label</comment>
        <translation>Add-ons</translation>
    </message>
    <message>
        <source>Filter...</source>
        <comment>Filter placeholder text</comment>
        <translation>Filtern...</translation>
    </message>
</context>
<context>
    <name>Preferences</name>
    <message>
        <source>Download to:</source>
        <comment>Download to dialog header</comment>
        <translation>Herunterladen nach:</translation>
    </message>
    <message>
        <source>Preferences</source>
        <comment>Preferences label</comment>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Remove account</source>
        <comment>Remove account dialog header</comment>
        <translation>Konto entfernen</translation>
    </message>
    <message>
        <source>Are you sure you want to delete %1 account?</source>
        <comment>Remove account dialog text</comment>
        <translation>Möchten Sie das Konto bei %1 wirklich löschen?</translation>
    </message>
    <message>
        <source>Reset all warning dialogs</source>
        <comment>Reset warnings dialog header</comment>
        <translation>Alle Warnungen zurücksetzen</translation>
    </message>
    <message>
        <source>All warning dialogs you&apos;ve once hidden will now appear again.
After returning them you will still be able to hide them back.
Are you sure you wish to continue?</source>
        <comment>Reset warnings dialog text</comment>
        <translation>Alle Warnungen, die Sie ausgeblendet haben, erscheinen wieder.
Sie können sie danach erneut ausblenden.
Möchten Sie fortfahren?</translation>
    </message>
    <message>
        <source>English (English)</source>
        <comment>Language name in preferences</comment>
        <translation>Deutsch (Deutsch)</translation>
    </message>
</context>
<context>
    <name>RootPlugin</name>
    <message>
        <source>Select Add On</source>
        <comment>Root name text</comment>
        <translation>Add-on auswählen</translation>
    </message>
</context>
<context>
    <name>WelcomeDialog</name>
    <message>
        <source>First time to %1 Download Manager?</source>
        <translation>Zum ersten Mal im Download-Manager von %1?</translation>
    </message>
    <message>
        <source>Welcome to %1</source>
        <translation>Willkommen bei %1</translation>
    </message>
</context>
<context>
    <name>advisoryUpdateDialog</name>
    <message>
        <source>A new version of %1 is available.&lt;br/&gt;Do you want to upgrade to the latest version now?</source>
        <translation>Eine neue Version von %1 ist verfügbar.&lt;br/&gt;Möchten Sie jetzt auf die neueste Version aktualisieren?</translation>
    </message>
</context>
<context>
    <name>progressDialog</name>
    <message>
        <source>Please hold while the latest version of %1 is being downloaded.</source>
        <translation>Bitte warten Sie, während die neueste Version von %1 heruntergeladen wird.</translation>
    </message>
    <message>
        <source>We&apos;d like to take this opportunity to thank you for using %1.</source>
        <translation>Wir möchten Ihnen bei dieser Gelegenheit dafür danken, dass Sie %1 verwenden.</translation>
    </message>
</context>
</TS>
