/* Textes français des modèles de dialogue (code page 1252). Every language
   header defines the same macros; see dialogs/dialogs.rc. */

#define LANG_NAME           "Français"
/* Each language header gives a file name of its own here, so setupfrench.dll, setupgerman.dll and
   setuphungarian.dll never collide. */
#define LANG_FILE           "setupfrench.dll"
/* A Windows language identifier keeps the primary language in the low ten bits and the sublanguage
   above them: 0x040C is (1 << 10) | 0x0C, French with sublanguage 1. */
#define LANG_ID             0x040C
/* The accented letters below (é, è, à, ç, ô) and the ° sign come out right only when this file's
   bytes are read as code page 1252, the Western European one. */
#define LANG_CODEPAGE       1252
/* LANG_ID and LANG_CODEPAGE side by side as eight hex digits: 040c, then 1252 = 0x04e4. Changing
   either value above means changing this string to match. */
#define LANG_VERSION_BLOCK  "040c04e4"
/* Goes with the code page: 0 for 1252 here and in the German header, 238 for 1250 in the Hungarian
   one, so the two are changed together. */
#define LANG_CHARSET        0       /* ANSI_CHARSET */

/* 10702 wizard frame */
#define D10702_CAPTION      "Installation"
/* An & makes the letter after it the access key, pressed with Alt, and is not itself shown. The
   frame's keys A, P and S must stay different from one another; Annuler carries none. */
#define D10702_HELP         "&Aide"
/* The < and > belong to the text and show the direction the Back and Next buttons take through the
   pages. */
#define D10702_BACK         "< &Précédent"
#define D10702_NEXT         "&Suivant >"
#define D10702_CANCEL       "Annuler"

/* 2001 installer welcome page */
#define D2001_INTRO         "Veuillez fermer tous les autres programmes avant de continuer, afin qu'aucun fichier en cours d'utilisation ne doive être remplacé."
#define D2001_CHOOSE        "Comment voulez-vous installer le programme ?"
/* The three choices take N, R and M as access keys, each different on the one page. */
#define D2001_NEW           "&Nouvelle installation"
#define D2001_NEW_INFO      "Installe le programme pour la première fois."
#define D2001_REPAIR        "&Réparer la version installée"
#define D2001_REPAIR_INFO   "Cette version est déjà installée. Ses fichiers sont copiés à nouveau dans le dossier actuel."
#define D2001_UPDATE        "&Mettre à jour l'ancienne version"
#define D2001_UPDATE_INFO   "Une version plus ancienne est installée. Elle est remplacée par celle-ci ; vos paramètres et vos documents sont conservés."

/* 2002 installer destination page */
#define D2002_INTRO         "Le programme sera installé dans le dossier ci-dessous.\n\nPour l'installer dans un autre dossier, tapez son chemin ou cliquez sur Parcourir et choisissez-le."
#define D2002_FOLDER        "Dossier de destination"
/* An access key may sit inside a word: Pa&rcourir takes r, clear of the M and T of the two scope
   choices below. The trailing dots follow the Windows habit of marking a button that opens another
   window before anything is done. */
#define D2002_BROWSE        "Pa&rcourir..."
#define D2002_NOTE          "Un programme déjà installé est mis à jour dans son dossier actuel, qui ne peut pas être modifié ici."
#define D2002_SCOPE         "Installer pour"
#define D2002_USER          "&Moi seulement"
#define D2002_MACHINE       "&Tous les utilisateurs de cet ordinateur"

/* 2003 installer licence page */
#define D2003_INTRO         "Veuillez lire attentivement le contrat de licence suivant."
/* The access key falls after the apostrophe, on the a of accepte. */
#define D2003_ACCEPT        "J'&accepte les termes du contrat de licence"
#define D2003_PRINT         "&Imprimer..."

/* 2004 installer copy page */
#define D2004_INTRO         "L'installation copie les fichiers du programme dans le dossier de destination. Cela peut prendre quelques minutes."

/* 2006 installer advertisement page */
#define D2006_TEASER1       "Merci d'avoir choisi $PROG !"
/* $PROG stays exactly as written in every language, here and in D2050_EXPIRED; only the words
   around it are translated. */
#define D2006_TEASER2       "Connaissez-vous déjà $PROG ?"
#define D2006_WEB           "Plus d'informations sur notre site :"

/* 2009 installer finish page */
#define D2009_CLOSE         "Cliquez sur Terminer pour fermer le programme d'installation."

/* 2005 installer shortcut page */
#define D2005_INTRO         "L'installation peut créer des raccourcis vers le programme dans le menu Démarrer et sur le bureau."
#define D2005_GROUP         "Groupe de programmes du menu Démarrer :"
#define D2005_USER          "Pour l'&utilisateur actuel seulement"
#define D2005_ALLUSERS      "Pour &tous les utilisateurs de cet ordinateur"
#define D2005_NONE          "Pas de &groupe de programmes"
#define D2005_DESKTOP       "Créer une icône sur le &bureau"
#define D2005_NOTE          "Les raccourcis sont supprimés lors de la désinstallation du programme."

/* 2090 mail send dialog */
#define D2090_CAPTION     "Envoyer un e-mail"
/* French typography puts a space before :, ?, ! and ;, as in these labels and throughout the file;
   keep it when a text is reworded. */
#define D2090_TO          "&À :"
#define D2090_FROM        "&De :"
#define D2090_SUBJECT     "&Objet :"
#define D2090_TEXT        "&Texte du message :"
#define D2090_SEND        "&Envoyer"
#define D2090_CANCEL      "Annuler"

/* 2041 à 2051 pages du bon de commande */
#define D2041_NOTE          "À propos de vos données :"
#define D2041_NEXT          "Cliquez sur Suivant pour commencer."
#define D2042_INTRO         "Choisissez le distributeur qui traitera votre commande. Les prix, le paiement et la livraison dépendent du distributeur."
#define D2042_NOTE          "Votre choix est conservé pour votre prochaine commande."
#define D2043_INTRO         "Votre commande sera envoyée à :"
#define D2043_WEB           "Site &web du distributeur..."
#define D2044_PRODUCT       "Produit"
#define D2044_PRICE         "Prix unitaire"
#define D2044_QUANTITY      "Quantité"
#define D2045_INTRO         "Votre commande s'élève à :"
#define D2045_SUBTOTAL      "Produits"
#define D2045_SHIPPING      "Frais d'envoi"
#define D2045_TOTAL         "Total"
/* The access key is on the R; the long example in parentheses is part of the label itself. */
#define D2045_REFERENCE     "&Référence (par exemple le numéro de licence d'un achat précédent ou votre numéro de client) :"
#define D2046_NAME          "&Nom :"
#define D2046_ADDRESS       "&Adresse :"
#define D2046_CITY          "&Code postal, ville :"
#define D2046_COUNTRY       "&Pays :"
#define D2046_PHONE         "&Téléphone :"
#define D2046_FAX           "&Fax :"
#define D2046_EMAIL         "&E-mail :"
#define D2047_METHOD        "Mode de paiement :"
#define D2047_VISA          "Carte VISA"
#define D2047_MASTER        "MasterCard"
#define D2047_TRANSFER      "Virement (paiement d'avance)"
#define D2047_CASH          "Contre remboursement"
#define D2047_DEBIT         "Prélèvement"
#define D2047_CHEQUE        "Chèque"
#define D2047_CARD          "N° de &carte :"
/* MM/AA stands for mois/année, two digits each, the way the expiry date is printed on the card. */
#define D2047_EXPIRY        "E&xpiration (MM/AA) :"
#define D2047_ACCOUNT       "N° de c&ompte :"
#define D2047_BANK          "Code et nom de la &banque :"
#define D2047_DISTRIBUTORBANK "Pour un virement, le compte du distributeur :"
#define D2050_INTRO         "Votre commande est prête. Choisissez comment elle parviendra au distributeur ; vous pouvez en utiliser plusieurs."
#define D2050_MAIL          "&Envoyer par e-mail"
#define D2050_MAIL_INFO     "Envoie la commande, chiffrée, à la boîte de commandes du distributeur."
#define D2050_SAVE          "E&nregistrer..."
#define D2050_SAVE_INFO     "Enregistre la commande dans un fichier texte, par exemple pour l'envoyer plus tard."
#define D2050_PRINT         "&Imprimer..."
#define D2050_PRINT_INFO    "Imprime la commande, pour l'envoyer par la poste ou par fax."
#define D2050_EXPIRED       "Attention : les prix de ce bon de commande pour $PROG ne sont plus à jour. Le distributeur facturera les prix actuels."
#define D2051_TEXT          "Merci de votre commande."
#define D2051_CLOSE         "Cliquez sur Terminer pour fermer le bon de commande."

/* 2013 uninstaller comment page */
#define D2013_INTRO         "Si vous le souhaitez, dites-nous pourquoi vous supprimez le programme. Votre commentaire n'est envoyé que si vous cliquez sur Envoyer."
#define D2013_SEND          "&Envoyer..."
#define D2013_NOTE          "Le message vous est montré avant l'envoi ; vous pouvez encore le modifier ou l'annuler."

/* 2014 uninstaller choice page */
#define D2014_CHOOSE        "Que voulez-vous supprimer ?"
#define D2014_FILES         "&Uniquement les fichiers installés"
#define D2014_FILES_INFO    "Supprime les fichiers du programme, les raccourcis et les entrées du registre. Vos documents et paramètres sont conservés."
#define D2014_EVERYTHING    "&Tout"
#define D2014_EVERYTHING_INFO "Efface aussi tout le dossier d'installation avec son contenu, votre dossier de données et les paramètres du programme."

/* 2015 uninstaller removal page */
#define D2015_INTRO         "Les fichiers du programme, ses raccourcis et ses entrées dans le registre sont supprimés de votre ordinateur."
/* The three closing sentences, D2009_CLOSE, D2051_CLOSE and this one, all name the same Terminer
   button, so they are reworded together. */
#define D2015_DONE          "Une fois la suppression terminée, cliquez sur Terminer pour fermer la désinstallation."
