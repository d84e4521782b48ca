/* Deutsche Texte der Dialogvorlagen (Codepage 1252). Every language
   header defines the same macros; see dialogs/dialogs.rc. */

#define LANG_NAME           "Deutsch"
/* The file name given for the German texts; every language header names a different one. */
#define LANG_FILE           "setupgerman.dll"
/* 0x0407 is (1 << 10) | 0x07: German as primary language in the low ten bits, sublanguage 1 above
   them. */
#define LANG_ID             0x0407
/* Code page 1252 holds ä, ö, ü, ß and their capitals, so the texts below need no other code page;
   the file's bytes must be read in it, though. */
#define LANG_CODEPAGE       1252
/* The first four hex digits repeat LANG_ID (0407), the last four are LANG_CODEPAGE in hex (1252 =
   0x04e4). */
#define LANG_VERSION_BLOCK  "040704e4"
/* Pairs with code page 1252, as in the French header. */
#define LANG_CHARSET        0       /* ANSI_CHARSET */

/* 10702 wizard frame */
#define D10702_CAPTION      "Installation"
/* Help, Back and Next take H, Z and W as access keys; the & itself is not shown, and the three
   must stay different. */
#define D10702_HELP         "&Hilfe"
/* The arrows inside the captions point the way each button moves through the pages. */
#define D10702_BACK         "< &Zurück"
#define D10702_NEXT         "&Weiter >"
#define D10702_CANCEL       "Abbrechen"

/* 2001 installer welcome page */
#define D2001_INTRO         "Bitte schließen Sie alle anderen Programme, bevor Sie fortfahren, damit keine Datei ersetzt werden muss, die gerade benutzt wird."
#define D2001_CHOOSE        "Wie möchten Sie installieren?"
#define D2001_NEW           "&Neu installieren"
#define D2001_NEW_INFO      "Installiert das Programm zum ersten Mal."
/* The access key need not start the text: r here and k in the line below fall mid-word, apart from
   the N of &Neu installieren. */
#define D2001_REPAIR        "Installierte Version &reparieren"
#define D2001_REPAIR_INFO   "Diese Version ist bereits installiert. Ihre Dateien werden erneut in den bisherigen Ordner kopiert."
#define D2001_UPDATE        "Ältere Version a&ktualisieren"
#define D2001_UPDATE_INFO   "Eine ältere Version ist installiert. Sie wird durch diese ersetzt; Ihre Einstellungen und Dokumente bleiben erhalten."

/* 2002 installer destination page */
#define D2002_INTRO         "Das Programm wird in den unten genannten Ordner installiert.\n\nUm es in einen anderen Ordner zu installieren, geben Sie dessen Pfad ein oder klicken Sie auf Durchsuchen und wählen Sie ihn aus."
#define D2002_FOLDER        "Zielordner"
/* Three trailing dots mark, by Windows habit, a button that opens a further window; the same holds
   for Drucken, Speichern and Senden below. */
#define D2002_BROWSE        "&Durchsuchen..."
#define D2002_NOTE          "Ein bereits installiertes Programm wird in seinem bisherigen Ordner aktualisiert; dieser kann hier nicht geändert werden."
#define D2002_SCOPE         "Installieren für"
/* m and a are the access keys of the two scope choices, clear of the D of Durchsuchen on the same
   page. */
#define D2002_USER          "Nur für &mich"
#define D2002_MACHINE       "Für &alle Benutzer dieses Computers"

/* 2003 installer licence page */
#define D2003_INTRO         "Bitte lesen Sie den folgenden Lizenzvertrag sorgfältig durch."
#define D2003_ACCEPT        "Ich &akzeptiere die Bedingungen des Lizenzvertrags"
#define D2003_PRINT         "&Drucken..."

/* 2004 installer copy page */
#define D2004_INTRO         "Setup kopiert die Programmdateien in den Zielordner. Dies kann einige Minuten dauern."

/* 2006 installer advertisement page */
#define D2006_TEASER1       "Vielen Dank, dass Sie sich für $PROG entschieden haben!"
/* $PROG is left untouched in every language's text and is not translated; only the sentence around
   it changes. */
#define D2006_TEASER2       "Kennen Sie schon $PROG?"
#define D2006_WEB           "Mehr auf unserer Website:"

/* 2009 installer finish page */
#define D2009_CLOSE         "Klicken Sie auf Fertig stellen, um die Installation zu beenden."

/* 2005 installer shortcut page */
#define D2005_INTRO         "Setup kann Verknüpfungen zum Programm im Startmenü und auf dem Desktop anlegen."
#define D2005_GROUP         "Programmgruppe im Startmenü:"
/* Page 2005 uses B, a, K and D as access keys, one per control. */
#define D2005_USER          "Nur für den aktuellen &Benutzer"
#define D2005_ALLUSERS      "Für &alle Benutzer dieses Computers"
#define D2005_NONE          "&Keine Programmgruppe"
#define D2005_DESKTOP       "Symbol auf dem &Desktop anlegen"
#define D2005_NOTE          "Die Verknüpfungen werden bei der Deinstallation des Programms wieder entfernt."

/* 2090 mail send dialog */
#define D2090_CAPTION     "eMail senden"
#define D2090_TO          "&An:"
#define D2090_FROM        "&Von:"
#define D2090_SUBJECT     "&Betreff:"
#define D2090_TEXT        "&Text der eMail:"
#define D2090_SEND        "&Senden"
#define D2090_CANCEL      "Abbruch"

/* 2041 bis 2051 Seiten des Bestellformulars */
#define D2041_NOTE          "Zu Ihren Daten:"
/* Weiter names the wizard's Next button, whose caption is D10702_NEXT; the two change together. */
#define D2041_NEXT          "Klicken Sie auf Weiter, um zu beginnen."
#define D2042_INTRO         "Wählen Sie den Händler, der Ihre Bestellung bearbeiten soll. Preise, Zahlung und Lieferung hängen vom Händler ab."
#define D2042_NOTE          "Ihre Wahl bleibt für die nächste Bestellung erhalten."
#define D2043_INTRO         "Ihre Bestellung geht an:"
#define D2043_WEB           "&Website des Händlers..."
#define D2044_PRODUCT       "Produkt"
#define D2044_PRICE         "Einzelpreis"
#define D2044_QUANTITY      "Anzahl"
#define D2045_INTRO         "Ihre Bestellung ergibt:"
#define D2045_SUBTOTAL      "Produkte"
#define D2045_SHIPPING      "Versand und Verpackung"
#define D2045_TOTAL         "Gesamt"
#define D2045_REFERENCE     "&Bezug (zum Beispiel die Lizenznummer eines früheren Kaufs oder Ihre Kundennummer):"
#define D2046_NAME          "&Name:"
#define D2046_ADDRESS       "&Anschrift:"
/* PLZ is the usual German short form of Postleitzahl: postal code and town share one field. */
#define D2046_CITY          "&PLZ, Ort:"
#define D2046_COUNTRY       "&Land:"
#define D2046_PHONE         "&Telefon:"
#define D2046_FAX           "&Fax:"
#define D2046_EMAIL         "&E-Mail:"
#define D2047_METHOD        "Zahlungsweise:"
#define D2047_VISA          "VISA-Karte"
#define D2047_MASTER        "MasterCard"
#define D2047_TRANSFER      "Überweisung (Vorkasse)"
#define D2047_CASH          "Nachnahme"
#define D2047_DEBIT         "Bankeinzug"
#define D2047_CHEQUE        "Scheck"
#define D2047_CARD          "&Kartennummer:"
/* MM/JJ: Monat and Jahr, two digits each, as on the card. */
#define D2047_EXPIRY        "&Gültig bis (MM/JJ):"
#define D2047_ACCOUNT       "&Kontonummer:"
/* Bankleitzahl, the bank's sorting code, and the bank's name go in one field. */
#define D2047_BANK          "&Bankleitzahl und Bank:"
#define D2047_DISTRIBUTORBANK "Bei Überweisung das Konto des Händlers:"
#define D2050_INTRO         "Ihre Bestellung ist fertig. Wählen Sie, wie sie zum Händler gelangen soll; Sie können mehrere Wege nutzen."
#define D2050_MAIL          "Per &E-Mail senden"
#define D2050_MAIL_INFO     "Sendet die Bestellung verschlüsselt an das Bestellpostfach des Händlers."
#define D2050_SAVE          "&Speichern..."
#define D2050_SAVE_INFO     "Speichert die Bestellung als Textdatei, etwa um sie später zu senden."
#define D2050_PRINT         "&Drucken..."
#define D2050_PRINT_INFO    "Druckt die Bestellung, um sie per Post oder Fax zu senden."
/* The same $PROG as on the advertisement page. */
#define D2050_EXPIRED       "Bitte beachten Sie: Die Preise dieses Bestellformulars für $PROG sind veraltet. Der Händler berechnet die aktuellen Preise."
#define D2051_TEXT          "Vielen Dank für Ihre Bestellung."
#define D2051_CLOSE         "Klicken Sie auf Fertig stellen, um das Bestellformular zu schließen."

/* 2013 uninstaller comment page */
#define D2013_INTRO         "Wenn Sie möchten, sagen Sie uns, warum Sie das Programm entfernen. Ihr Kommentar wird nur gesendet, wenn Sie auf Senden klicken."
#define D2013_SEND          "&Senden..."
#define D2013_NOTE          "Sie sehen die eMail vor dem Senden und können sie noch ändern oder verwerfen."

/* 2014 uninstaller choice page */
#define D2014_CHOOSE        "Was möchten Sie entfernen?"
#define D2014_FILES         "&Nur die installierten Dateien"
#define D2014_FILES_INFO    "Entfernt die Programmdateien, Verknüpfungen und Registrierungseinträge. Ihre Dokumente und Einstellungen bleiben erhalten."
#define D2014_EVERYTHING    "&Alles"
#define D2014_EVERYTHING_INFO "Löscht außerdem den ganzen Installationsordner mit allem, was darin ist, Ihren Datenordner und die Einstellungen des Programms."

/* 2015 uninstaller removal page */
#define D2015_INTRO         "Die Dateien des Programms, seine Verknüpfungen und seine Einträge in der Registrierung werden von Ihrem Computer entfernt."
/* Fertig stellen names the button that ends the wizard, as in the two other closing sentences of
   this header. */
#define D2015_DONE          "Wenn alles entfernt ist, klicken Sie auf Fertig stellen, um die Deinstallation zu schließen."
