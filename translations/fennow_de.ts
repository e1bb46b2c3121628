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
    <message>
        <source>Add Links</source>
        <translation>Links hinzufügen</translation>
    </message>
    <message>
        <source>Select the links you want to download</source>
        <translation>Wählen Sie die Links aus, die Sie herunterladen möchten</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Alle auswählen</translation>
    </message>
    <message>
        <source>Select None</source>
        <translation>Keine auswählen</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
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
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
    <message>
        <source>Home</source>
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
        <translation>Neues Konto bei %1 hinzufügen</translation>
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
    <message>
        <source>Do you have a premium account on %1?</source>
        <translation>Haben Sie ein Premium-Konto bei %1?</translation>
    </message>
    <message>
        <source>No, I download as a Free User.</source>
        <translation>Nein, ich lade als kostenloser Nutzer herunter.</translation>
    </message>
    <message>
        <source>Yes, I have an account:</source>
        <translation>Ja, ich habe ein Konto:</translation>
    </message>
    <message>
        <source>Username:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Remember settings</source>
        <translation>Angaben merken</translation>
    </message>
</context>
<context>
    <name>Dialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>&lt;span style=&quot;color:#2C637D;font-size:13px;&quot;&gt;Are you sure you wish to cancel downloading?&lt;/span&gt;&lt;br/&gt;Canceling will stop the download and remove the&lt;br style=&quot;font-size:20px&quot;/&gt;item from the list.</source>
        <translation>&lt;span style=&quot;color:#2C637D;font-size:13px;&quot;&gt;Möchten Sie den Download wirklich abbrechen?&lt;/span&gt;&lt;br/&gt;Das Abbrechen beendet den Download und entfernt den&lt;br style=&quot;font-size:20px&quot;/&gt;Eintrag aus der Liste.</translation>
    </message>
    <message>
        <source>Don&apos;t show this again</source>
        <translation>Nicht mehr anzeigen</translation>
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
    <message>
        <source>Form</source>
        <translation>Formular</translation>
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
    <name>LoginDialog</name>
    <message>
        <source>Authentication required</source>
        <translation>Anmeldung erforderlich</translation>
    </message>
    <message>
        <source>This network resource requires authentication.
Please, enter login and password.</source>
        <translation>Der Zugriff erfordert eine Anmeldung.
Bitte geben Sie Benutzername und
Passwort ein.</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Proxy: %1</source>
        <translation>Proxy: %1</translation>
    </message>
    <message>
        <source>Site: %1</source>
        <translation>Website: %1</translation>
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
        <translation>Fehler bei der Internetverbindung</translation>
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
        <translation>Über %1</translation>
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
        <translation>Verbindungsaufbau...</translation>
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
        <translation>Erneuter Verbindungsaufbau...</translation>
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
        <translation>%1 Downloader – Information</translation>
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
    <message>
        <source>Fennow Download Manager</source>
        <translation>Download-Manager von Fennow</translation>
    </message>
    <message>
        <source>Paste your links here</source>
        <translation>Fügen Sie hier Ihre Links ein</translation>
    </message>
    <message>
        <source>Paste Links</source>
        <translation>Links einfügen</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Clear all links and start over</source>
        <translation>Alle Links entfernen und neu beginnen</translation>
    </message>
    <message>
        <source>Cleanup</source>
        <translation>Aufräumen</translation>
    </message>
    <message>
        <source>Open downloaded files&apos; folder</source>
        <translation>Ordner der heruntergeladenen Dateien öffnen</translation>
    </message>
    <message>
        <source>My Downloads</source>
        <translation>Downloads</translation>
    </message>
    <message>
        <source>Open preferences page</source>
        <translation>Einstellungen öffnen</translation>
    </message>
    <message>
        <source>Add-ons</source>
        <translation>Add-ons</translation>
    </message>
    <message>
        <source>Paste links here ...</source>
        <translation>Links hier einfügen ...</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Extras</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Alt+F4</source>
        <translation>Alt+F4</translation>
    </message>
    <message>
        <source>Alt+X</source>
        <translation>Alt+X</translation>
    </message>
    <message>
        <source>Paste links</source>
        <translation>Links einfügen</translation>
    </message>
    <message>
        <source>Ctrl+V</source>
        <translation>Ctrl+V</translation>
    </message>
    <message>
        <source>Pause/Resume selected</source>
        <translation>Auswahl anhalten/fortsetzen</translation>
    </message>
    <message>
        <source>Cancel selected</source>
        <translation>Auswahl abbrechen</translation>
    </message>
    <message>
        <source>Configure Premium Accounts…</source>
        <translation>Premium-Konten einrichten…</translation>
    </message>
    <message>
        <source>Preferences…</source>
        <translation>Einstellungen…</translation>
    </message>
    <message>
        <source>Fennow help…</source>
        <translation>Hilfe zu Fennow…</translation>
    </message>
    <message>
        <source>F1</source>
        <translation>F1</translation>
    </message>
    <message>
        <source>Send feedback…</source>
        <translation>Feedback senden…</translation>
    </message>
    <message>
        <source>About Fennow</source>
        <translation>Über Fennow</translation>
    </message>
</context>
<context>
    <name>PasswordDialog</name>
    <message>
        <source>Password protected file</source>
        <translation>Passwortgeschützte Datei</translation>
    </message>
    <message>
        <source>Compressed files are protected with a password.
Please enter password</source>
        <translation>Die Archive sind passwortgeschützt.
Bitte geben Sie das Passwort ein</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
</context>
<context>
    <name>Plugins</name>
    <message>
        <source>These add-on folders could not be removed completely:&lt;br/&gt;%1</source>
        <translation>Diese Add-on-Ordner konnten nicht vollständig entfernt werden:&lt;br/&gt;%1</translation>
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
    <message>
        <source>Manage</source>
        <translation>Verwalten</translation>
    </message>
    <message>
        <source>Coming soon!</source>
        <translation>Demnächst verfügbar!</translation>
    </message>
    <message>
        <source>Install add-on...</source>
        <translation>Add-on installieren...</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>&lt;a href=&quot;#&quot;&gt;Search for compatible addons online&lt;/a&gt;</source>
        <translation>&lt;a href=&quot;#&quot;&gt;Online nach passenden Add-ons suchen&lt;/a&gt;</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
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
    <message>
        <source>Close Add-ons</source>
        <translation>Add-ons schließen</translation>
    </message>
    <message>
        <source>Filter...</source>
        <translation>Filtern...</translation>
    </message>
    <message>
        <source>Get more download with free
XBMC addons!

Coming soon!</source>
        <translation>Mehr Downloads mit kostenlosen
XBMC-Add-ons!

Demnächst verfügbar!</translation>
    </message>
    <message>
        <source>Get new addons now
Install a addons...</source>
        <translation>Jetzt neue Add-ons holen
Add-on installieren...</translation>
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
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Play videos automatically when </source>
        <translation>Videos automatisch abspielen, wenn </translation>
    </message>
    <message>
        <source>%</source>
        <translation>%</translation>
    </message>
    <message>
        <source> has been downloaded</source>
        <translation> heruntergeladen sind</translation>
    </message>
    <message>
        <source>Simultaneous downloads:</source>
        <translation>Gleichzeitige Downloads:</translation>
    </message>
    <message>
        <source>Maximum number:</source>
        <translation>Höchstens:</translation>
    </message>
    <message>
        <source>Traffic limit </source>
        <translation>Datenrate begrenzen auf </translation>
    </message>
    <message>
        <source>kbytes/sec</source>
        <translation>KB/s</translation>
    </message>
    <message>
        <source>Unlimited</source>
        <translation>Unbegrenzt</translation>
    </message>
    <message>
        <source>Download folder:</source>
        <translation>Download-Ordner:</translation>
    </message>
    <message>
        <source>Browse..</source>
        <translation>Durchsuchen...</translation>
    </message>
    <message>
        <source>Set program language to</source>
        <translation>Sprache des Programms</translation>
    </message>
    <message>
        <source>Reset all warning dialogs</source>
        <translation>Alle Warnungen zurücksetzen</translation>
    </message>
    <message>
        <source>Premium Accounts</source>
        <translation>Premium-Konten</translation>
    </message>
    <message>
        <source>Add new host account </source>
        <translation>Neues Hoster-Konto hinzufügen</translation>
    </message>
    <message>
        <source>Add Account</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Edit host account</source>
        <translation>Hoster-Konto bearbeiten</translation>
    </message>
    <message>
        <source>Edit Account</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Remove host account</source>
        <translation>Hoster-Konto entfernen</translation>
    </message>
    <message>
        <source>Remove Account</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Purchase an account</source>
        <translation>Konto kaufen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Anwenden</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Please choose a folder for your downloads.</source>
        <translation>Bitte wählen Sie einen Ordner für Ihre Downloads.</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be created. Please choose another one.</source>
        <translation>Der Ordner „%1“ kann nicht angelegt werden. Bitte wählen Sie einen anderen.</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be used, as there is no write access for %2. Please choose another one.</source>
        <translation>Der Ordner „%1“ kann nicht verwendet werden, da %2 dort keine Schreibrechte hat. Bitte wählen Sie einen anderen.</translation>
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
    <name>WelcomeWidget</name>
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
    <message>
        <source>Paste download links</source>
        <translation>Download-Links einfügen</translation>
    </message>
    <message>
        <source>Free channels</source>
        <translation>Kostenlose Kanäle</translation>
    </message>
    <message>
        <source>Welcome to</source>
        <translation>Willkommen bei</translation>
    </message>
    <message>
        <source>Check out our new Add-Ons support!
It&apos;s like a streamer/VOD for watching
Free Content Channels.</source>
        <translation>Entdecken Sie unsere neuen Add-ons!
Wie ein Streaming-Dienst für
kostenlose Kanäle.</translation>
    </message>
    <message>
        <source>Don&apos;t show this again</source>
        <translation>Nicht mehr anzeigen</translation>
    </message>
    <message>
        <source>Show demo video</source>
        <translation>Demo-Video ansehen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>advisoryUpdateDialog</name>
    <message>
        <source>A new version of %1 is available.&lt;br/&gt;Do you want to upgrade to the latest version now?</source>
        <translation>Eine neue Version von %1 ist verfügbar.&lt;br/&gt;Möchten Sie jetzt auf die neueste Version aktualisieren?</translation>
    </message>
    <message>
        <source>Update Available.</source>
        <translation>Update verfügbar.</translation>
    </message>
    <message>
        <source>Don’t remind me for a week</source>
        <translation>Eine Woche lang nicht erinnern</translation>
    </message>
</context>
<context>
    <name>progressDialog</name>
    <message>
        <source>Please hold while the latest version of %1 is being downloaded.</source>
        <translation>Die neueste Version von %1 wird heruntergeladen. Bitte warten Sie.</translation>
    </message>
    <message>
        <source>We&apos;d like to take this opportunity to thank you for using %1.</source>
        <translation>Vielen Dank, dass Sie %1 verwenden.</translation>
    </message>
</context>
</TS>
