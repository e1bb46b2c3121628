<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<!-- One sound entry and one of each fault the check of a shipped
     translation must find. -->
<context>
    <name>Sample</name>
    <message>
        <source>&amp;Show %1 of %2 &amp;&amp; more&amp;nbsp;</source>
        <translation>%2: %1 &amp;&amp; mehr &amp;anzeigen&amp;nbsp;</translation>
    </message>
    <message>
        <source>Unfinished</source>
        <translation type="unfinished">Unfertig</translation>
    </message>
    <message>
        <source>Empty</source>
        <translation></translation>
    </message>
    <message>
        <source>Gone</source>
        <translation type="vanished">Weg</translation>
    </message>
    <message>
        <source>Waiting (%1 sec.)</source>
        <comment>dropped placeholder</comment>
        <translation>Wartet</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %2</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>Beenden</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s)</source>
        <translation>
            <numerusform>%n Datei</numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n link(s)</source>
        <translation>
            <numerusform>ein Link</numerusform>
            <numerusform>%n Links</numerusform>
        </translation>
    </message>
</context>
</TS>
